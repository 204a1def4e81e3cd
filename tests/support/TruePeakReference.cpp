/*
 * Finds the reference true peak by evaluating a Kaiser-windowed sinc interpolator directly at
 * every sub-sample position. One row of 128 weights is built per fractional phase before the scan,
 * and each output point is the dot product of a row with the surrounding samples, skipping those
 * beyond either end. The Bessel series, window and sinc are also used by lowPassFir.
 */
#include "support/TruePeakReference.h"

#include <algorithm>
#include <cmath>

namespace qh::test
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int halfWidth = 64;
constexpr double beta = 12.0;

} // namespace

double besselI0Reference (double x)
{
    // Summed until the terms stop mattering; kept local so the reference
    // shares no code with the system under test.
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200; ++k)
    {
        // Each term is the previous one times (x / 2k) squared, which gives (x / 2)^(2k) / (k!)^2
        // without factorials.
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        // Stops once a term falls below 1e-17 of the sum, beyond double precision.
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

double kaiserReference (double offset, double halfWidthOfWindow, double shape)
{
    const double r = offset / halfWidthOfWindow;
    if (std::abs (r) >= 1.0)
        return 0.0;
    return besselI0Reference (shape * std::sqrt (1.0 - r * r)) / besselI0Reference (shape);
}

double sincReference (double x) { return std::abs (x) < 1e-12 ? 1.0 : std::sin (pi * x) / (pi * x); }

namespace
{
double kernel (double d) { return sincReference (d) * kaiserReference (d, halfWidth, beta); }
} // namespace

double truePeakReference (const float* samples, int count, int oversampling)
{
    return truePeakReference (samples, count, -halfWidth, count + halfWidth, oversampling);
}

double truePeakReference (const float* samples, int count, int firstPosition, int lastPosition, int oversampling)
{
    // Rates below 16 are raised to 16.
    oversampling = std::max (oversampling, 16);
    // taps[k][j]: weight of sample n + j - halfWidth + 1 at position n + k / oversampling.
    const int span = 2 * halfWidth;
    std::vector<double> taps (static_cast<size_t> (oversampling * span));
    for (int k = 0; k < oversampling; ++k)
        for (int j = 0; j < span; ++j)
            taps[static_cast<size_t> (k * span + j)] = kernel (static_cast<double> (k) / oversampling - (j - halfWidth + 1));

    double peak = 0.0;
    for (int n = firstPosition; n < lastPosition; ++n)
    {
        for (int k = 0; k < oversampling; ++k)
        {
            const double* w = taps.data() + k * span;
            double y = 0.0;
            const int first = n - halfWidth + 1;
            // Taps whose sample would lie before 0 or at count and beyond are skipped, treating
            // those positions as silence.
            const int jStart = std::max (0, -first), jEnd = std::min (span, count - first);
            for (int j = jStart; j < jEnd; ++j)
                y += w[j] * samples[first + j];
            peak = std::max (peak, std::abs (y));
        }
    }
    return peak;
}

double truePeakReference (const std::vector<float>& samples, int oversampling)
{
    return truePeakReference (samples.data(), static_cast<int> (samples.size()), oversampling);
}

double truePeakReference (const std::vector<float>& left, const std::vector<float>& right, int oversampling)
{
    return std::max (truePeakReference (left, oversampling), truePeakReference (right, oversampling));
}

} // namespace qh::test
