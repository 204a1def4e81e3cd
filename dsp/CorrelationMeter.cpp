#include "dsp/CorrelationMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace qh::dsp
{

void CorrelationMeter::prepare (double sampleRate)
{
    coefficient = 1.0 - std::exp (-1.0 / (0.3 * sampleRate));
    averageLR = averageLL = averageRR = 0.0;
    correlation.store (1.0f);
    sideToMidDb.store (0.0f);
}

void CorrelationMeter::process (const float* left, const float* right, int count)
{
    // The averages decay towards denormals over long silences.
    juce::ScopedNoDenormals noDenormals;

    const double c = coefficient;
    double lr = averageLR, ll = averageLL, rr = averageRR;
    for (int i = 0; i < count; ++i)
    {
        const double l = left[i], r = right[i];
        lr += (l * r - lr) * c;
        ll += (l * l - ll) * c;
        rr += (r * r - rr) * c;
    }
    if (! std::isfinite (lr + ll + rr))
        lr = ll = rr = 0.0; // a NaN or infinity in the input would stay in the averages for good
    averageLR = lr;
    averageLL = ll;
    averageRR = rr;

    const double root = std::sqrt (ll * rr);
    correlation.store (root > 1e-12 ? static_cast<float> (lr / root) : 1.0f, std::memory_order_relaxed);

    const double mid = (ll + rr + 2.0 * lr) / 4.0;
    if (mid <= 1e-14)
    {
        sideToMidDb.store (-60.0f, std::memory_order_relaxed);
        return;
    }
    const double side = (ll + rr - 2.0 * lr) / 4.0;
    sideToMidDb.store (static_cast<float> (10.0 * std::log10 (std::max (std::max (side, 1e-14) / mid, 1e-24))),
                       std::memory_order_relaxed);
}

} // namespace qh::dsp
