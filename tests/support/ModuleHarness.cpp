/*
 * Runs dsp modules over test signals. processInBlocks cuts both channels into blocks and calls
 * process in place, and processMono uses it for one signal copied to both channels.
 * summariseBadSampleRun condenses a run with a bad sample into block indices and tail levels.
 */
#include "support/ModuleHarness.h"

#include <algorithm>
#include <cmath>

namespace qh::test
{

void processInBlocks (dsp::Module& module, std::vector<float>& left, std::vector<float>& right, int blockSize)
{
    // Only the frames both channels hold are processed.
    const int total = static_cast<int> (std::min (left.size(), right.size()));
    for (int offset = 0; offset < total; offset += blockSize)
        module.process (left.data() + offset, right.data() + offset, std::min (blockSize, total - offset));
}

std::vector<float> processMono (dsp::Module& module, const std::vector<float>& x, int blockSize)
{
    std::vector<float> left = x, right = x;
    processInBlocks (module, left, right, blockSize);
    return left;
}

BadSampleRun summariseBadSampleRun (const std::vector<float>& left, const std::vector<float>& right,
                                    const std::vector<float>& cleanLeft, int position)
{
    constexpr int block = 512;
    BadSampleRun run;
    run.badBlock = position / block;
    const int length = static_cast<int> (left.size());
    int lastBad = -1;
    for (int i = 0; i < length; ++i)
        if (! std::isfinite (left[static_cast<size_t> (i)]) || ! std::isfinite (right[static_cast<size_t> (i)]))
            lastBad = i;
    // The block after the last non-finite sample. With a last bad sample at 1000, that is 1000 /
    // 512 + 1 = 2. A bad sample in the final 512 samples gives -1, and none gives 0.
    run.firstFiniteBlock = lastBad < 0 ? 0 : (lastBad >= length - block ? -1 : lastBad / block + 1);
    // The last quarter; for 48000 samples the tail starts at 36000.
    const int tail = length - length / 4;
    run.tailDb = toDb (rms (left, tail));
    run.cleanTailDb = toDb (rms (cleanLeft, tail));
    return run;
}

} // namespace qh::test
