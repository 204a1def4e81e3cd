#include "support/ModuleHarness.h"

#include <algorithm>

namespace qh::test
{

void processInBlocks (dsp::Module& module, std::vector<float>& left, std::vector<float>& right, int blockSize)
{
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

} // namespace qh::test
