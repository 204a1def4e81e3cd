#include "dsp/Multiband.h"
#include "modules_a/ModuleHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qh;
using qh::test::Stereo;

namespace
{

dsp::MultibandSettings withAllBands (float thresholdDb, float ratio)
{
    dsp::MultibandSettings s;
    for (auto& b : s.band)
    {
        b.thresholdDb = thresholdDb;
        b.ratio = ratio;
    }
    return s;
}

} // namespace

// Without compression the bands sum to the input passed through the two
// crossovers' all-passes: flat magnitude, and the same samples as an
// independently built all-pass pair.
TEST (Multiband, UncompressedBandsSumToTheCrossoverAllPasses)
{
    struct Case
    {
        double sampleRate;
        float ratio, thresholdDb, lowX, highX;
    };
    const Case cases[] {
        { 48000.0, 1.0f, -20.0f, 120.0f, 6000.0f },
        { 96000.0, 1.0f, -50.0f, 300.0f, 2500.0f },
        { 48000.0, 0.5f, -50.0f, 120.0f, 6000.0f }, // a ratio below 1 acts as 1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, ratio " << c.ratio);
        dsp::Multiband mb;
        mb.settings = withAllBands (c.thresholdDb, c.ratio);
        mb.settings.crossoverLow = c.lowX;
        mb.settings.crossoverHigh = c.highX;
        mb.prepare (c.sampleRate, 512);

        const int length = 1 << 16;
        Stereo audio { test::impulse (length, 0, 1.0f), test::whiteNoise (length, 0.9, 7) };
        const auto noise = audio.right;
        test::runBlocks (mb, audio);

        const auto db = test::fftMagnitudeDb (audio.left, 16);
        double worst = 0.0;
        for (size_t k = 1; k < db.size(); ++k)
            worst = std::max (worst, std::abs (db[k]));
        EXPECT_LT (worst, 0.01);

        test::ReferenceAllPass apLow (c.lowX, c.sampleRate), apHigh (c.highX, c.sampleRate);
        std::vector<float> expected (noise.size());
        for (size_t i = 0; i < noise.size(); ++i)
            expected[i] = static_cast<float> (apHigh (apLow (noise[i])));
        EXPECT_LT (test::maxAbsDifference (audio.right, expected), 1e-5);
        EXPECT_EQ (mb.intervalReductionDb[0].load(), 0.0f);
        EXPECT_EQ (mb.meter.load(), 0.0f);
    }
}

// A steady tone that lies well inside one band, at 3 dB below, at and 3 dB
// above a -20 dB threshold with ratio 4: the reduction measured from the
// output level, the published interval maximum, the meter and the running
// sum all agree with the soft-knee curve.
TEST (Multiband, SoftKneeReductionIsAppliedAndPublished)
{
    struct Case
    {
        int band;
        double toneHz;
        float lowX, highX;
        float attackMs, releaseMs;
        double levelOverThreshold, expectedDb;
        // The interval maximum rides on the detector's ripple at twice the
        // tone frequency; it is largest for low tones and zero times.
        double publishedTolerance;
    };
    const Case cases[] {
        { 1, 1000.0, 40.0f, 16000.0f, 20.0f, 20.0f, -3.0, 0.0, 0.01 },
        { 1, 1000.0, 40.0f, 16000.0f, 20.0f, 20.0f, 0.0, 0.5625, 0.01 },
        { 1, 1000.0, 40.0f, 16000.0f, 20.0f, 20.0f, 3.0, 2.25, 0.01 },
        { 1, 1000.0, 40.0f, 16000.0f, 0.0f, 0.0f, 3.0, 2.25, 0.06 }, // zero times follow at once
        { 2, 8000.0, 40.0f, 1000.0f, 20.0f, 20.0f, 0.0, 0.5625, 0.01 },
        { 2, 8000.0, 40.0f, 1000.0f, 20.0f, 20.0f, 3.0, 2.25, 0.01 },
        { 0, 100.0, 1000.0f, 16000.0f, 20.0f, 20.0f, 3.0, 2.25, 0.02 },
    };
    const double fs = 48000.0;
    const float threshold = -20.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "band " << c.band << ", " << c.levelOverThreshold << " dB over");
        dsp::Multiband mb;
        mb.settings = withAllBands (threshold, 4.0f);
        mb.settings.crossoverLow = c.lowX;
        mb.settings.crossoverHigh = c.highX;
        mb.settings.band[c.band].attackMs = c.attackMs;
        mb.settings.band[c.band].releaseMs = c.releaseMs;
        mb.prepare (fs, 512);

        const int length = 48000;
        const double amplitude = std::pow (10.0, (threshold + c.levelOverThreshold) / 20.0);
        const auto tone = test::sine (c.toneHz, fs, length, amplitude);
        Stereo audio { tone, tone };
        // Settle for half a second, then measure the steady half.
        const int half = length / 2;
        for (int start = 0; start < half; start += 512)
            mb.process (audio.left.data() + start, audio.right.data() + start, std::min (512, half - start));
        const double sumBefore = mb.reductionSumDb[c.band];
        for (int start = half; start < length; start += 480)
            mb.process (audio.left.data() + start, audio.right.data() + start, std::min (480, length - start));

        const double appliedDb = -test::toDb (test::rms (audio.left, half) / test::rms (tone, half));
        EXPECT_NEAR (appliedDb, c.expectedDb, 0.01);
        EXPECT_NEAR (mb.intervalReductionDb[c.band].load(), appliedDb, c.publishedTolerance);
        EXPECT_NEAR (-mb.meter.load(), appliedDb, c.publishedTolerance);
        for (int other = 0; other < 3; ++other)
        {
            if (other != c.band)
            {
                EXPECT_LT (mb.intervalReductionDb[other].load(), 1e-3f);
            }
        }
        EXPECT_NEAR ((mb.reductionSumDb[c.band] - sumBefore) / (length - half), appliedDb, 0.005);
        EXPECT_EQ (mb.processedSamples, length);
    }
}

// A reset restarts the slow average but keeps the last interval maxima and the
// totals that offline renders read afterwards.
TEST (Multiband, ResetKeepsTotalsAndClearsTheSlowAverage)
{
    dsp::Multiband mb;
    mb.settings = withAllBands (-30.0f, 4.0f);
    mb.prepare (48000.0, 512);
    const auto tone = test::sine (1000.0, 48000.0, 24000, 0.5);
    Stereo audio { tone, tone };
    test::runBlocks (mb, audio);

    const float average = mb.averageReductionDb[1].load();
    const float interval = mb.intervalReductionDb[1].load();
    const double sum = mb.reductionSumDb[1];
    EXPECT_GT (average, 0.0f);
    EXPECT_LT (average, interval); // still climbing after half a second
    EXPECT_GT (interval, 5.0f);

    mb.reset();
    EXPECT_EQ (mb.averageReductionDb[1].load(), 0.0f);
    EXPECT_EQ (mb.intervalReductionDb[1].load(), interval);
    EXPECT_EQ (mb.reductionSumDb[1], sum);
    EXPECT_EQ (mb.processedSamples, 24000);
}

TEST (Multiband, SilenceGivesNoReduction)
{
    dsp::Multiband mb;
    mb.settings = withAllBands (-50.0f, 8.0f);
    mb.prepare (48000.0, 512);
    auto audio = test::silence (9600);
    test::runBlocks (mb, audio);
    EXPECT_EQ (test::peakAbs (audio.left), 0.0f);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (mb.reductionSumDb[b], 0.0);
    EXPECT_EQ (mb.meter.load(), 0.0f);
}

// A low crossover above half the high one glides to half the high one. The
// low band is turned down so the crossover shows in the response.
TEST (Multiband, LowCrossoverIsHeldAtHalfTheHighOne)
{
    auto responseAfterGlide = [] (float lowX, float highX) {
        dsp::Multiband mb;
        mb.settings.crossoverLow = lowX;
        mb.settings.crossoverHigh = highX;
        mb.settings.band[0].gainDb = -12.0f;
        mb.prepare (48000.0, 512);
        auto glide = test::silence (48000);
        test::runBlocks (mb, glide);
        Stereo audio { test::impulse (8192), test::impulse (8192) };
        test::runBlocks (mb, audio);
        return audio.left;
    };
    const auto clamped = responseAfterGlide (5000.0f, 6000.0f);
    const auto atHalf = responseAfterGlide (3000.0f, 6000.0f);
    const auto belowHalf = responseAfterGlide (2700.0f, 6000.0f);
    EXPECT_LT (test::maxAbsDifference (clamped, atHalf), 1e-4);
    EXPECT_GT (test::maxAbsDifference (belowHalf, atHalf), 1e-3);
}

// Make-up gain lifts its band only, after its 20 ms glide.
TEST (Multiband, MakeUpGainLiftsItsBand)
{
    dsp::Multiband mb;
    mb.settings.band[1].gainDb = 6.0f;
    mb.prepare (48000.0, 512);
    const int length = 1 << 15;
    Stereo audio { test::impulse (length), test::impulse (length) };
    test::runBlocks (mb, audio);
    const auto db = test::fftMagnitudeDb (audio.left, 15);
    auto at = [&] (double hz) { return db[static_cast<size_t> (std::lround (hz * length / 48000.0))]; };
    EXPECT_NEAR (at (30.0), 0.0, 0.05);
    EXPECT_NEAR (at (1000.0), 6.0, 0.05);
    EXPECT_NEAR (at (20000.0), 0.0, 0.05);
}
