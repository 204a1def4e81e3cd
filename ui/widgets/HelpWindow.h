#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qh::ui
{

// The help strip: a title and a value in a left column, and up to three
// wrapped lines of text beside them. Takes no mouse events. Message thread only.
class HelpWindow : public juce::Component
{
public:
    HelpWindow();

    // Repaints only when one of the three texts changed.
    void setHelp (const juce::String& newTitle, const juce::String& newValue, const juce::String& newText);

    juce::String title, value, text;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpWindow)
};

} // namespace qh::ui
