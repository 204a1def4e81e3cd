/*
 * Measures a span of a signal with the true-peak reference, and band-limits a signal with a
 * centred windowed-sinc FIR whose output stays aligned with its input.
 */
#include "support/OversampledPeak.h"
#include "support/TruePeakReference.h"

#include <algorithm>
#include <cmath>

namespace qh::test
{

double oversampledPeak (const std::vector<float>& x, int first, int last, int factor)
{
    constexpr int reach = 64; // the reference kernel's half width
    const int n = static_cast<int> (x.size());
    const int from = std::max (first, -reach);
    // Before -reach or past n + reach - 1 the kernel touches no sample, so the span is clamped
    // there; with last = -1 and n = 1000 it ends at 1063, passed on as the exclusive end 1064.
    const int to = last < 0 ? n + reach - 1 : std::min (last, n + reach - 1);
    return truePeakReference (x.data(), n, from, to + 1, factor);
}

std::vector<float> lowPassFir (const std::vector<float>& x, double cutoffHz, double sampleRate, int halfTaps)
{
    const double fc = cutoffHz / sampleRate;
    std::vector<double> h (static_cast<size_t> (2 * halfTaps + 1));
    for (int t = -halfTaps; t <= halfTaps; ++t)
        h[static_cast<size_t> (t + halfTaps)] = 2.0 * fc * sincReference (2.0 * fc * t) * kaiserReference (t, halfTaps + 1.0, 10.0);

    const int n = static_cast<int> (x.size());
    std::vector<float> out (x.size());
    for (int i = 0; i < n; ++i)
    {
        double acc = 0.0;
        // Taps are limited so that i - t stays within 0 to n - 1, which treats samples outside the
        // signal as zero.
        const int lo = std::max (-halfTaps, i - n + 1), hi = std::min (halfTaps, i);
        for (int t = lo; t <= hi; ++t)
            acc += h[static_cast<size_t> (t + halfTaps)] * x[static_cast<size_t> (i - t)];
        out[static_cast<size_t> (i)] = static_cast<float> (acc);
    }
    return out;
}

} // namespace qh::test
