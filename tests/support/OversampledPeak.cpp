#include "support/OversampledPeak.h"

#include <algorithm>
#include <cmath>

namespace qh::test
{

namespace
{
constexpr double pi = 3.14159265358979323846;

double besselI0Reference (double x)
{
    // Series until the terms stop mattering; independent of the product's own.
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

double kaiser (double offset, double halfWidth, double beta)
{
    const double r = offset / halfWidth;
    if (std::abs (r) >= 1.0)
        return 0.0;
    return besselI0Reference (beta * std::sqrt (1.0 - r * r)) / besselI0Reference (beta);
}

double sinc (double x)
{
    return std::abs (x) < 1e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
}
} // namespace

double oversampledPeak (const std::vector<float>& x, int first, int last, int factor, int halfTaps)
{
    const int n = static_cast<int> (x.size());
    const int taps = 2 * halfTaps;
    // Phase k interpolates at n + k / factor from x[n - halfTaps + 1 .. n + halfTaps].
    std::vector<double> table (static_cast<size_t> (factor * taps));
    for (int k = 0; k < factor; ++k)
        for (int t = 0; t < taps; ++t)
        {
            const double offset = (t - halfTaps + 1) - static_cast<double> (k) / factor;
            table[static_cast<size_t> (k * taps + t)] = sinc (offset) * kaiser (offset, halfTaps + 0.5, 12.0);
        }

    std::vector<double> padded (static_cast<size_t> (n + 2 * taps), 0.0);
    for (int i = 0; i < n; ++i)
        padded[static_cast<size_t> (i + taps)] = x[static_cast<size_t> (i)];

    double peak = 0.0;
    const int from = std::max (first, -halfTaps);
    const int to = last < 0 ? n + halfTaps - 1 : std::min (last, n + halfTaps - 1);
    for (int i = from; i <= to; ++i)
    {
        const double* window = padded.data() + (i + taps - halfTaps + 1);
        for (int k = 0; k < factor; ++k)
        {
            const double* c = table.data() + k * taps;
            double acc = 0.0;
            for (int t = 0; t < taps; ++t)
                acc += c[t] * window[t];
            peak = std::max (peak, std::abs (acc));
        }
    }
    return peak;
}

std::vector<float> lowPassFir (const std::vector<float>& x, double cutoffHz, double sampleRate, int halfTaps)
{
    const double fc = cutoffHz / sampleRate;
    std::vector<double> h (static_cast<size_t> (2 * halfTaps + 1));
    for (int t = -halfTaps; t <= halfTaps; ++t)
        h[static_cast<size_t> (t + halfTaps)] = 2.0 * fc * sinc (2.0 * fc * t) * kaiser (t, halfTaps + 1.0, 10.0);

    const int n = static_cast<int> (x.size());
    std::vector<float> out (x.size());
    for (int i = 0; i < n; ++i)
    {
        double acc = 0.0;
        const int lo = std::max (-halfTaps, i - n + 1), hi = std::min (halfTaps, i);
        for (int t = lo; t <= hi; ++t)
            acc += h[static_cast<size_t> (t + halfTaps)] * x[static_cast<size_t> (i - t)];
        out[static_cast<size_t> (i)] = static_cast<float> (acc);
    }
    return out;
}

} // namespace qh::test
