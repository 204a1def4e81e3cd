#include "dsp/Limiter.h"

#include <algorithm>
#include <cmath>

namespace qh::dsp
{

namespace
{
// Stage 2 aims this far under the ceiling (-0.02 dB) so the final clip rarely acts.
constexpr double stage2Margin = 0.9977;
constexpr double decibelsPerNeper = 8.6858896380650365530; // 20 / ln 10

// Natural logarithms of single-precision ratios scaled to dB: the levels and
// gains are floats, so this matches 20 log10 to their rounding, at a fraction
// of the cost.

double reductionFor (double level, double threshold)
{
    return level > threshold ? decibelsPerNeper * std::log (static_cast<float> (level / threshold)) : 0.0;
}

double toDecibels (double linear)
{
    return decibelsPerNeper * std::log (static_cast<float> (std::max (linear, 1e-12)));
}
} // namespace

void Limiter::DelayLine::clear()
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    position = 0;
}

Limiter::Limiter()
{
    reductionHistory.fill (0.0f);
    inputPeakHistory.fill (-60.0f);
    outputPeakHistory.fill (-60.0f);
}

void Limiter::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    const double fs = sampleRate;

    maxWindow = (int) ((std::max (std::lround (0.005 * fs), 2L) + 2) / 2);
    d1 = 2 * maxWindow - 2;
    window2 = (int) std::max (std::lround (0.00025 * fs), 3L);
    d2 = 2 * window2 - 2;
    stage1Latency = d1 + 8;
    stage2Latency = d2 + 24;
    latency = stage1Latency + stage2Latency;

    for (auto& c : stage1)
        c.prepare (maxWindow, d1);
    stage2.prepare (window2, d2);
    stage2.configure (window2, d2, 1.0f);

    for (int ch = 0; ch < 2; ++ch)
    {
        delay1[ch].prepare (d1);
        delay2[ch].prepare (d2);
        dryDelay[ch].prepare (latency);
    }

    smoothing = smoothingCoefficient (fs, 0.02);
    prepared = true;
    reset();
}

void Limiter::reset()
{
    for (int ch = 0; ch < 2; ++ch)
    {
        detector1[ch].reset();
        detector2[ch].reset();
        previousEstimate1[ch] = previousEstimate2[ch] = 0.0;
        delay1[ch].clear();
        delay2[ch].clear();
        dryDelay[ch].clear();
    }

    for (auto* c : { &stage1[0], &stage1[1], &stage2 })
        c->releaseEnvelope = c->slowEnvelope = 0.0;

    windowInUse = -1;
    releaseInUse = adaptiveInUse = -1.0;
    updateTiming();
    stage2.configure (window2, d2, 1.0f);

    gain = gainTarget = std::pow (10.0, settings.gainDb / 20.0);
    ceiling = ceilingTarget = std::pow (10.0, settings.ceilingDb / 20.0);

    intervalCounter = 0;
    intervalReduction = 0.0;
    intervalInputPeak = intervalOutputPeak = 0.0f;
    reductionSum = reductionMax = 0.0;
    sampleCount = 0;

    lastReductionDb.store (0.0f, std::memory_order_relaxed);
    releaseTargetDb.store (0.0f, std::memory_order_relaxed);
    reductionHistory.fill (0.0f);
    inputPeakHistory.fill (-60.0f);
    outputPeakHistory.fill (-60.0f);
}

void Limiter::updateTiming()
{
    const double fs = sampleRate;

    const int lookSamples = (int) std::max (std::lround (settings.lookaheadMs * 0.001 * fs), 2L);
    const int window = std::min ((lookSamples + 2) / 2, maxWindow);
    if (window != windowInUse)
    {
        const float g0 = windowInUse < 0 ? 1.0f
                                         : std::min (stage1[0].currentMinimum(), stage1[1].currentMinimum());
        for (auto& c : stage1)
            c.configure (window, d1, g0);
        windowInUse = window;
    }

    const double release = settings.releaseMs, adaptive = settings.adaptivePercent;
    if (std::abs (release - releaseInUse) > 1e-9 || std::abs (adaptive - adaptiveInUse) > 1e-9)
    {
        releaseInUse = release;
        adaptiveInUse = adaptive;
        const double rel = std::max (release * 0.001, 0.001);
        const double rise = std::max (rel / 2.0, 0.02);
        const double fall = std::max (5.0 * rel, 0.4);
        for (auto& c : stage1)
        {
            c.releaseCoefficient = std::exp (-1.0 / (rel * fs));
            c.riseCoefficient = 1.0 - std::exp (-1.0 / (rise * fs));
            c.fallCoefficient = 1.0 - std::exp (-1.0 / (fall * fs));
            c.adaptiveFactor = std::clamp (adaptive / 100.0, 0.0, 1.0);
        }
        stage2.releaseCoefficient = std::exp (-1.0 / (0.01 * fs));
        stage2.riseCoefficient = stage2.fallCoefficient = 1.0;
        stage2.adaptiveFactor = 0.0;
    }
}

void Limiter::process (float* left, float* right, int numSamples)
{
    if (! prepared)
        return;

    updateTiming();
    gainTarget = std::pow (10.0, settings.gainDb / 20.0);
    ceilingTarget = std::pow (10.0, settings.ceilingDb / 20.0);
    const double link = std::clamp (settings.linkPercent / 100.0, 0.0, 1.0);
    const int interval = std::max ((int) (0.01 * sampleRate), 1);
    float* channels[2] = { left, right };

    for (int i = 0; i < numSamples; ++i)
    {
        gain = (gain - gainTarget) * smoothing + gainTarget;
        ceiling = (ceiling - ceilingTarget) * smoothing + ceilingTarget;

        // Stage 1: per-channel true-peak levels, linked.
        float w[2], a[2];
        double level[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            w[ch] = static_cast<float> (channels[ch][i] * gain);
            const float p = detector1[ch].push (w[ch], a[ch]);
            level[ch] = std::max ({ (double) std::abs (a[ch]), previousEstimate1[ch], (double) p });
            previousEstimate1[ch] = p;
        }
        const double linked = std::max (level[0], level[1]);
        float s1[2], g1[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            const double l = (1.0 - link) * level[ch] + link * linked;
            g1[ch] = stage1[ch].process (reductionFor (l, ceiling));
            s1[ch] = delay1[ch].push (a[ch]) * g1[ch];
        }

        // Stage 2: linked, fast, slightly under the ceiling.
        float b[2];
        double level2 = 0.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float q = detector2[ch].push (s1[ch], b[ch]);
            level2 = std::max ({ level2, (double) std::abs (b[ch]), previousEstimate2[ch], (double) q });
            previousEstimate2[ch] = q;
        }
        const float g2 = stage2.process (reductionFor (level2, stage2Margin * ceiling));

        const float c = static_cast<float> (ceiling);
        float y[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            y[ch] = std::clamp (delay2[ch].push (b[ch]) * g2, -c, c);
            const float dry = dryDelay[ch].push (w[ch]);
            channels[ch][i] = deltaOutput ? dry - y[ch] : y[ch];
        }

        const double total = (double) std::min (g1[0], g1[1]) * g2;
        const double reduction = total >= 1.0 ? 0.0 : -toDecibels (total);
        reductionSum += reduction;
        reductionMax = std::max (reductionMax, reduction);
        ++sampleCount;

        intervalReduction = std::max (intervalReduction, reduction);
        intervalInputPeak = std::max ({ intervalInputPeak, std::abs (w[0]), std::abs (w[1]) });
        intervalOutputPeak = std::max ({ intervalOutputPeak, std::abs (y[0]), std::abs (y[1]) });
        if (++intervalCounter >= interval)
        {
            reductionHistory.push ((float) intervalReduction);
            inputPeakHistory.push ((float) toDecibels (intervalInputPeak));
            outputPeakHistory.push ((float) toDecibels (intervalOutputPeak));
            lastReductionDb.store ((float) intervalReduction, std::memory_order_relaxed);
            releaseTargetDb.store ((float) (std::max (stage1[0].slowEnvelope, stage1[1].slowEnvelope)
                                            * stage1[0].adaptiveFactor),
                                   std::memory_order_relaxed);
            intervalCounter = 0;
            intervalReduction = 0.0;
            intervalInputPeak = intervalOutputPeak = 0.0f;
        }
    }

    meter.store (0.0f - lastReductionDb.load (std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace qh::dsp
