#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qh::test
{

// Counts what a parameter tells its listeners, as a host would see it.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    int total() const { return begins + changes + ends; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, changes = 0, ends = 0;
};

} // namespace qh::test
