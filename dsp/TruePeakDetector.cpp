#include "dsp/TruePeakDetector.h"

#include "dsp/DspMath.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace qh::dsp
{

namespace
{
constexpr double pi = 3.14159265358979323846;

double sinc (double x)
{
    return x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
}

template <int T>
typename TruePeakDetector<T>::Table makeTable()
{
    constexpr int length = 8 * T;
    constexpr std::size_t lengthSize = static_cast<std::size_t> (length);
    const double beta = T <= 16 ? 7.0 : 10.0;
    double h[lengthSize];
    for (int k = 0; k < length; ++k)
        h[k] = sinc ((k - (length - 1) / 2.0) / 8.0) * kaiserWindow (k, length, beta);

    typename TruePeakDetector<T>::Table table {};
    for (int p = 0; p < 8; ++p)
    {
        double sum = 0.0;
        for (int j = 0; j < T; ++j)
            sum += h[p + 8 * j];
        // Tap j weights x[n - j]; the rows run from the oldest sample up.
        for (int j = 0; j < T; ++j)
            table.rows[T - 1 - j][p] = static_cast<float> (h[p + 8 * j] / sum);
    }
    return table;
}
} // namespace

template <int T>
const typename TruePeakDetector<T>::Table& TruePeakDetector<T>::table()
{
    static const Table shared = makeTable<T>();
    return shared;
}

template <int T>
TruePeakDetector<T>::TruePeakDetector() : coefficients (&table())
{
    reset();
}

template <int T>
void TruePeakDetector<T>::reset()
{
    std::fill (history, history + 2 * T, 0.0f);
    previousLastPhase = 0.0f;
    index = 0;
}

template <int T>
float TruePeakDetector<T>::push (float x, float& aligned)
{
    history[index] = x;
    history[index + T] = x;
    const float* window = history + index + 1; // x[n - T + 1] .. x[n]
    const auto& rows = coefficients->rows;

    // Eight phases side by side in SIMD registers: per tap one broadcast sample
    // and one multiply-add per register. Four interleaved partial sums keep the
    // adds independent of each other.
    using Vec = juce::dsp::SIMDRegister<float>;
    constexpr int lanes = static_cast<int> (Vec::SIMDNumElements);
    constexpr int perRow = 8 / lanes;
    static_assert (lanes <= 8 && 8 % lanes == 0, "eight phases must split into whole registers");

    Vec acc[4][perRow];
    for (auto& partial : acc)
        for (auto& v : partial)
            v = Vec::expand (0.0f);
    for (int i = 0; i < T; i += 4)
        for (int q = 0; q < 4; ++q)
        {
            const Vec s = Vec::expand (window[i + q]);
            for (int k = 0; k < perRow; ++k)
                acc[q][k] += Vec::fromRawArray (rows[i + q] + k * lanes) * s;
        }

    alignas (32) float y[8];
    for (int k = 0; k < perRow; ++k)
        ((acc[0][k] + acc[1][k]) + (acc[2][k] + acc[3][k])).copyToRawArray (y + k * lanes);
    for (float& v : y)
        v = std::abs (v);

    int best = 0;
    for (int p = 1; p < 7; ++p)
        if (y[p] > y[best])
            best = p;

    float estimate;
    if (y[7] > y[best])
    {
        // The peak lies towards the next sample: the next call refines it.
        estimate = y[7];
    }
    else
    {
        const double m = y[best];
        const double f = best == 0 ? previousLastPhase : y[best - 1];
        const double g = y[best + 1];
        estimate = y[best];
        if (m >= f && m >= g)
        {
            const double h = f - 2.0 * m + g;
            if (h < -1e-9)
                estimate = static_cast<float> (std::min (m - (f - g) * (f - g) / (8.0 * h), 1.09 * m));
        }
    }

    previousLastPhase = y[7];
    aligned = window[T / 2 - 1];
    index = index + 1 == T ? 0 : index + 1;
    return estimate;
}

template class TruePeakDetector<16>;
template class TruePeakDetector<48>;

} // namespace qh::dsp
