#include "LimiterTestSignals.h"
#include "support/AllocationCounter.h"
#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace qh::test;
using qh::dsp::Limiter;
using qh::dsp::LimiterSettings;

namespace
{
Stereo hotProgramme (double fs, int n)
{
    return { fadedIn (drumLoop (fs, n, 21, 1.0f), 480), fadedIn (bandLimitedNoise (fs, n, 22, 0.9f), 480) };
}

LimiterSettings driven (float gainDb)
{
    LimiterSettings s;
    s.gainDb = gainDb;
    return s;
}
} // namespace

TEST (LimiterDelta, SilentWhenNothingIsReducedAndTheDifferenceOtherwise)
{
    const double fs = 48000.0;
    const int n = 24000;
    // Programme peaking 3 dB under the ceiling: the dry and limited paths cancel exactly.
    Limiter quiet;
    quiet.prepare (fs, 512);
    quiet.deltaOutput = true;
    auto q = runLimiter (quiet, { bandLimitedNoise (fs, n, 31, 0.63f), sine (440.0, fs, n, 0.6) });
    EXPECT_EQ (peakOf (q), 0.0f);
    EXPECT_EQ (quiet.reductionMax, 0.0);

    // Driven: DELTA is the delayed gained input minus what the limiter outputs.
    const auto input = hotProgramme (fs, n);
    Limiter normal, delta;
    normal.settings = delta.settings = driven (12.0f);
    normal.prepare (fs, 512);
    delta.prepare (fs, 512);
    delta.deltaOutput = true;
    const auto limited = runLimiter (normal, input);
    const auto removed = runLimiter (delta, input);
    const float g = static_cast<float> (std::pow (10.0, 12.0 / 20.0));
    const int latency = normal.getLatencySamples();
    for (int i = latency; i < n; ++i)
    {
        const auto k = static_cast<size_t> (i), d = static_cast<size_t> (i - latency);
        ASSERT_NEAR (removed.left[k] + limited.left[k], input.left[d] * g, 1e-5f) << i;
        ASSERT_NEAR (removed.right[k] + limited.right[k], input.right[d] * g, 1e-5f) << i;
    }
    EXPECT_GT (peakOf (removed), 0.5f);
}

TEST (LimiterRealtime, ProcessNeitherAllocatesNorDependsOnTheBlockSize)
{
    const double fs = 44100.0;
    const int n = 20000;
    const auto input = hotProgramme (fs, n);

    Limiter limiter;
    limiter.settings = driven (15.0f);
    limiter.prepare (fs, 512);
    limiter.prepare (fs, 512); // twice is the same as once
    Stereo out = input;
    {
        AllocationScope scope;
        for (int start = 0; start < n; start += 512)
        {
            const int count = std::min (512, n - start);
            limiter.process (out.left.data() + start, out.right.data() + start, count);
        }
        EXPECT_EQ (scope.allocations(), 0);
    }

    for (int block : { 1, 37, 300 })
    {
        const auto other = runLimiter (driven (15.0f), fs, input, block);
        EXPECT_EQ (other.left, out.left) << block;
        EXPECT_EQ (other.right, out.right) << block;
    }

    // Knob moves (new window, new release) inside the counted scope as well.
    AllocationScope scope;
    for (int b = 0; b < 20; ++b)
    {
        limiter.settings.lookaheadMs = 0.5f + 0.25f * static_cast<float> (b);
        limiter.settings.releaseMs = 5.0f + 50.0f * static_cast<float> (b);
        limiter.settings.adaptivePercent = 5.0f * static_cast<float> (b);
        limiter.process (out.left.data(), out.right.data(), 512);
    }
    limiter.reset();
    EXPECT_EQ (scope.allocations(), 0);
}

TEST (LimiterSettingsRange, OutOfRangeReleaseAndAdaptiveAreClamped)
{
    const double fs = 48000.0;
    const auto input = hotProgramme (fs, 24000);
    auto with = [&] (float releaseMs, float adaptive) {
        auto s = driven (12.0f);
        s.releaseMs = releaseMs;
        s.adaptivePercent = adaptive;
        return runLimiter (s, fs, input).left;
    };
    EXPECT_EQ (with (0.0f, 70.0f), with (1.0f, 70.0f));
    EXPECT_NE (with (5.0f, 70.0f), with (1.0f, 70.0f));
    EXPECT_EQ (with (120.0f, 150.0f), with (120.0f, 100.0f));
    EXPECT_EQ (with (120.0f, -20.0f), with (120.0f, 0.0f));
    EXPECT_NE (with (120.0f, 50.0f), with (120.0f, 0.0f));
}

TEST (LimiterWindow, LookaheadSetsTheRampNotTheDelay)
{
    const struct { double rate; float lookMs; int window; int extra; } cases[] = {
        { 48000.0, 2.0f, 49, 144 },  // 96-sample ramp in a 240-sample frame
        { 48000.0, 0.01f, 2, 238 },  // rounds to 2 samples or fewer
        { 48000.0, 5.0f, 121, 0 },
        { 48000.0, 20.0f, 121, 0 },  // no more than the frame holds
        { 44100.0, 0.5f, 12, 198 },
    };
    for (const auto& c : cases)
    {
        Limiter limiter;
        limiter.settings.lookaheadMs = c.lookMs;
        limiter.prepare (c.rate, 512);
        EXPECT_EQ (limiter.getStage1Window(), c.window) << c.lookMs;
        EXPECT_EQ (limiter.stage1Computer (0).getExtraDelay(), c.extra) << c.lookMs;
        EXPECT_EQ (limiter.stage1Computer (1).getExtraDelay(), c.extra) << c.lookMs;
    }
}

TEST (LimiterLink, FullLinkSharesTheReductionNoLinkLeavesTheQuietChannel)
{
    const double fs = 48000.0;
    const int n = 24000;
    const Stereo input { sine (100.0, fs, n, 0.9), sine (150.0, fs, n, 0.1) };
    auto reductionOf = [&] (const std::vector<float>& out, const std::vector<float>& in, float gainDb, int latency) {
        // Output against the gained, delayed input over the second half.
        double o = 0.0, i = 0.0;
        for (int k = n / 2; k < n; ++k)
        {
            o = std::max (o, (double) std::abs (out[static_cast<size_t> (k)]));
            i = std::max (i, (double) std::abs (in[static_cast<size_t> (k - latency)]));
        }
        return -20.0 * std::log10 (o / (i * std::pow (10.0, gainDb / 20.0)));
    };
    for (float link : { 100.0f, 0.0f })
    {
        auto s = driven (10.0f);
        s.linkPercent = link;
        s.releaseMs = 1000.0f;
        const auto out = runLimiter (s, fs, input);
        const double left = reductionOf (out.left, input.left, 10.0f, 294);
        const double right = reductionOf (out.right, input.right, 10.0f, 294);
        EXPECT_GT (left, 9.0) << link;
        if (link > 50.0f)
            EXPECT_NEAR (right, left, 0.2);
        else
            EXPECT_LT (right, 0.2); // only the linked stage 2 trims it
    }
}

TEST (LimiterLink, UnlinkingReleasesTheQuietChannelFromWhereTheLinkLeftIt)
{
    // Linked for half a second, then unlinked in mid-stream: the quiet channel's
    // own computer must carry the linked reduction on and release from there,
    // not start afresh at unity gain.
    const double fs = 48000.0;
    const int n = 48000, blocks = n / 512, switchBlock = blocks / 2;
    const Stereo input { sine (100.0, fs, n, 0.9), sine (150.0, fs, n, 0.1) };
    Limiter limiter;
    limiter.settings = driven (12.0f);
    limiter.settings.releaseMs = 1000.0f;
    limiter.prepare (fs, 512);
    Stereo out = input;
    for (int b = 0; b < blocks; ++b)
    {
        limiter.settings.linkPercent = b < switchBlock ? 100.0f : 0.0f;
        limiter.process (out.left.data() + b * 512, out.right.data() + b * 512, 512);
    }
    auto peakOver = [&] (int from, int to) {
        float p = 0.0f;
        for (int k = from; k < to; ++k)
            p = std::max (p, std::abs (out.right[static_cast<size_t> (k)]));
        return p;
    };
    // The stage-1 gain meets the output a stage-2 latency after the switch.
    const int change = switchBlock * 512;
    const float before = peakOver (change - 1000, change);
    const float after = peakOver (change + 300, change + 1300);
    EXPECT_LT (before, 0.1f * 4.0f * 0.3f); // reduced by more than 10 dB while linked
    EXPECT_GT (after, before);              // releasing...
    EXPECT_LT (after, 1.5f * before);       // ...smoothly, from the linked reduction
}

TEST (LimiterStatistics, ReductionPeaksAndHistoriesFollowTheProgramme)
{
    const double fs = 48000.0;
    Limiter limiter;
    limiter.settings = driven (6.0f);
    limiter.settings.ceilingDb = -1.0f;
    limiter.prepare (fs, 512);
    EXPECT_EQ (limiter.inputPeakHistory.get (0), -60.0f);

    // A steady low tone 6 dB over the ceiling for one second.
    const double amplitude = std::pow (10.0, -1.0 / 20.0);
    runLimiter (limiter, { sine (60.0, fs, 48000, amplitude), sine (60.0, fs, 48000, amplitude) });
    const double over = 6.0 - 20.0 * std::log10 (0.9977); // stage 2 aims just under the ceiling
    EXPECT_NEAR (limiter.reductionMax, over, 0.05);
    const double average = limiter.reductionSum / static_cast<double> (limiter.sampleCount);
    EXPECT_EQ (limiter.sampleCount, 48000);
    EXPECT_GT (average, 4.0);
    EXPECT_LE (average, limiter.reductionMax);
    EXPECT_NEAR (limiter.lastReductionDb.load(), over, 0.1);
    EXPECT_EQ (limiter.meter.load(), -limiter.lastReductionDb.load());
    EXPECT_GT (limiter.releaseTargetDb.load(), 0.5f * 0.7f * 6.0f);
    EXPECT_EQ (limiter.reductionHistory.writeIndex.load(), 100); // one entry per 10 ms
    EXPECT_NEAR (limiter.inputPeakHistory.newest(), 5.0f, 0.01f);
    EXPECT_NEAR (limiter.outputPeakHistory.newest(), -1.0 + 20.0 * std::log10 (0.9977), 0.01);
    EXPECT_NEAR (limiter.reductionHistory.newest(), over, 0.1f);

    limiter.reset();
    EXPECT_EQ (limiter.sampleCount, 0);
    EXPECT_EQ (limiter.reductionSum, 0.0);
    EXPECT_EQ (limiter.reductionMax, 0.0);
    EXPECT_EQ (limiter.lastReductionDb.load(), 0.0f);
    EXPECT_EQ (limiter.releaseTargetDb.load(), 0.0f);
    EXPECT_EQ (limiter.reductionHistory.newest(), 0.0f);
    EXPECT_EQ (limiter.outputPeakHistory.newest(), -60.0f);

    // Silence: no reduction, and -240 dB in the peak histories.
    runLimiter (limiter, { std::vector<float> (4800, 0.0f), std::vector<float> (4800, 0.0f) });
    EXPECT_EQ (limiter.reductionMax, 0.0);
    EXPECT_EQ (limiter.lastReductionDb.load(), 0.0f);
    EXPECT_EQ (limiter.meter.load(), 0.0f);
    EXPECT_NEAR (limiter.inputPeakHistory.newest(), -240.0f, 1e-3f);
    EXPECT_NEAR (limiter.outputPeakHistory.newest(), -240.0f, 1e-3f);
}

// An infinity drives the gain computers' envelopes to infinity and then to
// NaN, which would mute the limiter for good. It starts afresh instead: the
// output is finite again once the bad sample has left its delay, and the
// limiter goes on holding its ceiling at the normal level.
TEST (LimiterBadInput, NonFiniteSampleCostsAtMostTheBlocksItReaches)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (float bad : { nan, inf, -inf })
        for (int position : { 5000, 5119 })
        {
            SCOPED_TRACE (testing::Message() << bad << " at " << position);
            Limiter probe;
            probe.prepare (48000.0, 512);
            const int latencyBlocks = (probe.getLatencySamples() + 511) / 512;
            const auto run = runWithBadSample ([] {
                auto limiter = std::make_unique<Limiter>();
                limiter->settings = driven (12.0f);
                limiter->prepare (48000.0, 512);
                return limiter;
            },
                                               bad, position);
            ASSERT_GE (run.firstFiniteBlock, 0) << "never finite again";
            EXPECT_LE (run.firstFiniteBlock, run.badBlock + 1 + latencyBlocks);
            EXPECT_NEAR (run.tailDb, run.cleanTailDb, 0.1);
        }
}
