#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qh::ui
{

// The label under an assignable knob: the parameter's short name and its
// value. The panel writes both and repaints on a change. Takes no mouse
// events. Message thread only.
class Scribble : public juce::Component
{
public:
    Scribble();

    juce::String title, value;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Scribble)
};

} // namespace qh::ui
