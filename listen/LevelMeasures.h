#pragma once

#include "listen/TrackAnalysis.h"

#include <vector>

namespace qh
{
namespace dsp
{
class LoudnessMeter;
}

// Loudness range in LU from the meter's short-term histogram: the 10th to
// 95th percentile of the readings above the absolute and relative gates.
float loudnessRangeFromHistogram (const dsp::LoudnessMeter& meter);

// Linearly interpolated percentile (p in percent, clamped to 0-100); -100 for
// an empty list.
float percentile (std::vector<float> values, float p);

// The 0, 5 .. 100 % points of a list, each the nearest sorted entry; -100
// everywhere for an empty list.
LevelPercentiles percentileTable21 (std::vector<float> levels);

// Median crest factor of the 50 ms blocks of the part below and above
// 150 Hz, from the louder blocks only.
void measureLowHighCrest (const float* left, const float* right, int count, double sampleRate,
                          float& lowOut, float& highOut);

// Median crest of the blocks whose energy is above 0.001 of the largest.
float medianCrestOfLoudBlocks (const std::vector<float>& crests, const std::vector<float>& energies);

// Percentiles of the 10 ms peak level of a 2 ms envelope; highPassHz 0 means
// unfiltered.
LevelPercentiles shortLevelPercentiles (const float* left, const float* right, int count,
                                        double sampleRate, float highPassHz);

} // namespace qh
