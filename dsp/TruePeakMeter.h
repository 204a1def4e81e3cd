#pragma once

#include <atomic>

namespace qh::dsp
{

// 4x oversampled peak of both channels, held until reset.
class TruePeakMeter
{
public:
    TruePeakMeter();

    void reset();
    void process (const float* left, const float* right, int count);

    std::atomic<float> peak { 0.0f }; // linear amplitude
};

} // namespace qh::dsp
