#include "dsp/LoudnessMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <iterator>
#include <cmath>

namespace qh::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

float loudnessOf (double meanSquare) { return meanSquare <= 1e-20 ? -100.0f : static_cast<float> (10.0 * std::log10 (meanSquare) - 0.691); }

void countReading (std::atomic<int>* histogram, float reading)
{
    if (! (reading > -70.0f))
        return;
    const int bin = std::clamp (static_cast<int> (std::floor ((static_cast<double> (reading) + 80.0) * 10.0)), 0, LoudnessMeter::histogramBins - 1);
    histogram[bin].fetch_add (1, std::memory_order_relaxed);
}

float binLevel (int bin) { return -80.0f + 0.1f * static_cast<float> (bin) + 0.05f; }

// Each bin's level and energy, 10^((level + 0.691) / 10), worked out once: the
// integrated loudness is read on the audio thread every chunk while STREAMING
// PREVIEW listens, and 900 powers per reading would cost more than the limiter.
struct BinTable
{
    double level[LoudnessMeter::histogramBins];
    double energy[LoudnessMeter::histogramBins];

    BinTable()
    {
        for (int i = 0; i < LoudnessMeter::histogramBins; ++i)
        {
            level[i] = binLevel (i);
            energy[i] = std::pow (10.0, (binLevel (i) + 0.691) / 10.0);
        }
    }
};

const BinTable bins; // built when the library loads, before any audio thread runs
} // namespace

LoudnessMeter::LoudnessMeter() = default;

// BS.1770 pre-filter (high-frequency shelf), re-derived for the rate by the
// bilinear transform.
Biquad LoudnessMeter::kWeightingShelf (double sampleRate)
{
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    const double K = std::tan (pi * f0 / sampleRate);
    const double Vh = std::pow (10.0, gainDb / 20.0);
    const double Vb = std::pow (Vh, 0.4996667741545416);
    const double a0 = 1.0 + K / q + K * K;
    Biquad c;
    c.b0 = (Vh + Vb * K / q + K * K) / a0;
    c.b1 = 2.0 * (K * K - Vh) / a0;
    c.b2 = (Vh - Vb * K / q + K * K) / a0;
    c.a1 = 2.0 * (K * K - 1.0) / a0;
    c.a2 = (1.0 - K / q + K * K) / a0;
    return c;
}

// BS.1770 RLB high-pass; its numerator stays 1, -2, 1 at every rate.
Biquad LoudnessMeter::kWeightingHighPass (double sampleRate)
{
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double K = std::tan (pi * f0 / sampleRate);
    const double d = 1.0 + K / q + K * K;
    Biquad c;
    c.b0 = 1.0;
    c.b1 = -2.0;
    c.b2 = 1.0;
    c.a1 = 2.0 * (K * K - 1.0) / d;
    c.a2 = (1.0 - K / q + K * K) / d;
    return c;
}

void LoudnessMeter::prepare (double sampleRate)
{
    shelf = kWeightingShelf (sampleRate);
    highPass = kWeightingHighPass (sampleRate);
    blockLength = std::max (static_cast<int> (std::lround (0.1 * sampleRate)), 1);
    for (int ch = 0; ch < 2; ++ch)
    {
        shelfState[ch].reset();
        highPassState[ch].reset();
    }
    energy = 0.0;
    sampleCount = 0;
    blocksFilled = 0;
    ringIndex = 0;
    std::fill (std::begin (ring), std::end (ring), 0.0);
    for (int i = 0; i < histogramBins; ++i)
    {
        momentaryHistogram[i].store (0);
        shortTermHistogram[i].store (0);
    }
    momentary.store (-100.0f);
    shortTerm.store (-100.0f);
}

void LoudnessMeter::process (const float* left, const float* right, int count)
{
    // The high-pass rings down into denormals within seconds of silence.
    juce::ScopedNoDenormals noDenormals;

    // Work on local copies so the recursions stay in registers; runs end at
    // block boundaries so the inner loop has no branch.
    const Biquad s = shelf, h = highPass;
    BiquadState sl = shelfState[0], sr = shelfState[1], hl = highPassState[0], hr = highPassState[1];
    int done = 0;
    while (done < count)
    {
        const int run = std::min (count - done, blockLength - sampleCount);
        double e = energy;
        for (int i = done; i < done + run; ++i)
        {
            const double yl = hl.tick (h, sl.tick (s, static_cast<double> (left[i])));
            const double yr = hr.tick (h, sr.tick (s, static_cast<double> (right[i])));
            e += yl * yl + yr * yr;
        }
        if (! std::isfinite (e))
        {
            // A NaN or infinity would stay in the weighting filters for good:
            // this run counts as silence and the filters start afresh.
            e = energy;
            sl.reset();
            sr.reset();
            hl.reset();
            hr.reset();
        }
        energy = e;
        sampleCount += run;
        done += run;
        if (sampleCount >= blockLength)
            closeBlock();
    }
    shelfState[0] = sl;
    shelfState[1] = sr;
    highPassState[0] = hl;
    highPassState[1] = hr;
}

void LoudnessMeter::closeBlock()
{
    ring[ringIndex] = energy / blockLength;
    ringIndex = (ringIndex + 1) % ringBlocks;
    blocksFilled = std::min (blocksFilled + 1, ringBlocks);
    energy = 0.0;
    sampleCount = 0;

    if (blocksFilled >= 4)
    {
        const float m = loudnessOf (meanSquareOfLastBlocks (4));
        momentary.store (m, std::memory_order_relaxed);
        countReading (momentaryHistogram, m);
    }
    if (blocksFilled == ringBlocks)
    {
        const float st = loudnessOf (meanSquareOfLastBlocks (ringBlocks));
        shortTerm.store (st, std::memory_order_relaxed);
        countReading (shortTermHistogram, st);
    }
    else if (blocksFilled >= 4)
    {
        shortTerm.store (loudnessOf (meanSquareOfLastBlocks (blocksFilled)), std::memory_order_relaxed);
    }
}

double LoudnessMeter::meanSquareOfLastBlocks (int n) const
{
    n = std::clamp (n, 1, ringBlocks);
    double sum = 0.0;
    for (int k = 1; k <= n; ++k)
        sum += ring[(ringIndex - k + ringBlocks) % ringBlocks];
    return sum / n;
}

float LoudnessMeter::integratedLoudness() const
{
    // Relaxed reads: a picture mixing older and newer counts is acceptable.
    int counts[histogramBins];
    for (int i = 0; i < histogramBins; ++i)
        counts[i] = momentaryHistogram[i].load (std::memory_order_relaxed);

    auto gatedSum = [&counts] (double gate, double& c, double& e) {
        c = 0.0;
        e = 0.0;
        for (int i = 0; i < histogramBins; ++i)
        {
            if (counts[i] != 0 && bins.level[i] > gate)
            {
                c += counts[i];
                e += counts[i] * bins.energy[i];
            }
        }
    };

    double c1, e1;
    gatedSum (-70.0, c1, e1);
    if (c1 <= 0.0)
        return -100.0f;
    const double ungated = e1 / c1 > 1e-20 ? 10.0 * std::log10 (e1 / c1) - 0.691 : -100.0;
    const double gate = std::max (ungated - 10.0, -70.0);

    double c2, e2;
    gatedSum (gate, c2, e2);
    if (c2 > 0.0 && e2 / c2 > 1e-20)
        return static_cast<float> (10.0 * std::log10 (e2 / c2) - 0.691);
    return -100.0f;
}

} // namespace qh::dsp
