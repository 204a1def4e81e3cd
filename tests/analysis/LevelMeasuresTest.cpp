#include "AnalysisCapture.h"
#include "dsp/LoudnessMeter.h"
#include "listen/AnalyseTrack.h"
#include "listen/LevelMeasures.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace qh;

namespace
{
using qh::test::capture;

int binOf (float lufs)
{
    return static_cast<int> (std::floor ((lufs + 80.0f) * 10.0f));
}
} // namespace

TEST (LevelMeasures, Percentile)
{
    EXPECT_FLOAT_EQ (percentile ({ 4, 1, 3, 2 }, 50), 2.5f);
    EXPECT_FLOAT_EQ (percentile ({ 4, 1, 3, 2 }, 100), 4.0f);
    EXPECT_FLOAT_EQ (percentile ({ 4, 1, 3, 2 }, -10), 1.0f);
    EXPECT_FLOAT_EQ (percentile ({ 4, 1, 3, 2 }, 250), 4.0f);
    EXPECT_FLOAT_EQ (percentile ({ 1, 2, 3, 4 }, 90), 3.7f);
    EXPECT_FLOAT_EQ (percentile ({ 7 }, 30), 7.0f);
    EXPECT_EQ (percentile ({}, 50), -100.0f);
}

TEST (LevelMeasures, PercentileTableTakesNearestEntries)
{
    // Three entries: position i / 20 * 2, halves away from zero (i = 5 -> 1).
    const auto t = percentileTable21 ({ 30, 10, 20 });
    EXPECT_EQ (t.db[0], 10.0f);
    EXPECT_EQ (t.db[4], 10.0f);
    EXPECT_EQ (t.db[5], 20.0f);
    EXPECT_EQ (t.db[15], 30.0f);
    EXPECT_EQ (t.db[20], 30.0f);

    std::vector<float> ramp;
    for (int i = 100; i >= 0; --i)
        ramp.push_back (static_cast<float> (i));
    const auto r = percentileTable21 (ramp);
    for (int i = 0; i <= 20; ++i)
        EXPECT_EQ (r.db[i], 5.0f * i);

    const auto empty = percentileTable21 ({});
    for (float v : empty.db)
        EXPECT_EQ (v, -100.0f);
}

// The range is read from the counters alone, so fill them by hand.
TEST (LevelMeasures, LoudnessRangeFromHistogram)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<float, int>> readings; // LUFS, count
        float expected;
    };
    const Case cases[] = {
        { "nothing counted", {}, 0.0f },
        { "nine readings", { { -20.0f, 5 }, { -10.0f, 4 } }, 0.0f },
        { "steady tone: one bin", { { -14.0f, 200 } }, 0.0f },
        // p10 is the first bin, p95 the second: -19.95 .. -9.95.
        { "two clusters", { { -20.0f, 50 }, { -10.0f, 50 } }, 10.0f },
        // Readings below the relative gate (mean - 20 LU) do not count.
        { "quiet tail gated", { { -20.0f, 50 }, { -10.0f, 50 }, { -45.0f, 400 } }, 10.0f },
        // Only nine readings above the relative gate: no range.
        { "nine above the gate", { { -10.0f, 9 }, { -69.0f, 100 } }, 0.0f },
        // p10 of 100 readings (target 10) falls in the lowest cluster.
        { "three clusters", { { -30.0f, 10 }, { -20.0f, 80 }, { -12.0f, 10 } }, 18.0f },
    };
    for (const auto& c : cases)
    {
        auto meter = std::make_unique<dsp::LoudnessMeter>();
        for (const auto& [lufs, count] : c.readings)
            meter->shortTermHistogram[binOf (lufs)].store (count);
        EXPECT_NEAR (loudnessRangeFromHistogram (*meter), c.expected, 1e-4f) << c.what;
    }

    // With nothing in range of the 95 % target the top bin answers: a single
    // reading in the top bin plus the rest lower still ends at that bin.
    auto meter = std::make_unique<dsp::LoudnessMeter>();
    meter->shortTermHistogram[899].store (20);
    meter->shortTermHistogram[binOf (-5.0f)].store (20);
    EXPECT_NEAR (loudnessRangeFromHistogram (*meter), 9.950002f - (-4.95f), 1e-4f);
}

TEST (LevelMeasures, CrestOfSteadySinesInTheirPart)
{
    const double fs = 48000.0;
    const int n = 2 * 48000;
    const auto low = qh::test::sine (60.0, fs, n, 0.3);
    const auto high = qh::test::sine (1000.0, fs, n, 0.8);
    const std::vector<float> silent (static_cast<size_t> (n), 0.0f);

    float lowCrest = -1, highCrest = -1;
    measureLowHighCrest (low.data(), low.data(), n, fs, lowCrest, highCrest);
    EXPECT_NEAR (lowCrest, 0.0f, 0.1f);

    measureLowHighCrest (high.data(), high.data(), n, fs, lowCrest, highCrest);
    EXPECT_NEAR (highCrest, 0.0f, 0.1f);

    // One channel only: the peak meets half the energy, 3 dB.
    measureLowHighCrest (high.data(), silent.data(), n, fs, lowCrest, highCrest);
    EXPECT_NEAR (highCrest, 3.01f, 0.1f);

    // Silence leaves no block: both 0.
    measureLowHighCrest (silent.data(), silent.data(), n, fs, lowCrest, highCrest);
    EXPECT_EQ (lowCrest, 0.0f);
    EXPECT_EQ (highCrest, 0.0f);

    // Quiet blocks (below 0.001 of the loudest energy) do not count.
    EXPECT_EQ (medianCrestOfLoudBlocks ({ 3, 20, 4 }, { 1.0f, 0.0005f, 1.0f }), 3.5f);
    EXPECT_EQ (medianCrestOfLoudBlocks ({}, {}), 0.0f);
}

TEST (LevelMeasures, ShortLevelPercentilesOfFullScaleSines)
{
    const double fs = 48000.0;
    const int n = 3 * 48000;
    // The 2 ms envelope ripples with the sine, and its peaks are held.
    const std::pair<double, float> cases[] = { { 1000.0, 0.17f }, { 100.0, 1.37f } };
    for (const auto& [hz, db] : cases)
    {
        const auto s = qh::test::sine (hz, fs, n);
        const auto p = shortLevelPercentiles (s.data(), s.data(), n, fs, 0.0f);
        for (int i = 1; i <= 20; ++i)
            EXPECT_NEAR (p.db[i], db, 0.02f) << hz << " entry " << i;
    }

    // A 40 Hz sine after the 100 Hz high-pass reads the filter's loss at 40 Hz.
    const auto s = qh::test::sine (40.0, fs, n, 0.5);
    const auto full = shortLevelPercentiles (s.data(), s.data(), n, fs, 0.0f);
    const auto hp = shortLevelPercentiles (s.data(), s.data(), n, fs, 100.0f);
    const double lossDb = 10.0 * std::log10 (std::pow (40.0 / 100.0, 4)); // second-order slope far below the corner
    EXPECT_NEAR (hp.db[10] - full.db[10], lossDb, 1.0);
}

TEST (LevelMeasures, PercentileEndsAreQuietestAndLoudestBlocks)
{
    const double fs = 48000.0;
    const int n = 4 * 48000;
    auto s = qh::test::sine (1000.0, fs, n, 0.01); // -40 dB
    for (int i = n / 2; i < n; ++i)
        s[(size_t) i] *= 50.0f; // -6 dB
    const auto p = shortLevelPercentiles (s.data(), s.data(), n, fs, 0.0f);
    EXPECT_NEAR (p.db[0], -40.0f + 0.17f, 0.1f);
    EXPECT_NEAR (p.db[20], 20.0f * std::log10 (0.5f) + 0.17f, 0.1f);
    EXPECT_NEAR (p.db[5], p.db[0], 0.05f);
    EXPECT_NEAR (p.db[15], p.db[20], 0.05f);
}

TEST (AnalyseTrack, ShorterThanThreeSecondsIsNotMeasured)
{
    const double fs = 48000.0;
    const auto noise = qh::test::whiteNoise (144000, 0.3, 5);
    std::vector<float> shortNoise (noise.begin(), noise.begin() + 139200);

    const auto a = analyseTrack (capture (shortNoise, shortNoise, fs), true);
    EXPECT_EQ (a.measured, 0);
    EXPECT_EQ (a.forReference, 1);
    EXPECT_FLOAT_EQ (a.secondsHeard, 2.9f);
    EXPECT_EQ (a.sampleRate, 48000.0);
    EXPECT_EQ (a.tempoBpm, 120.0f);
    // Every measure (offset 24 on) keeps its default.
    const TrackAnalysis defaults;
    EXPECT_EQ (std::memcmp (reinterpret_cast<const char*> (&a) + 24, reinterpret_cast<const char*> (&defaults) + 24, 1120 - 24), 0);

    const auto b = analyseTrack (capture (noise, noise, fs), false);
    EXPECT_EQ (b.measured, 1);
    EXPECT_EQ (b.forReference, 0);
    EXPECT_FLOAT_EQ (b.secondsHeard, 3.0f);
    EXPECT_TRUE (isValidAnalysis (b));
}

TEST (AnalyseTrack, DigitalSilenceGivesTheFloors)
{
    const std::vector<float> silence (4 * 44100, 0.0f);
    const auto a = analyseTrack (capture (silence, silence, 44100.0), false);
    EXPECT_EQ (a.measured, 1);
    EXPECT_EQ (a.integratedLufs, -100.0f);
    EXPECT_EQ (a.maxMomentaryLufs, -100.0f);
    EXPECT_EQ (a.loudnessRangeLu, 0.0f);
    EXPECT_FLOAT_EQ (a.truePeakDbtp, -240.0f);
    EXPECT_FLOAT_EQ (a.samplePeakDb, -240.0f);
    EXPECT_FLOAT_EQ (a.plrDb, -140.0f);
    EXPECT_EQ (a.crestLowDb, 0.0f);
    EXPECT_EQ (a.crestHighDb, 0.0f);
    EXPECT_EQ (a.resonanceCount, 0);
    for (int i = 0; i < 21; ++i)
    {
        EXPECT_FLOAT_EQ (a.levelPercentilesDb[i], -240.0f);
        EXPECT_FLOAT_EQ (a.levelPercentilesHpDb[i], -240.0f);
    }
    for (int b = 0; b < 31; ++b)
    {
        EXPECT_FLOAT_EQ (a.bandLevelDb[b], -240.0f);
        EXPECT_EQ (a.bandCorrelation[b], 1.0f);
        EXPECT_FLOAT_EQ (a.bandP90Db[b], -240.0f);
    }
    EXPECT_TRUE (isValidAnalysis (a));
}
