/*
 * Picks the oversampling depth from the sample rate and prepares the oversampler for blocks of
 * chunkLength frames.
 */
#include "dsp/OversamplerSetup.h"

#include <cmath>

namespace qh::dsp
{

int oversamplingStages (double sampleRate)
{
    // 44.1 kHz gets two stages (4x); 96 kHz gets one (2x).
    return sampleRate <= 50000.0 ? 2 : 1;
}

int oversamplingFactor (double sampleRate)
{
    return 1 << oversamplingStages (sampleRate);
}

void prepareOversampler (Oversampler& oversampler, double sampleRate, int chunkLength)
{
    oversampler.prepare (oversamplingStages (sampleRate), chunkLength);
}

int oversamplerLatencySamples (const Oversampler& oversampler)
{
    // Rounds the float latency to the nearest whole sample.
    return static_cast<int> (std::lround (oversampler.getLatencyInSamples()));
}

} // namespace qh::dsp
