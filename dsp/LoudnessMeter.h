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

    // Two meters' blocks of the same length in one pass, with exactly the
    // readings that a process() call on each gives.
    static void processPair (LoudnessMeter& a, const float* aLeft, const float* aRight,
                             LoudnessMeter& b, const float* bLeft, const float* bRight, int count);
    double meanSquareOfLastBlocks (int n) const;
    float integratedLoudness() const;

    // The two K-weighting sections for a sample rate: the shelf, then the
    // high-pass.
    static Biquad kWeightingShelf (double sampleRate);
    static Biquad kWeightingHighPass (double sampleRate);

    std::atomic<float> momentary { -100.0f };
    std::atomic<float> shortTerm { -100.0f };
    std::atomic<int> momentaryHistogram[histogramBins] {};
    std::atomic<int> shortTermHistogram[histogramBins] {};

private:
    struct Weighting;
    void finishRun (Weighting& weighting, double runEnergy, int run);
    void closeBlock();

    // K-weighting: the shelf, then the high-pass, per channel.
    Biquad shelf, highPass;
    BiquadState shelfState[2], highPassState[2];

    double energy = 0.0; // sum of squares of both weighted channels in the open block
    int sampleCount = 0;
    int blockLength = 4800;

    int blocksFilled = 0;
    int ringIndex = 0;
    double ring[ringBlocks] {}; // block mean squares
};

} // namespace qh::dsp
