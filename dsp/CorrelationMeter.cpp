#include "dsp/CorrelationMeter.h"

#include "dsp/CpuClones.h"
#include "dsp/Lanes.h"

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

namespace
{
// The three averages as the lanes of one vector (the fourth idles): each lane
// takes the scalar update's subtract, multiply and add in the same order, so
// every average is bit for bit the scalar one.
QH_AVX2_CLONES void averageProducts (const float* left, const float* right, int count, double c, double (&averages)[3])
{
    using lanes::Doubles;
    const Doubles k { c, c, c, c };
    Doubles a { averages[0], averages[1], averages[2], 0.0 };
    for (int i = 0; i < count; ++i)
    {
        const double l = left[i], r = right[i];
        const Doubles p { l * r, l * l, r * r, 0.0 };
        a += (p - a) * k;
    }
    averages[0] = a[0];
    averages[1] = a[1];
    averages[2] = a[2];
}
} // namespace

void CorrelationMeter::process (const float* left, const float* right, int count)
{
    // The averages decay towards denormals over long silences.
    juce::ScopedNoDenormals noDenormals;

    double averages[3] { averageLR, averageLL, averageRR };
    averageProducts (left, right, count, coefficient, averages);
    double lr = averages[0], ll = averages[1], rr = averages[2];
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
