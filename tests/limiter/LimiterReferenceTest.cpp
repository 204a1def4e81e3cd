/*
 * Checks the block-and-vector Limiter against the per-sample ReferenceLimiter, and checks a
 * Limiter fed shared stage-1 levels against one that detects its own. Each test pads a generated
 * programme with the limiter's latency in zeros, so the delayed output covers every input sample.
 * It then runs both processors in 512-sample blocks, the reference through referenceRun and the
 * limiter through the harness's runLimiter. Outputs are compared by their largest sample
 * difference, and further checks cover the reduction statistics, level histories and measured
 * loudness.
 */
#include "LimiterHarness.h"
#include "ReferenceLimiter.h"
#include "support/LoudnessReference.h"
#include "support/Programme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace qh::test;
using qh::dsp::Limiter;
using qh::dsp::LimiterSettings;

namespace
{
Stereo stereoOf (const StereoProgramme& p) { return { p.left, p.right }; }

// Programme followed by the limiter's latency in zeros.
Stereo padded (Stereo s, int latency)
{
    // Appends latency zeros after the programme, so its last samples still leave the delay line.
    // For example, 4 s at 48 kHz is 192000 samples; with a latency of L, 192000 + L samples go in.
    s.left.resize (s.left.size() + static_cast<size_t> (latency), 0.0f);
    s.right.resize (s.right.size() + static_cast<size_t> (latency), 0.0f);
    return s;
}

Stereo referenceRun (Stereo audio, ReferenceLimiter& reference)
{
    // The reference works in place on the by-value copy, in blocks of at most 512, and the last
    // block takes the remainder. A length of 1000 gives blocks of 512 and 488.
    for (size_t start = 0; start < audio.left.size(); start += 512)
    {
        const int n = static_cast<int> (std::min<size_t> (512, audio.left.size() - start));
        reference.process (audio.left.data() + start, audio.right.data() + start, n);
    }
    return audio;
}

// Gives the largest absolute sample difference over both channels, or 0 for empty input; b must be
// at least as long as a.
float largestDifference (const Stereo& a, const Stereo& b)
{
    float d = 0.0f;
    for (size_t i = 0; i < a.left.size(); ++i)
        d = std::max ({ d, std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i]) });
    return d;
}

struct Case
{
    const char* name;
    double rate;
    LimiterSettings settings;
};

// Aggregate initialisation binds the arguments to LimiterSettings' members in declaration order,
// so every call below must keep this order.
LimiterSettings with (float gainDb, float ceilingDb, float releaseMs, float adaptive, float lookMs, float link)
{
    return { gainDb, ceilingDb, releaseMs, adaptive, lookMs, link };
}
} // namespace

// The limiter works in blocks, in vectors, with its own logarithms: on
// programme it must give what the plain per-sample reading gives, to float
// rounding, in its output, its statistics and its histories.
TEST (LimiterAgainstReference, ProgrammeOutputStatisticsAndHistoriesAgree)
{
    // The cases vary sample rate, drive, ceiling, release, link, adaptive share and look-ahead.
    // The last case has negative gain, so nothing should be limited.
    const Case cases[] = {
        { "48k, +12, defaults", 48000.0, with (12.0f, -1.0f, 120.0f, 70.0f, 2.0f, 100.0f) },
        { "44k1, +18 at -0.1, unlinked, fast", 44100.0, with (18.0f, -0.1f, 5.0f, 70.0f, 2.0f, 0.0f) },
        { "96k, +9, half linked, 1 ms, no adaptive", 96000.0, with (9.0f, -1.0f, 60.0f, 0.0f, 1.0f, 50.0f) },
        { "48k, +6 at -3, slow, adaptive, 5 ms", 48000.0, with (6.0f, -3.0f, 400.0f, 100.0f, 5.0f, 80.0f) },
        { "48k, -6, nothing to do", 48000.0, with (-6.0f, -1.0f, 120.0f, 70.0f, 2.0f, 100.0f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Limiter limiter;
        limiter.settings = c.settings;
        limiter.prepare (c.rate, 512);
        ReferenceLimiter reference (c.settings, c.rate);
        // Outputs are compared sample by sample on one padded input, so the two latencies must
        // match first.
        ASSERT_EQ (reference.latency, limiter.getLatencySamples());

        const auto input = padded (stereoOf (movingProgramme (c.rate, 4.0)), limiter.getLatencySamples());
        const auto ours = runLimiter (limiter, input);
        const auto theirs = referenceRun (input, reference);

        EXPECT_LT (largestDifference (ours, theirs), 1e-6f);
        EXPECT_EQ (limiter.sampleCount, reference.sampleCount);
        // The absolute 1e-9 keeps the tolerance above zero when the reference sum is 0, as in the
        // -6 dB case.
        EXPECT_NEAR (limiter.reductionSum, reference.reductionSum, 1e-6 * reference.reductionSum + 1e-9);
        EXPECT_NEAR (limiter.reductionMax, reference.reductionMax, 1e-5);
        // Requires real limiting whenever gain is positive, so that agreement is not met
        // trivially; with negative gain the maximum must be exactly zero.
        if (c.settings.gainDb > 0.0f)
            EXPECT_GT (limiter.reductionMax, 3.0) << "the case limits";
        else
            EXPECT_EQ (limiter.reductionMax, 0.0);

        // Compares only the entries both sides hold. Age 0 is the newest, and the reference stores
        // oldest first, so with 100 entries age 0 reads k = 99.
        const int entries = std::min (qh::dsp::LevelHistory::size, static_cast<int> (reference.reductionHistory.size()));
        for (int age = 0; age < entries; ++age)
        {
            const auto k = reference.reductionHistory.size() - 1 - static_cast<size_t> (age);
            ASSERT_NEAR (limiter.reductionHistory.newest (age), reference.reductionHistory[k], 1e-4f) << age;
            ASSERT_NEAR (limiter.inputPeakHistory.newest (age), reference.inputPeakHistory[k], 1e-4f) << age;
            ASSERT_NEAR (limiter.outputPeakHistory.newest (age), reference.outputPeakHistory[k], 1e-4f) << age;
        }
    }
}

// A 20 s render driven hard: loudness and true peak by an independent meter
// agree with the reference's to 0.01 LU and 0.01 dB.
TEST (LimiterAgainstReference, TwentySecondRenderMeasuresTheSame)
{
    const double fs = 48000.0;
    const auto settings = with (14.0f, -1.0f, 120.0f, 70.0f, 2.0f, 100.0f);
    Limiter limiter;
    limiter.settings = settings;
    limiter.prepare (fs, 512);
    ReferenceLimiter reference (settings, fs);
    const auto input = padded (stereoOf (movingProgramme (fs, 20.0)), limiter.getLatencySamples());
    const auto ours = runLimiter (limiter, input);
    const auto theirs = referenceRun (input, reference);

    EXPECT_LT (largestDifference (ours, theirs), 1e-6f);
    // Loudness and true peak come from an independent EBU meter, not from either limiter.
    const double lufs = ebuIntegratedLufs (ours.left, ours.right, fs);
    EXPECT_NEAR (lufs, ebuIntegratedLufs (theirs.left, theirs.right, fs), 0.01);
    EXPECT_NEAR (ebuTruePeakDbtp (ours.left, ours.right, fs), ebuTruePeakDbtp (theirs.left, theirs.right, fs), 0.01);
    // Integrated loudness above -12 LUFS shows that the +14 dB drive really pushed the programme
    // into the ceiling.
    EXPECT_GT (lufs, -12.0) << "driven into the ceiling";
}

// Renders of one input at several gains share one pass over the ungained
// input for their stage-1 levels: the result stays the detectors' own to
// float rounding at every gain, per channel and linked, and the levels
// cover the flush.
TEST (LimiterStage1Levels, MeasuredOnceServeEveryGain)
{
    const double fs = 48000.0;
    Limiter probe;
    probe.prepare (fs, 512);
    const int latency = probe.getLatencySamples();
    const auto programme = movingProgramme (fs, 3.0, -2.0);
    // The levels are sized to count + latency, so they also cover the zero flush appended by
    // padded.
    const int count = programme.size(), total = count + latency;
    std::vector<float> levelsLeft (static_cast<size_t> (total)), levelsRight (levelsLeft.size()), linked (levelsLeft.size());
    // With the flag false, the levels are measured per channel into two arrays.
    Limiter::measureStage1Levels (programme.left.data(), programme.right.data(), count, total, false,
                                  levelsLeft.data(), levelsRight.data());
    // With the flag true, a single linked array is written and the right-hand pointer is null.
    Limiter::measureStage1Levels (programme.left.data(), programme.right.data(), count, total, true, linked.data(), nullptr);

    for (float gainDb : { -3.0f, 0.0f, 4.5f, 11.3f, 24.0f })
        for (float link : { 100.0f, 30.0f, 0.0f })
        {
            SCOPED_TRACE (std::to_string (gainDb) + " dB, link " + std::to_string (link));
            auto settings = with (gainDb, -1.0f, 120.0f, 70.0f, 2.0f, link);
            Limiter detected, shared;
            detected.settings = shared.settings = settings;
            detected.prepare (fs, 512);
            shared.prepare (fs, 512);
            // Full link is served by the linked array, and any lesser link by the per-channel
            // arrays. A shared limiter must therefore blend partial links itself and still match
            // the one that detects its own levels.
            if (link == 100.0f)
                shared.useStage1Levels (linked.data(), nullptr, total);
            else
                shared.useStage1Levels (levelsLeft.data(), levelsRight.data(), total);
            const auto input = padded (stereoOf (programme), latency);
            const auto a = runLimiter (detected, input);
            const auto b = runLimiter (shared, input);
            EXPECT_LT (largestDifference (a, b), 1e-6f);
            EXPECT_NEAR (shared.reductionSum, detected.reductionSum, 1e-6 * detected.reductionSum + 1e-9);
            EXPECT_NEAR (shared.reductionMax, detected.reductionMax, 1e-5);
            if (gainDb > 10.0f)
            {
                EXPECT_GT (detected.reductionMax, 3.0) << "the case limits";
            }

            // A reset starts the levels from their first entry again.
            shared.reset();
            // Exact equality after reset holds only if reset rewinds the shared levels to their
            // first entry and clears every other state.
            EXPECT_EQ (largestDifference (runLimiter (shared, input), b), 0.0f);
        }
}
