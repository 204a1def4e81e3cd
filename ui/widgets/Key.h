#pragma once

#include "ui/widgets/ScaledImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qh::ui
{

// An illuminated push key drawn from an image family (up, down, lit). The
// panel sets its contents and reacts to its callbacks. Message thread only.
class Key : public juce::Component
{
public:
    Key (const juce::String& imageBase, const juce::String& label, juce::Colour labelColour);

    // Loads the family's images; nothing happens when the family is the current one.
    void setImages (const juce::String& base);
    void setLit (bool on);

    // The key face drawn inside the component, which may be larger (its images
    // carry a shadow margin). Clicks and hovering count only here.
    juce::Rectangle<float> getFaceArea() const;

    std::function<void (const juce::MouseEvent&)> onPress;   // every press, either button
    std::function<void (const juce::MouseEvent&)> onRelease; // every release
    std::function<void()> onHover, onLeave;

    juce::String label;
    float labelHeight = 9.4f;
    juce::String imageBase;
    juce::Image upImage, downImage, litImage; // litImage null for a family without one
    juce::Colour labelColour;
    bool pressed = false;
    bool lit = false;

    bool hitTest (int x, int y) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    ScaledImage upPixels, downPixels, litPixels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Key)
};

} // namespace qh::ui
