#include "plugin/QuellhavenProcessor.h"

// Until the chain runs, audio passes through unchanged.
void QuellhavenProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate.store (newSampleRate);
}

void QuellhavenProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
