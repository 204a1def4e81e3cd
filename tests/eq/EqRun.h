#pragma once

#include "dsp/Eq.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qh::test
{

// Runs a stereo signal through the EQ in host-sized blocks, in place.
inline void runEq (dsp::Eq& eq, std::vector<float>& left, std::vector<float>& right, int blockSize = 512, int start = 0,
                   int end = -1)
{
    if (end < 0)
        end = static_cast<int> (left.size());
    for (int i = start; i < end; i += blockSize)
    {
        const int n = std::min (blockSize, end - i);
        eq.process (left.data() + i, right.data() + i, n);
    }
}

// Largest sample-to-sample step of a channel from index start on.
inline double largestStep (const std::vector<float>& x, int start = 1)
{
    double largest = 0.0;
    for (size_t i = static_cast<size_t> (std::max (1, start)); i < x.size(); ++i)
        largest = std::max (largest, std::abs (static_cast<double> (x[i]) - x[i - 1]));
    return largest;
}

// The step a sine of this frequency and peak can make between two samples.
inline double sineStep (double frequency, double sampleRate, double peak)
{
    return 2.0 * std::sin (3.14159265358979323846 * frequency / sampleRate) * peak;
}

} // namespace qh::test
