#pragma once

#include <vector>

// Loudness and true peak by libebur128, an implementation independent of our
// meters, for checking what renders and solvers report.
namespace qh::test
{

// Integrated loudness (LUFS) of samples [first, last) of a stereo signal;
// last < 0 means the end.
double ebuIntegratedLufs (const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                          int first = 0, int last = -1);

// True peak in dBTP (libebur128's oversampled peak) of samples [first, last).
double ebuTruePeakDbtp (const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                        int first = 0, int last = -1);

} // namespace qh::test
