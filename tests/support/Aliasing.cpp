/*
 * Measures aliasing from an FFT magnitude spectrum in dB. It returns the strongest bin inside a
 * band that is not a multiple of the fundamental's bin, relative to that bin.
 */
#include "support/Aliasing.h"

#include "support/Signals.h"

#include <algorithm>
#include <cmath>

namespace qh::test
{

double worstAliasDb (const std::vector<float>& x, double fundamentalHz, double sampleRate, int order,
                     double loHz, double hiHz)
{
    const int n = 1 << order;
    const auto magnitude = fftMagnitudeDb (x, order);
    // For example, 750 Hz at 48000 Hz with order 12 gives bin 750 * 4096 / 48000 = 64 exactly.
    const long fundamentalBin = std::lround (fundamentalHz * n / sampleRate);
    // Stays at -400 when no bin qualifies, so the result is then far below the fundamental.
    double worst = -400.0;
    for (long k = 1; k < static_cast<long> (magnitude.size()); ++k)
    {
        const double hz = static_cast<double> (k) * sampleRate / n;
        // Multiples of the fundamental's bin are harmonics, not aliases; with bin 64, bins 64,
        // 128, 192 and so on are skipped.
        if (hz < loHz || hz > hiHz || k % fundamentalBin == 0)
            continue;
        worst = std::max (worst, magnitude[static_cast<size_t> (k)]);
    }
    return worst - magnitude[static_cast<size_t> (fundamentalBin)];
}

} // namespace qh::test
