#include "dsp/LoudnessMeter.h"

#include "dsp/CpuClones.h"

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

#if defined(__GNUC__)
// Both meters' four channels as the lanes of one vector: in, left and right,
// then out, left and right. Every lane takes exactly the scalar recursion's
// multiplies and adds in the same order (no fused multiply-adds, in either
// build of the function), so each channel's result is bit for bit the scalar
// one; only the work is shared.
typedef double FourLanes __attribute__ ((vector_size (32)));

struct FourSections
{
    FourLanes b0, b1, b2, a1, a2;
};

inline __attribute__ ((always_inline)) FourSections spread (const Biquad& c)
{
    FourSections f;
    f.b0 = FourLanes { c.b0, c.b0, c.b0, c.b0 };
    f.b1 = FourLanes { c.b1, c.b1, c.b1, c.b1 };
    f.b2 = FourLanes { c.b2, c.b2, c.b2, c.b2 };
    f.a1 = FourLanes { c.a1, c.a1, c.a1, c.a1 };
    f.a2 = FourLanes { c.a2, c.a2, c.a2, c.a2 };
    return f;
}

// One section on the four lanes, in place.
inline __attribute__ ((always_inline)) void tickFour (const FourSections& c, FourLanes& s1, FourLanes& s2, FourLanes& v)
{
    const FourLanes x = v;
    v = c.b0 * x + s1;
    s1 = c.b1 * x - c.a1 * v + s2;
    s2 = c.b2 * x - c.a2 * v;
}

// One run of samples; state holds s1 and s2 of the shelf, then of the
// high-pass. Adds each meter's weighted energy to ea and eb.
QH_AVX2_CLONES void weighFour (const Biquad& shelf, const Biquad& highPass, FourLanes (&state)[4], const float* aLeft,
                               const float* aRight, const float* bLeft, const float* bRight, int count, double& ea, double& eb)
{
    const FourSections s = spread (shelf), h = spread (highPass);
    FourLanes s1 = state[0], s2 = state[1], h1 = state[2], h2 = state[3];
    double a = ea, b = eb;
    for (int i = 0; i < count; ++i)
    {
        FourLanes y { static_cast<double> (aLeft[i]), static_cast<double> (aRight[i]), static_cast<double> (bLeft[i]),
                      static_cast<double> (bRight[i]) };
        tickFour (s, s1, s2, y);
        tickFour (h, h1, h2, y);
        const FourLanes squares = y * y;
        a += squares[0] + squares[1];
        b += squares[2] + squares[3];
    }
    state[0] = s1;
    state[1] = s2;
    state[2] = h1;
    state[3] = h2;
    ea = a;
    eb = b;
}
#endif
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

// The K-weighting of one meter on local copies, so the recursions stay in
// registers.
struct LoudnessMeter::Weighting
{
    Biquad s, h;
    BiquadState sl, sr, hl, hr;

    explicit Weighting (const LoudnessMeter& m)
        : s (m.shelf), h (m.highPass), sl (m.shelfState[0]), sr (m.shelfState[1]), hl (m.highPassState[0]), hr (m.highPassState[1])
    {
    }

    // The weighted energy of one stereo sample.
    double energyOf (float left, float right)
    {
        const double yl = hl.tick (h, sl.tick (s, static_cast<double> (left)));
        const double yr = hr.tick (h, sr.tick (s, static_cast<double> (right)));
        return yl * yl + yr * yr;
    }

    void reset()
    {
        sl.reset();
        sr.reset();
        hl.reset();
        hr.reset();
    }

    void storeInto (LoudnessMeter& m) const
    {
        m.shelfState[0] = sl;
        m.shelfState[1] = sr;
        m.highPassState[0] = hl;
        m.highPassState[1] = hr;
    }
};

void LoudnessMeter::finishRun (Weighting& weighting, double runEnergy, int run)
{
    if (! std::isfinite (runEnergy))
    {
        // A NaN or infinity would stay in the weighting filters for good:
        // this run counts as silence and the filters start afresh.
        runEnergy = energy;
        weighting.reset();
    }
    energy = runEnergy;
    sampleCount += run;
    if (sampleCount >= blockLength)
        closeBlock();
}

void LoudnessMeter::process (const float* left, const float* right, int count)
{
    // The high-pass rings down into denormals within seconds of silence.
    juce::ScopedNoDenormals noDenormals;

    // Runs end at block boundaries so the inner loop has no branch.
    Weighting w (*this);
    for (int done = 0; done < count;)
    {
        const int run = std::min (count - done, blockLength - sampleCount);
        double e = energy;
        for (int i = done; i < done + run; ++i)
            e += w.energyOf (left[i], right[i]);
        finishRun (w, e, run);
        done += run;
    }
    w.storeInto (*this);
}

// Both meters in one pass, their four channels side by side in vector lanes.
void LoudnessMeter::processPair (LoudnessMeter& a, const float* aLeft, const float* aRight,
                                 LoudnessMeter& b, const float* bLeft, const float* bRight, int count)
{
#if defined(__GNUC__)
    const auto sameSections = [] (const Biquad& x, const Biquad& y) {
        return x.b0 == y.b0 && x.b1 == y.b1 && x.b2 == y.b2 && x.a1 == y.a1 && x.a2 == y.a2;
    };
    if (a.blockLength == b.blockLength && a.sampleCount == b.sampleCount && sameSections (a.shelf, b.shelf)
        && sameSections (a.highPass, b.highPass))
    {
        juce::ScopedNoDenormals noDenormals;
        Weighting wa (a), wb (b);
        FourLanes state[4] { { wa.sl.s1, wa.sr.s1, wb.sl.s1, wb.sr.s1 }, { wa.sl.s2, wa.sr.s2, wb.sl.s2, wb.sr.s2 },
                             { wa.hl.s1, wa.hr.s1, wb.hl.s1, wb.hr.s1 }, { wa.hl.s2, wa.hr.s2, wb.hl.s2, wb.hr.s2 } };
        const auto unpack = [&state] (Weighting& w, int lane) {
            w.sl.s1 = state[0][lane];
            w.sl.s2 = state[1][lane];
            w.hl.s1 = state[2][lane];
            w.hl.s2 = state[3][lane];
            w.sr.s1 = state[0][lane + 1];
            w.sr.s2 = state[1][lane + 1];
            w.hr.s1 = state[2][lane + 1];
            w.hr.s2 = state[3][lane + 1];
        };
        for (int done = 0; done < count;)
        {
            const int run = std::min (count - done, a.blockLength - a.sampleCount);
            double ea = a.energy, eb = b.energy;
            weighFour (a.shelf, a.highPass, state, aLeft + done, aRight + done, bLeft + done, bRight + done, run, ea, eb);
            unpack (wa, 0);
            unpack (wb, 2);
            a.finishRun (wa, ea, run);
            b.finishRun (wb, eb, run);
            // A meter that met a NaN or infinity starts its filters afresh.
            state[0] = FourLanes { wa.sl.s1, wa.sr.s1, wb.sl.s1, wb.sr.s1 };
            state[1] = FourLanes { wa.sl.s2, wa.sr.s2, wb.sl.s2, wb.sr.s2 };
            state[2] = FourLanes { wa.hl.s1, wa.hr.s1, wb.hl.s1, wb.hr.s1 };
            state[3] = FourLanes { wa.hl.s2, wa.hr.s2, wb.hl.s2, wb.hr.s2 };
            done += run;
        }
        wa.storeInto (a);
        wb.storeInto (b);
        return;
    }
#endif
    a.process (aLeft, aRight, count);
    b.process (bLeft, bRight, count);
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
