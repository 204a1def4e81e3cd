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
    stage1Shared = false;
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

void Limiter::process (float* left, float* right, int numSamples) { run (left, right, nullptr, nullptr, numSamples); }

void Limiter::processWithDelta (float* left, float* right, float* deltaLeft, float* deltaRight, int numSamples)
{
    run (left, right, deltaLeft, deltaRight, numSamples);
}

void Limiter::run (float* left, float* right, float* deltaLeft, float* deltaRight, int numSamples)
{
    if (! prepared)
        return;

    updateTiming();
    gainTarget = std::pow (10.0, settings.gainDb / 20.0);
    ceilingTarget = std::pow (10.0, settings.ceilingDb / 20.0);
    const double link = std::clamp (settings.linkPercent / 100.0, 0.0, 1.0);
    const int interval = std::max ((int) (0.01 * sampleRate), 1);

    // Both stage-1 computers were left in step at the end of the last block.
    if (link != 1.0)
        stage1Shared = false;
    else if (! stage1Shared)
        stage1Shared = stage1[0].sameStateAs (stage1[1]);
    float* channels[2] = { left, right };
    float* removed[2] = { deltaLeft, deltaRight };

    // A block at a time per pass: nothing feeds back into either detector, so
    // each runs over the block on its own, and only the gain computers step
    // sample by sample.
    for (int start = 0; start < numSamples; start += blockLength)
    {
        const int n = std::min (blockLength, numSamples - start);

        for (int i = 0; i < n; ++i)
        {
            gain = (gain - gainTarget) * smoothing + gainTarget;
            ceiling = (ceiling - ceilingTarget) * smoothing + ceilingTarget;
            ceilings[i] = ceiling;
            for (int ch = 0; ch < 2; ++ch)
                gained[ch][i] = static_cast<float> (channels[ch][start + i] * gain);
        }
        for (int ch = 0; ch < 2; ++ch)
            detector1[ch].process (gained[ch], n, estimates[ch], aligned[ch]);

        // Stage 1: per-channel true-peak levels, linked.
        for (int i = 0; i < n; ++i)
        {
            double level[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                const float p = estimates[ch][i];
                level[ch] = std::max ({ (double) std::abs (aligned[ch][i]), previousEstimate1[ch], (double) p });
                previousEstimate1[ch] = p;
            }
            const double linked = std::max (level[0], level[1]);
            float g1[2];
            if (stage1Shared)
            {
                // Fully linked with equal states: both computers would do the same.
                const double l = (1.0 - link) * level[0] + link * linked;
                g1[0] = g1[1] = stage1[0].process (reductionFor (l, ceilings[i]));
            }
            else
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    const double l = (1.0 - link) * level[ch] + link * linked;
                    g1[ch] = stage1[ch].process (reductionFor (l, ceilings[i]));
                }
            }
            for (int ch = 0; ch < 2; ++ch)
                stage1Out[ch][i] = delay1[ch].push (aligned[ch][i]) * g1[ch];
            stage1Gain[i] = std::min (g1[0], g1[1]);
            slowEnvelopes[i] = std::max (stage1[0].slowEnvelope, stage1[stage1Shared ? 0 : 1].slowEnvelope);
        }
        for (int ch = 0; ch < 2; ++ch)
            detector2[ch].process (stage1Out[ch], n, estimates[ch], aligned[ch]);

        // Stage 2: linked, fast, slightly under the ceiling.
        for (int i = 0; i < n; ++i)
        {
            double level2 = 0.0;
            for (int ch = 0; ch < 2; ++ch)
            {
                const float q = estimates[ch][i];
                level2 = std::max ({ level2, (double) std::abs (aligned[ch][i]), previousEstimate2[ch], (double) q });
                previousEstimate2[ch] = q;
            }
            const double c0 = ceilings[i];
            const float g2 = stage2.process (reductionFor (level2, stage2Margin * c0));

            const float c = static_cast<float> (c0);
            float y[2], w[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                w[ch] = gained[ch][i];
                y[ch] = std::clamp (delay2[ch].push (aligned[ch][i]) * g2, -c, c);
                const float dry = dryDelay[ch].push (w[ch]);
                channels[ch][start + i] = deltaOutput ? dry - y[ch] : y[ch];
                if (removed[ch] != nullptr)
                    removed[ch][start + i] = dry - y[ch];
            }

            const double total = (double) stage1Gain[i] * g2;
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
                releaseTargetDb.store ((float) (slowEnvelopes[i] * stage1[0].adaptiveFactor),
                                       std::memory_order_relaxed);
                intervalCounter = 0;
                intervalReduction = 0.0;
                intervalInputPeak = intervalOutputPeak = 0.0f;
            }
        }
    }

    if (stage1Shared)
        stage1[1].copyStateFrom (stage1[0]);

    meter.store (0.0f - lastReductionDb.load (std::memory_order_relaxed), std::memory_order_relaxed);
    resetIfNotFinite (left, right, numSamples);
}

} // namespace qh::dsp
