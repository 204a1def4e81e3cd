#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace qh::dsp
{

// The oversampler that saturation and the clipper share: half-band
// equiripple FIR stages at maximum quality with an integer latency, 4x up to
// 50 kHz and 2x above, for two channels.
int oversamplingStages (double sampleRate);
int oversamplingFactor (double sampleRate);

// Built and sized for chunks of up to chunkLength base-rate frames. Message or
// preparing thread only: this allocates.
std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler (double sampleRate, int chunkLength);

// The latency JUCE reports for it, rounded to whole base-rate samples.
int oversamplerLatencySamples (const juce::dsp::Oversampling<float>& oversampler);

} // namespace qh::dsp
