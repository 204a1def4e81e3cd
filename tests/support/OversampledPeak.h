#pragma once

#include <vector>

// Independent true-peak reference and band-limiting for limiter and meter tests.
namespace qh::test
{

// The true-peak reference of x over the points from sample `first` up to
// sample `last` (-1: the end), so a test can leave out the ringing of a
// signal cut off at its edges.
double oversampledPeak (const std::vector<float>& x, int first = 0, int last = -1, int factor = 16);

// Linear-phase windowed-sinc low-pass (Kaiser, beta 10) of 2 x halfTaps + 1
// taps, delay compensated, so the result lines up with x.
std::vector<float> lowPassFir (const std::vector<float>& x, double cutoffHz, double sampleRate, int halfTaps = 400);

} // namespace qh::test
