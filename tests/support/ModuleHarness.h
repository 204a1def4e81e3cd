#pragma once

#include "dsp/Module.h"
#include "support/Signals.h"

#include <vector>

namespace qh::test
{

// Runs a module in place over two channels in blocks of blockSize frames
// (the last block may be shorter).
void processInBlocks (dsp::Module& module, std::vector<float>& left, std::vector<float>& right, int blockSize = 512);

// Feeds x to both channels and returns the left output.
std::vector<float> processMono (dsp::Module& module, const std::vector<float>& x, int blockSize = 512);

// How a module fares after one bad sample: `bad` (NaN or an infinity)
// replaces sample `position` of both channels of noise, run in blocks of 512.
struct BadSampleRun
{
    int badBlock = 0;          // the block the bad sample arrives in
    int firstFiniteBlock = -1; // from here on every output sample is finite; -1: never
    double tailDb = 0.0;       // output level over the last quarter, dB
    double cleanTailDb = 0.0;  // the same of a fresh module without the bad sample
};

BadSampleRun summariseBadSampleRun (const std::vector<float>& left, const std::vector<float>& right,
                                    const std::vector<float>& cleanLeft, int position);

// makeModule returns a prepared module (a std::unique_ptr), the same each call.
template <typename MakeModule>
BadSampleRun runWithBadSample (MakeModule&& makeModule, float bad, int position, int length = 48000)
{
    std::vector<float> out[2][2];
    for (int spoilt = 0; spoilt < 2; ++spoilt)
    {
        auto& l = out[spoilt][0];
        auto& r = out[spoilt][1];
        l = whiteNoise (length, 0.3, 91);
        r = whiteNoise (length, 0.3, 92);
        if (spoilt == 1)
            l[static_cast<size_t> (position)] = r[static_cast<size_t> (position)] = bad;
        auto module = makeModule();
        processInBlocks (*module, l, r);
    }
    return summariseBadSampleRun (out[1][0], out[1][1], out[0][0], position);
}

} // namespace qh::test
