#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qh::ui
{

// One row of the chain list: slot number, module name and its summary. A
// press is a click unless it travels more than 4 units vertically on the
// first five slots; then it is a drag that ends in a drop. The panel fills
// the fields and repaints on a change. Message thread only.
class ChainStrip : public juce::Component
{
public:
    ChainStrip();

    int slot = 0;        // the chain position shown, 0..6
    int moduleIndex = 0; // the module in that position
    bool on = false;
    bool selected = false;
    bool dropAbove = false, dropBelow = false;
    juce::String summary;
    std::function<void (int slot)> onClick;
    std::function<void (int slot, float dy)> onDrag, onDrop; // dy: total vertical offset since the press
    std::function<void()> onHover, onLeave;
    bool dragging = false;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    bool canBeDragged() const { return slot < 5; } // the limiter and dither always close the chain

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainStrip)
};

} // namespace qh::ui
