#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qh
{

// One host parameter per row of the parameter table, in row order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace qh
