#pragma once

#include "dsp/Module.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Helpers shared by the multiband, stereo and dither tests.
namespace qh::test
{

struct Stereo
{
    std::vector<float> left, right;
};

// Runs the module in place over both channels in blocks of blockSize.
inline void runBlocks (dsp::Module& module, Stereo& audio, int blockSize = 512)
{
    const int length = static_cast<int> (audio.left.size());
    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        module.process (audio.left.data() + start, audio.right.data() + start, n);
    }
}

inline Stereo silence (int length)
{
    return { std::vector<float> (static_cast<size_t> (length), 0.0f), std::vector<float> (static_cast<size_t> (length), 0.0f) };
}

// Magnitude, in dB, of a fourth-order Linkwitz-Riley low-pass or high-pass
// made by the bilinear transform with its corner prewarped: the analog
// response at the warped frequency ratio.
inline double lr4Magnitude (bool highPass, double frequency, double corner, double sampleRate)
{
    const double pi = 3.14159265358979323846;
    const double r = std::tan (pi * frequency / sampleRate) / std::tan (pi * corner / sampleRate);
    const double r4 = r * r * r * r;
    return highPass ? r4 / (1.0 + r4) : 1.0 / (1.0 + r4);
}

// Second-order Butterworth-damped all-pass (s^2 - sqrt2 s + 1)/(s^2 + sqrt2 s + 1)
// by the bilinear transform, direct form I in double: an independent
// reference for the crossovers' phase.
class ReferenceAllPass
{
public:
    ReferenceAllPass (double corner, double sampleRate)
    {
        const double pi = 3.14159265358979323846;
        const double K = 1.0 / std::tan (pi * corner / sampleRate);
        const double r2 = std::sqrt (2.0);
        const double a0 = K * K + r2 * K + 1.0;
        b0 = (K * K - r2 * K + 1.0) / a0;
        b1 = (2.0 - 2.0 * K * K) / a0;
        b2 = 1.0;
        a1 = b1;
        a2 = b0;
    }

    double operator() (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    double b0, b1, b2, a1, a2;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

inline double maxAbsDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    double worst = 0.0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::abs (static_cast<double> (a[i]) - b[i]));
    return worst;
}

} // namespace qh::test
