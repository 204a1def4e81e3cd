#pragma once

#include "dsp/Module.h"

#include <vector>

namespace qh::test
{

// Runs a module in place over two channels in blocks of blockSize frames
// (the last block may be shorter).
void processInBlocks (dsp::Module& module, std::vector<float>& left, std::vector<float>& right, int blockSize = 512);

// Feeds x to both channels and returns the left output.
std::vector<float> processMono (dsp::Module& module, const std::vector<float>& x, int blockSize = 512);

} // namespace qh::test
