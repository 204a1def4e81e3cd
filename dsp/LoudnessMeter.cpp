#include "dsp/LoudnessMeter.h"

namespace qh::dsp
{

LoudnessMeter::LoudnessMeter() = default;

void LoudnessMeter::prepare (double) {}

void LoudnessMeter::process (const float*, const float*, int) {}

double LoudnessMeter::meanSquareOfLastBlocks (int) const { return 0.0; }

float LoudnessMeter::integratedLoudness() const { return -100.0f; }

void LoudnessMeter::closeBlock() {}

} // namespace qh::dsp
