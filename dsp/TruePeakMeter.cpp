#include "dsp/TruePeakMeter.h"

#include "dsp/CpuClones.h"
#include "dsp/DspMath.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace qh::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int taps = TruePeakMeter::taps;
constexpr int chunk = 64; // samples per inner pass; the windows live on the stack

double sinc (double x) { return std::abs (x) < 1e-12 ? 1.0 : std::sin (pi * x) / (pi * x); }

// The interpolation kernel is nearly all of the meter's cost: where the
// compiler can dispatch at run time, it is built again for AVX2 and AVX-512
// (without contraction into FMA, so every version rounds exactly alike).
// Largest |y| of the four phases over n outputs, kept per output in laneMax
// (elementwise, so the compiler vectorises across outputs while every output
// keeps its tap-by-tap summation order). window[taps - 1 + i] is input
// sample i; the 15 before it are history.
QH_WIDE_CLONES void interpolatedPeaks (const double* window, int n, const double (&table)[4][taps], double* laneMax)
{
    for (int i = 0; i < n; ++i)
    {
        const double* x = window + (taps - 1) + i;
        double y0 = 0.0, y1 = 0.0, y2 = 0.0, y3 = 0.0;
        for (int t = 0; t < taps; ++t)
        {
            const double v = x[-t];
            y0 += table[0][t] * v;
            y1 += table[1][t] * v;
            y2 += table[2][t] * v;
            y3 += table[3][t] * v;
        }
        const double m = std::max (std::max (std::abs (y0), std::abs (y1)), std::max (std::abs (y2), std::abs (y3)));
        laneMax[i] = m > laneMax[i] ? m : laneMax[i];
    }
}
} // namespace

TruePeakMeter::TruePeakMeter()
{
    double h[phases * taps];
    for (int k = 0; k < phases * taps; ++k)
        h[k] = sinc ((k - 31.5) / 4.0) * kaiserWindow (k, phases * taps, 8.0);
    for (int p = 0; p < phases; ++p)
    {
        double sum = 0.0;
        for (int t = 0; t < taps; ++t)
            sum += h[t * phases + p];
        for (int t = 0; t < taps; ++t)
            table[p][t] = h[t * phases + p] / sum;
    }
    reset();
}

void TruePeakMeter::reset()
{
    for (auto& channel : history)
        std::fill (std::begin (channel), std::end (channel), 0.0);
    writeIndex = 0;
    peak.store (0.0f);
}

void TruePeakMeter::process (const float* left, const float* right, int count)
{
    if (count <= 0)
        return;

    const float* input[2] = { left, right };
    double laneMax[chunk];
    std::fill (std::begin (laneMax), std::end (laneMax), 0.0);
    double window[2][taps - 1 + chunk];

    // Seed each window with the 15 samples before this block, oldest first.
    for (int ch = 0; ch < 2; ++ch)
        std::copy (history[ch] + writeIndex + 1, history[ch] + writeIndex + taps, window[ch]);

    for (int done = 0; done < count; done += chunk)
    {
        const int n = std::min (chunk, count - done);
        for (int ch = 0; ch < 2; ++ch)
        {
            double* w = window[ch];
            const float* x = input[ch] + done;
            for (int i = 0; i < n; ++i)
                w[taps - 1 + i] = static_cast<double> (x[i]);
            interpolatedPeaks (w, n, table, laneMax);
            // Carry the newest 15 samples over to the front for the next chunk.
            std::copy (w + n, w + n + taps - 1, w);
        }
    }

    // Hand the newest 16 samples back to the mirrored history.
    const int kept = std::min (count, taps);
    writeIndex = (writeIndex + count - kept) & (taps - 1);
    for (int k = count - kept; k < count; ++k)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const double v = static_cast<double> (input[ch][k]);
            history[ch][writeIndex] = v;
            history[ch][writeIndex + taps] = v;
        }
        writeIndex = (writeIndex + 1) & (taps - 1);
    }

    double m = 0.0;
    for (double v : laneMax)
        m = std::max (m, v);
    if (! std::isfinite (m))
    {
        // An infinity in the input: this block holds no peak, and the next
        // one starts from silence rather than from it.
        for (auto& channel : history)
            std::fill (std::begin (channel), std::end (channel), 0.0);
        return;
    }
    if (static_cast<float> (m) > peak.load (std::memory_order_relaxed))
        peak.store (static_cast<float> (m), std::memory_order_relaxed);
}

} // namespace qh::dsp
