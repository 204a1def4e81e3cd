/*
 * Shared helpers for the audio-path tests: a processor prepared as a host would leave it, a loop
 * that feeds a stereo signal through it in host-sized blocks with an optional per-block bypass,
 * and a measure of how far an output strays from the input delayed by a given latency. runBlocks
 * writes its output block by block into a copy of the input, so the output always matches the
 * input's length.
 */
#pragma once

#include "plugin/QuellhavenProcessor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace qh::test
{

struct Stereo
{
    std::vector<float> left, right;
};

// A processor prepared at fs, as a host would leave it.
inline std::unique_ptr<QuellhavenProcessor> makePrepared (double fs = 48000.0, int hostBlock = 512)
{
    auto p = std::make_unique<QuellhavenProcessor>();
    // The rate and block size are set before prepareToPlay, as a host does.
    p->setRateAndBufferSizeDetails (fs, hostBlock);
    p->prepareToPlay (fs, hostBlock);
    return p;
}

// Runs the signal through the processor in host blocks of hostBlock frames
// (bypassed blocks where bypassed(blockNumber) says so).
template <typename Bypassed>
Stereo runBlocks (QuellhavenProcessor& p, const Stereo& in, int hostBlock, Bypassed&& bypassed)
{
    // Starting from a copy of the input gives the output its full size, so each block can
    // overwrite its own range in place.
    Stereo out { in.left, in.right };
    const int n = static_cast<int> (in.left.size());
    juce::AudioBuffer<float> buffer (2, hostBlock);
    juce::MidiBuffer midi;
    int blockNumber = 0;
    for (int offset = 0; offset < n; offset += hostBlock, ++blockNumber)
    {
        // The last block can be shorter than hostBlock: 1000 frames in blocks of 512 give blocks
        // of 512 and 488.
        const int m = std::min (hostBlock, n - offset);
        // The final true avoids reallocating when the last block is shorter.
        buffer.setSize (2, m, false, false, true);
        buffer.copyFrom (0, 0, in.left.data() + offset, m);
        buffer.copyFrom (1, 0, in.right.data() + offset, m);
        if (bypassed (blockNumber))
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + m, out.left.begin() + offset);
        std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + m, out.right.begin() + offset);
    }
    return out;
}

inline Stereo run (QuellhavenProcessor& p, const Stereo& in, int hostBlock = 512)
{
    return runBlocks (p, in, hostBlock, [] (int) { return false; });
}

// Largest |out[i] - in[i - delay]|, with silence before the delay.
inline double maxAlignmentError (const std::vector<float>& out, const std::vector<float>& in, int delay, int from = 0, int to = -1)
{
    // A negative to means the end of out; from and to let a test check one block at a time.
    const int n = to < 0 ? static_cast<int> (out.size()) : to;
    double worst = 0.0;
    for (int i = from; i < n; ++i)
    {
        // Before the delay the output should be silent, so zero is expected there.
        const double expected = i >= delay ? in[static_cast<size_t> (i - delay)] : 0.0;
        worst = std::max (worst, std::abs (out[static_cast<size_t> (i)] - expected));
    }
    return worst;
}

inline Stereo constant (int n, float l, float r) { return { std::vector<float> (static_cast<size_t> (n), l), std::vector<float> (static_cast<size_t> (n), r) }; }

} // namespace qh::test
