#pragma once

#include "dsp/Oversampler.h"

namespace qh::dsp
{

// The oversampler that saturation and the clipper share: half-band
// equiripple FIR stages at maximum quality with an integer latency, 4x up to
// 50 kHz and 2x above, for two channels.
int oversamplingStages (double sampleRate);
int oversamplingFactor (double sampleRate);

// Designs and sizes it for chunks of up to chunkLength base-rate frames.
// Message or preparing thread only: this allocates.
void prepareOversampler (Oversampler& oversampler, double sampleRate, int chunkLength);

// Its latency rounded to whole base-rate samples.
int oversamplerLatencySamples (const Oversampler& oversampler);

} // namespace qh::dsp
