#pragma once

#include "dsp/Biquad.h"

#include <atomic>

namespace qh::dsp
{

// BS.1770 loudness of a stereo signal: momentary (400 ms) and short-term (3 s)
// readings every 100 ms, and level histograms for integrated loudness and
// loudness range. Written by one thread, read by any.
class LoudnessMeter
{
public:
    static constexpr int histogramBins = 900;
    static constexpr int ringBlocks = 30;

    LoudnessMeter();

    void prepare (double sampleRate);
    void process (const float* left, const float* right, int count);
    double meanSquareOfLastBlocks (int n) const;
    float integratedLoudness() const;

    std::atomic<float> momentary { -100.0f };
    std::atomic<float> shortTerm { -100.0f };
    std::atomic<int> momentaryHistogram[histogramBins] {};
    std::atomic<int> shortTermHistogram[histogramBins] {};

private:
    void closeBlock();
};

} // namespace qh::dsp
