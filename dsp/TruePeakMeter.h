#pragma once

#include <atomic>

namespace qh::dsp
{

// 4x oversampled peak of both channels, held until reset.
class TruePeakMeter
{
public:
    static constexpr int phases = 4;
    static constexpr int taps = 16;

    TruePeakMeter();

    void reset();
    void process (const float* left, const float* right, int count);

    std::atomic<float> peak { 0.0f }; // linear amplitude

private:
    double table[phases][taps] {};
    // Each channel's last 16 samples, written twice (index and index + 16)
    // so that a 16-tap window never wraps.
    double history[2][2 * taps] {};
    int writeIndex = 0;
};

} // namespace qh::dsp
