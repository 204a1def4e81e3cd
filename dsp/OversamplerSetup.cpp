#include "dsp/OversamplerSetup.h"

#include <cmath>

namespace qh::dsp
{

int oversamplingStages (double sampleRate)
{
    return sampleRate <= 50000.0 ? 2 : 1;
}

int oversamplingFactor (double sampleRate)
{
    return 1 << oversamplingStages (sampleRate);
}

std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler (double sampleRate, int chunkLength)
{
    using Oversampling = juce::dsp::Oversampling<float>;
    auto oversampler = std::make_unique<Oversampling> (2, static_cast<size_t> (oversamplingStages (sampleRate)),
                                                       Oversampling::filterHalfBandFIREquiripple, true, true);
    oversampler->initProcessing (static_cast<size_t> (chunkLength));
    return oversampler;
}

int oversamplerLatencySamples (const juce::dsp::Oversampling<float>& oversampler)
{
    return static_cast<int> (std::lround (oversampler.getLatencyInSamples()));
}

} // namespace qh::dsp
