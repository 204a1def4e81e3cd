/*
 * Helpers that run a dsp::Limiter over whole stereo signals and find the largest absolute sample.
 * Audio is taken by value, processed in place in that copy block by block, and the copy is
 * returned.
 */
#pragma once

#include "dsp/Limiter.h"

#include <algorithm>
#include <vector>

namespace qh::test
{

struct Stereo
{
    std::vector<float> left, right;
};

// Runs a limiter over whole signals in blocks of at most blockSize frames.
inline Stereo runLimiter (dsp::Limiter& limiter, Stereo audio, int blockSize = 512)
{
    // The left channel's length sets the frame count; the right must be at least as long.
    const int n = static_cast<int> (audio.left.size());
    for (int start = 0; start < n; start += blockSize)
    {
        // The final block is shorter: 1000 frames in 512-frame blocks run as 512 then 488.
        const int count = std::min (blockSize, n - start);
        limiter.process (audio.left.data() + start, audio.right.data() + start, count);
    }
    return audio;
}

inline Stereo runLimiter (const dsp::LimiterSettings& settings, double sampleRate, Stereo audio, int blockSize = 512)
{
    dsp::Limiter limiter;
    limiter.settings = settings;
    // Prepared for 512-frame blocks whatever blockSize the run then uses.
    limiter.prepare (sampleRate, 512);
    return runLimiter (limiter, std::move (audio), blockSize);
}

inline float peakOf (const Stereo& s)
{
    float p = 0.0f;
    for (float v : s.left)
        p = std::max (p, std::abs (v));
    for (float v : s.right)
        p = std::max (p, std::abs (v));
    return p;
}

} // namespace qh::test
