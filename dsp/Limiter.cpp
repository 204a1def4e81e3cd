/*
 * Runs a stereo two-stage look-ahead limiter in blocks of up to blockLength samples, each stage
 * filling the member arrays that the next one reads. Per block, run() smooths gain and ceiling per
 * sample, gets stage-1 levels from detector1 (or from levels measured beforehand), turns them into
 * reductions for the stage-1 gain computers, applies those gains to the d1-delayed signal, then
 * repeats with detector2, one stage-2 computer and d2 before clipping at the ceiling. prepare()
 * sizes every window and delay from the sample rate and must run first, since run() returns
 * untouched until it has. estimates, aligned, ratios, logs and reductions are overwritten by each
 * stage in turn, so the order of steps in run() matters.
 */
#include "dsp/Limiter.h"

#include "dsp/LogExp.h"

#include <algorithm>
#include <cmath>

namespace qh::dsp
{

namespace
{
// Stage 2 aims this far under the ceiling (-0.02 dB) so the final clip rarely acts.
constexpr double stage2Margin = 0.9977;
// For example, a ratio of 2 gives ln 2 times this, about 6.02 dB.
constexpr double decibelsPerNeper = 8.6858896380650365530; // 20 / ln 10

// Natural logarithms of single-precision ratios scaled to dB: the levels and
// gains are floats, so this matches 20 log10 to their rounding, at a fraction
// of the cost.
double toDecibels (double linear)
{
    // The 1e-12 floor keeps the argument positive, so silence reads about -240 dB rather than
    // depending on the log of zero.
    return decibelsPerNeper * logOf (static_cast<float> (std::max (linear, 1e-12)));
}

// std::max of three, as std::max ({ a, b, c }) picks: the first of the largest.
double maxOfThree (double a, double b, double c)
{
    // Strict less-than keeps the earlier argument on ties, so this picks the same element as
    // std::max, which measureStage1Levels repeats step for step.
    const double ab = a < b ? b : a;
    return ab < c ? c : ab;
}

// reductions[i] = 20 log10 (ratio) where the ratio of level to threshold
// (rounded to float) is above 1, else 0.
void reductionsOver (const float* ratios, float* logs, double* reductions, int n)
{
    // Logs are taken for all n ratios at once; the ones at or below 1 are computed but then
    // ignored. A ratio of 2 gives about 6.02 dB.
    logBlock (ratios, logs, n);
    for (int i = 0; i < n; ++i)
        reductions[i] = ratios[i] > 1.0f ? decibelsPerNeper * logs[i] : 0.0;
}
} // namespace

void Limiter::DelayLine::clear()
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    position = 0;
}

// The ring holds the last delay samples, the oldest at position + 1 (as one
// sample at a time would leave it: write at position, step, read there).
void Limiter::DelayLine::process (const float* in, float* out, int count)
{
    // The ring is one longer than the delay: its extra slot is the one position points at, which
    // the next block writes.
    const int size = (int) buffer.size();
    const int delay = size - 1;
    float* ring = buffer.data();

    // The delay samples in the ring come out first, in two runs around its end.
    const int fromRing = std::min (count, delay);
    // Worked case: delay 3, position 0, count 5 reads ring[1..3] into out[0..2], and in[0..1] fill
    // out[3..4].
    const int read = position + 1 == size ? 0 : position + 1;
    const int firstRun = std::min (fromRing, size - read);
    std::copy_n (ring + read, firstRun, out);
    std::copy_n (ring, fromRing - firstRun, out + firstRun);
    if (count > delay)
        std::copy_n (in, count - delay, out + delay);

    // The newest min (count, size) inputs go in at their positions.
    const int kept = std::min (count, size);
    // Inputs older than the newest size are never kept, so the writes start count - kept slots
    // past position. The sum is done in 64 bits so that a large count cannot overflow int. In the
    // case above, ring[1..3] take in[1..3], ring[0] takes in[4], and position becomes 1, leaving
    // the oldest kept sample, in[2], at position + 1.
    const int write = (int) ((position + (int64_t) (count - kept)) % size);
    const int firstWrite = std::min (kept, size - write);
    std::copy_n (in + count - kept, firstWrite, ring + write);
    std::copy_n (in + count - kept + firstWrite, kept - firstWrite, ring);
    position = (int) ((position + (int64_t) count) % size);
}

Limiter::Limiter()
{
    reductionHistory.fill (0.0f);
    inputPeakHistory.fill (-60.0f);
    outputPeakHistory.fill (-60.0f);
}

// A second argument is not used: every buffer here is sized from the sample rate and blockLength.
void Limiter::prepare (double newSampleRate, int)
{
    // A non-positive sample rate falls back to 48 kHz.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    const double fs = sampleRate;

    // At 48 kHz: maxWindow (240 + 2) / 2 = 121, d1 240, window2 12, d2 22, stage-1 latency 248,
    // stage-2 latency 46, total 294. The added 8 equals stage1Alignment.
    maxWindow = (int) ((std::max (std::lround (0.005 * fs), 2L) + 2) / 2);
    d1 = 2 * maxWindow - 2;
    window2 = (int) std::max (std::lround (0.00025 * fs), 3L);
    d2 = 2 * window2 - 2;
    stage1Latency = d1 + 8;
    stage2Latency = d2 + 24;
    latency = stage1Latency + stage2Latency;

    // Preparing for maxWindow lets updateTiming change the look-ahead later, up to about 5 ms,
    // without resizing anything.
    for (auto& c : stage1)
        c.prepare (maxWindow, d1);
    stage2.prepare (window2, d2);
    stage2.configure (window2, d2, 1.0f);

    for (int ch = 0; ch < 2; ++ch)
    {
        delay1[ch].prepare (d1);
        delay2[ch].prepare (d2);
        // The dry path is delayed by the whole latency so that it lines up with the output for the
        // delta signal.
        dryDelay[ch].prepare (latency);
    }

    smoothing = smoothingCoefficient (fs, 0.02);
    prepared = true;
    // Clears any measured levels, so after prepare the detectors run again.
    useStage1Levels (nullptr, nullptr, 0);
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
        std::fill (std::begin (recentGained[ch]), std::end (recentGained[ch]), 0.0f);
    }
    streamPosition = 0;

    // Envelopes start from zero, so release begins with no accumulated history.
    for (auto* c : { &stage1[0], &stage1[1], &stage2 })
        c->releaseEnvelope = c->slowEnvelope = 0.0;

    // The -1 sentinels make updateTiming configure every computer afresh, and windowInUse < 0
    // starts the stage-1 gain at 1.
    windowInUse = -1;
    releaseInUse = adaptiveInUse = -1.0;
    stage1Shared = false;
    updateTiming();
    stage2.configure (window2, d2, 1.0f);

    // Gain and ceiling jump straight to their targets, so nothing glides after a reset.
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

    // For example, 1 ms at 48 kHz is 48 samples, giving a window of 25. 5 ms gives 240 samples,
    // and the window is capped at maxWindow, 121.
    const int lookSamples = (int) std::max (std::lround (settings.lookaheadMs * 0.001 * fs), 2L);
    const int window = std::min ((lookSamples + 2) / 2, maxWindow);
    if (window != windowInUse)
    {
        // On a change mid-stream, both computers restart from the lower of their current minimum
        // gains, so neither lets more signal through than before.
        const float g0 = windowInUse < 0 ? 1.0f
                                         : std::min (stage1[0].currentMinimum(), stage1[1].currentMinimum());
        for (auto& c : stage1)
            c.configure (window, d1, g0);
        windowInUse = window;
    }

    const double release = settings.releaseMs, adaptive = settings.adaptivePercent;
    // Coefficients are recomputed only when release or adaptive changes by more than 1e-9, not on
    // every block.
    if (std::abs (release - releaseInUse) > 1e-9 || std::abs (adaptive - adaptiveInUse) > 1e-9)
    {
        releaseInUse = release;
        adaptiveInUse = adaptive;
        // Release is at least 1 ms, rise at least 20 ms and half the release, fall at least 0.4 s
        // and five times the release. With 100 ms these are 0.05 s and 0.5 s.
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
        // Stage 2 keeps a fixed 10 ms release, rise and fall of 1 and no adaptive part. These are
        // only set here, which the -1 sentinels guarantee after reset.
        stage2.releaseCoefficient = std::exp (-1.0 / (0.01 * fs));
        stage2.riseCoefficient = stage2.fallCoefficient = 1.0;
        stage2.adaptiveFactor = 0.0;
    }
}

void Limiter::measureStage1Levels (const float* left, const float* right, int count, int total, bool linked,
                                   float* levelsLeft, float* levelsRight)
{
    const float* input[2] = { left, right };
    // Fresh local detectors: the pass starts from silence, as a render does after reset.
    TruePeakDetector<16> detector[2];
    float previous[2] {};
    alignas (64) float block[blockLength], found[2][blockLength], alignedSamples[2][blockLength];
    for (int start = 0; start < total; start += blockLength)
    {
        const int n = std::min (blockLength, total - start);
        // Past count the block is padded with zeros up to total; fromInput is 0 once start passes
        // count.
        const int fromInput = std::clamp (count - start, 0, n);
        for (int ch = 0; ch < 2; ++ch)
        {
            std::copy_n (input[ch] + start, fromInput, block);
            std::fill (block + fromInput, block + n, 0.0f);
            detector[ch].process (block, n, found[ch], alignedSamples[ch]);
            for (int i = 0; i < n; ++i)
            {
                // As stage1Levels takes them: the aligned sample, this and the previous estimate.
                const float a = std::abs (alignedSamples[ch][i]), p = found[ch][i];
                // The aligned sample is reused as the level buffer once it has been read.
                const float ap = a < previous[ch] ? previous[ch] : a;
                alignedSamples[ch][i] = ap < p ? p : ap;
                previous[ch] = p;
            }
        }
        // Linked levels go into levelsLeft only; levelsRight is left unwritten.
        if (linked)
            for (int i = 0; i < n; ++i)
                levelsLeft[start + i] = std::max (alignedSamples[0][i], alignedSamples[1][i]);
        else
        {
            std::copy_n (alignedSamples[0], n, levelsLeft + start);
            std::copy_n (alignedSamples[1], n, levelsRight + start);
        }
    }
}

void Limiter::useStage1Levels (const float* levelsLeft, const float* levelsRight, int64_t count)
{
    givenLevels[0] = levelsLeft;
    // A missing right array means linked levels: both channels read the left one.
    givenLevels[1] = levelsLeft != nullptr && levelsRight != nullptr ? levelsRight : levelsLeft;
    // A negative count counts as none, and no left array gives a count of 0.
    givenLevelCount = levelsLeft != nullptr ? std::max<int64_t> (count, 0) : 0;
}

void Limiter::process (float* left, float* right, int numSamples) { run (left, right, nullptr, nullptr, numSamples); }

void Limiter::processWithDelta (float* left, float* right, float* deltaLeft, float* deltaRight, int numSamples)
{
    run (left, right, deltaLeft, deltaRight, numSamples);
}

// Stage 1: each channel's true-peak level (its aligned sample, this and the
// previous estimate), linked, as a reduction against the ceiling.
void Limiter::stage1Levels (int n)
{
    const double link = std::clamp (settings.linkPercent / 100.0, 0.0, 1.0);
    double level[2][blockLength];
    for (int ch = 0; ch < 2; ++ch)
    {
        if (givenLevels[0] != nullptr)
        {
            // Measured levels are of the ungained input, so they are scaled here by the smoothed
            // gain. Entries past givenLevelCount count as 0. previousEstimate1 is left alone on
            // this path.
            const float* given = givenLevels[ch] + streamPosition;
            const int available = (int) std::clamp<int64_t> (givenLevelCount - streamPosition, 0, n);
            for (int i = 0; i < available; ++i)
                level[ch][i] = gains[i] * given[i];
            for (int i = available; i < n; ++i)
                level[ch][i] = 0.0;
            continue;
        }
        double previous = previousEstimate1[ch];
        for (int i = 0; i < n; ++i)
        {
            const double p = estimates[ch][i];
            level[ch][i] = maxOfThree (std::abs (aligned[ch][i]), previous, p);
            previous = p;
        }
        previousEstimate1[ch] = previous;
    }
    // Fully linked with equal states, both computers would do the same: only
    // the left one runs.
    const int channels = stage1Shared ? 1 : 2;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
        {
            const double linked = std::max (level[0][i], level[1][i]);
            // For example, link 0.5 with levels 0.8 and 1.2 gives 0.5 * 0.8 + 0.5 * 1.2 = 1.0 for
            // the left channel. The ratio against the ceiling is rounded to float for logBlock.
            const double l = (1.0 - link) * level[ch][i] + link * linked;
            ratios[ch][i] = static_cast<float> (l / ceilings[i]);
        }
    for (int ch = 0; ch < channels; ++ch)
        reductionsOver (ratios[ch], logs[ch], reductions[ch], n);
}

// Stage 2: the largest true-peak level of both channels against a threshold
// just under the ceiling.
void Limiter::stage2Levels (int n)
{
    double level[blockLength];
    for (int i = 0; i < n; ++i)
        level[i] = 0.0;
    for (int ch = 0; ch < 2; ++ch)
    {
        double previous = previousEstimate2[ch];
        for (int i = 0; i < n; ++i)
        {
            const double q = estimates[ch][i];
            // level[i] gathers the maximum over both channels, channel by channel, each with its
            // own previous estimate.
            const double a = maxOfThree (level[i], std::abs (aligned[ch][i]), previous);
            level[i] = a < q ? q : a;
            previous = q;
        }
        previousEstimate2[ch] = previous;
    }
    for (int i = 0; i < n; ++i)
        ratios[0][i] = static_cast<float> (level[i] / (stage2Margin * ceilings[i]));
    reductionsOver (ratios[0], logs[0], reductions[0], n);
}

void Limiter::run (float* left, float* right, float* deltaLeft, float* deltaRight, int numSamples)
{
    if (! prepared)
        return;

    updateTiming();
    gainTarget = std::pow (10.0, settings.gainDb / 20.0);
    ceilingTarget = std::pow (10.0, settings.ceilingDb / 20.0);
    const double link = std::clamp (settings.linkPercent / 100.0, 0.0, 1.0);
    // Histories advance every 10 ms of samples, 480 at 48 kHz, and never less than every sample.
    const int interval = std::max ((int) (0.01 * sampleRate), 1);

    // Both stage-1 computers were left in step at the end of the last block.
    if (link != 1.0)
        stage1Shared = false;
    else if (! stage1Shared)
        stage1Shared = stage1[0].sameStateAs (stage1[1]);
    float* channels[2] = { left, right };
    float* removed[2] = { deltaLeft, deltaRight };

    // A block at a time per stage: nothing feeds back into either detector,
    // so each runs over the block on its own, the level and reduction
    // arithmetic runs in vectors, and only the gain computers' envelopes and
    // ramps step sample by sample.
    for (int start = 0; start < numSamples; start += blockLength)
    {
        const int n = std::min (blockLength, numSamples - start);

        for (int i = 0; i < n; ++i)
        {
            // A one-pole glide toward the target, stepped once per sample.
            gain = (gain - gainTarget) * smoothing + gainTarget;
            ceiling = (ceiling - ceilingTarget) * smoothing + ceilingTarget;
            gains[i] = gain;
            ceilings[i] = ceiling;
            for (int ch = 0; ch < 2; ++ch)
                gained[ch][i] = static_cast<float> (channels[ch][start + i] * gain);
        }
        if (givenLevels[0] != nullptr)
        {
            // The gained sample T / 2 before, as the detector hands it back.
            for (int ch = 0; ch < 2; ++ch)
            {
                float* recent = recentGained[ch];
                for (int i = 0; i < n; ++i)
                    aligned[ch][i] = i < stage1Alignment ? recent[i] : gained[ch][i - stage1Alignment];
                if (n >= stage1Alignment)
                    std::copy_n (gained[ch] + n - stage1Alignment, stage1Alignment, recent);
                else
                {
                    // With a short block, for example n = 3, recent[3..7] move down to [0..4] and
                    // the new three samples fill [5..7].
                    std::copy (recent + n, recent + stage1Alignment, recent);
                    std::copy_n (gained[ch], n, recent + stage1Alignment - n);
                }
            }
        }
        else
        {
            for (int ch = 0; ch < 2; ++ch)
                detector1[ch].process (gained[ch], n, estimates[ch], aligned[ch]);
        }
        stage1Levels (n);
        // Advanced after stage1Levels, which reads the given levels at the old position.
        streamPosition += n;

        if (stage1Shared)
        {
            stage1[0].process (reductions[0], stage1Gains[0], slowEnvelopes[0], n);
            std::copy_n (stage1Gains[0], n, stage1Gains[1]);
            std::copy_n (slowEnvelopes[0], n, slowEnvelopes[1]);
        }
        else
        {
            for (int ch = 0; ch < 2; ++ch)
                stage1[ch].process (reductions[ch], stage1Gains[ch], slowEnvelopes[ch], n);
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            delay1[ch].process (aligned[ch], delayed[ch], n);
            for (int i = 0; i < n; ++i)
                stage1Out[ch][i] = delayed[ch][i] * stage1Gains[ch][i];
        }
        for (int i = 0; i < n; ++i)
            stage1Gain[i] = std::min (stage1Gains[0][i], stage1Gains[1][i]);

        // Stage 2 overwrites estimates and aligned; stage 1 has finished with them by now.
        for (int ch = 0; ch < 2; ++ch)
            detector2[ch].process (stage1Out[ch], n, estimates[ch], aligned[ch]);
        stage2Levels (n);
        stage2.process (reductions[0], stage2Gains, nullptr, n);

        // The limited output, clipped at the ceiling; the dry path beside it.
        for (int ch = 0; ch < 2; ++ch)
        {
            delay2[ch].process (aligned[ch], delayed[ch], n);
            float* y = stage1Out[ch]; // free again: holds the limited samples from here on
            for (int i = 0; i < n; ++i)
            {
                const float c = static_cast<float> (ceilings[i]);
                y[i] = std::clamp (delayed[ch][i] * stage2Gains[i], -c, c);
            }
            float* dry = aligned[ch];
            // aligned has been consumed by delay2, so it now receives the dry signal.
            dryDelay[ch].process (gained[ch], dry, n);
            float* out = channels[ch] + start;
            for (int i = 0; i < n; ++i)
                out[i] = deltaOutput ? dry[i] - y[i] : y[i];
            if (removed[ch] != nullptr)
                for (int i = 0; i < n; ++i)
                    removed[ch][start + i] = dry[i] - y[i];
        }

        // Statistics and the 10 ms histories.
        for (int i = 0; i < n; ++i)
        {
            totals[i] = (double) stage1Gain[i] * stage2Gains[i];
            ratios[0][i] = static_cast<float> (std::max (totals[i], 1e-12));
        }
        logBlock (ratios[0], logs[0], n);
        for (int i = 0; i < n; ++i)
        {
            // Reduction is positive dB of the combined gain: a total of 0.5 gives about 6.02 dB,
            // and a total of 1 or more gives 0.
            const double reduction = totals[i] >= 1.0 ? 0.0 : -(decibelsPerNeper * logs[0][i]);
            reductionSum += reduction;
            reductionMax = std::max (reductionMax, reduction);
            ++sampleCount;

            const float* y[2] = { stage1Out[0], stage1Out[1] };
            intervalReduction = std::max (intervalReduction, reduction);
            intervalInputPeak = std::max ({ intervalInputPeak, std::abs (gained[0][i]), std::abs (gained[1][i]) });
            intervalOutputPeak = std::max ({ intervalOutputPeak, std::abs (y[0][i]), std::abs (y[1][i]) });
            if (++intervalCounter >= interval)
            {
                const double slow = std::max (slowEnvelopes[0][i], slowEnvelopes[1][i]);
                reductionHistory.push ((float) intervalReduction);
                inputPeakHistory.push ((float) toDecibels (intervalInputPeak));
                outputPeakHistory.push ((float) toDecibels (intervalOutputPeak));
                lastReductionDb.store ((float) intervalReduction, std::memory_order_relaxed);
                // The slow envelope scaled by the adaptive factor is published for the editor as
                // the release target.
                releaseTargetDb.store ((float) (slow * stage1[0].adaptiveFactor), std::memory_order_relaxed);
                intervalCounter = 0;
                intervalReduction = 0.0;
                intervalInputPeak = intervalOutputPeak = 0.0f;
            }
        }
    }

    // The right computer takes the left one's state so that it is equal if sharing ends.
    if (stage1Shared)
        stage1[1].copyStateFrom (stage1[0]);

    meter.store (0.0f - lastReductionDb.load (std::memory_order_relaxed), std::memory_order_relaxed);
    resetIfNotFinite (left, right, numSamples);
}

} // namespace qh::dsp
