#pragma once

#include <atomic>

namespace qh::dsp
{

// Running phase correlation and side-to-mid ratio of a stereo signal.
class CorrelationMeter
{
public:
    void prepare (double sampleRate);
    void process (const float* left, const float* right, int count);

    std::atomic<float> correlation { 1.0f };
    std::atomic<float> sideToMidDb { -60.0f };

private:
    double coefficient = 0.0;
    double averageLR = 0.0, averageLL = 0.0, averageRR = 0.0;
};

} // namespace qh::dsp
