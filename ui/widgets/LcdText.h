#pragma once

#include "ui/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qh::ui
{

// One line of LCD text, shortened with an ellipsis when too long. Takes no
// mouse events. Message thread only.
class LcdText : public juce::Component
{
public:
    LcdText();

    // Repaints only when the text or the colour changed.
    void setText (const juce::String& newText, juce::Colour newColour);

    float textHeight = 11.6f;
    bool mono = false; // monospaced, else sans
    juce::Justification justification { juce::Justification::centredLeft };
    juce::String text;
    juce::Colour colour { palette.lightText };

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LcdText)
};

} // namespace qh::ui
