#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qh::ui
{

// An indicator lamp: the lit image over the unlit one at the lamp's level.
// Takes no mouse events. Message thread only.
class Lamp : public juce::Component
{
public:
    Lamp();

    // Steps of 0.02 or less are ignored, except that fully off always takes effect.
    void setLevel (float x);

    juce::Image onImage, offImage;
    float level = 0.0f;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lamp)
};

} // namespace qh::ui
