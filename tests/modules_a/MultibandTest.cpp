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

namespace
{
// The band's reduction envelope, sample by sample: the running sum that
// offline renders read grows by exactly the envelope at every sample.
std::vector<double> envelopeOf (dsp::Multiband& mb, int band, const std::vector<float>& x, std::vector<float> r = {})
{
    std::vector<double> envelope;
    std::vector<float> l = x;
    if (r.empty())
        r = x;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double before = mb.reductionSumDb[band];
        mb.process (l.data() + i, r.data() + i, 1);
        envelope.push_back (mb.reductionSumDb[band] - before);
    }
    return envelope;
}

// Seconds from the first sample at or past `from` to the first at or past `to`
// (rising or falling as from and to say).
double crossingTime (const std::vector<double>& v, double from, double to, double fs)
{
    const bool falling = to < from;
    int a = -1, b = -1;
    for (int i = 0; i < static_cast<int> (v.size()); ++i)
    {
        const double x = v[static_cast<size_t> (i)];
        if (a < 0 && (falling ? x <= from : x >= from))
            a = i;
        if (b < 0 && (falling ? x <= to : x >= to))
            b = i;
    }
    return a < 0 || b < 0 ? -1.0 : (b - a) / fs;
}

std::vector<float> joined (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// A centred moving average over `period` samples: takes out the detector's
// ripple at twice a tone's frequency without moving the curve in time.
std::vector<double> withoutRipple (const std::vector<double>& v, int period)
{
    std::vector<double> out (v.size(), 0.0);
    for (size_t i = static_cast<size_t> (period); i + static_cast<size_t> (period) < v.size(); ++i)
    {
        double sum = 0.5 * (v[i - static_cast<size_t> (period) / 2] + v[i + static_cast<size_t> (period - period / 2)]);
        for (int k = -period / 2 + 1; k < period - period / 2; ++k)
            sum += v[static_cast<size_t> (static_cast<int> (i) + k)];
        out[i] = sum / period;
    }
    return out;
}
} // namespace

// Each band's detector averages the power over its own time: 15 ms low, 5 ms
// mid, 2 ms high. With zero attack and release the reduction is the knee curve
// of the detected level, so in silence after a full-scale tone it falls
// linearly in dB at slope x 10 log10(e) / T per second, and on a step up the
// level rises as 10 log10(1 - exp(-t / T)), reaching -1.99 dB after T.
TEST (Multiband, DetectorTimesFollowTheBand)
{
    const double fs = 48000.0;
    struct Case
    {
        int band;
        double seconds;
        double toneHz; // 0: DC, which the low band passes without ripple
    };
    for (const Case c : { Case { 0, 0.015, 0.0 }, Case { 1, 0.005, 1000.0 }, Case { 2, 0.002, 12000.0 } })
    {
        SCOPED_TRACE (c.band);
        dsp::MultibandSettings s = withAllBands (-60.0f, 8.0f);
        for (auto& b : s.band)
            b.attackMs = b.releaseMs = 0.0f;
        const double slope = 1.0 - 1.0 / 8.0;
        const int n = static_cast<int> (0.3 * fs);
        // Full scale reads 0 dB: a sine of peak 1, or DC of 1 / sqrt 2.
        const auto loud = c.toneHz > 0.0 ? test::sine (c.toneHz, fs, n, 1.0) : std::vector<float> (static_cast<size_t> (n), 0.70710678f);
        const std::vector<float> quiet (static_cast<size_t> (n), 0.0f);

        dsp::Multiband falling;
        falling.settings = s;
        falling.prepare (fs, 512);
        const auto release = envelopeOf (falling, c.band, joined (loud, quiet));
        const std::vector<double> tail (release.begin() + n, release.end());
        // From 40 dB over the threshold to 10 dB over: 30 dB of level.
        const double perSecond = 30.0 / crossingTime (tail, slope * 40.0, slope * 10.0, fs);
        EXPECT_NEAR (10.0 * std::log10 (std::exp (1.0)) / perSecond, c.seconds, 0.02 * c.seconds) << "release";

        dsp::Multiband rising;
        rising.settings = s;
        rising.prepare (fs, 512);
        const auto attack = envelopeOf (rising, c.band, joined (quiet, loud));
        auto onset = std::vector<double> (attack.begin() + n, attack.end());
        if (c.toneHz > 0.0)
            onset = withoutRipple (onset, static_cast<int> (std::lround (fs / (2.0 * c.toneHz))));
        onset.resize (onset.size() - 100);
        const double full = onset.back(); // the tone as the band passes it, 60 dB over
        const double atT = full + slope * 10.0 * std::log10 (1.0 - std::exp (-1.0));
        const double atThreeT = full + slope * 10.0 * std::log10 (1.0 - std::exp (-3.0));
        EXPECT_NEAR (crossingTime (onset, atT, atThreeT, fs), 2.0 * c.seconds, 0.05 * c.seconds) << "attack";
        EXPECT_NEAR (full, slope * 60.0, 0.3);
    }
}

// The compressor's envelope then follows with the band's attack and release
// times, one pole each: a level step of 12 dB up or down moves the reduction
// from one steady value to the other on that time constant. A quarter-rate
// tone, sine on the left and cosine on the right, gives the linked detector
// the same power at every sample, so no ripple rides on the envelope.
TEST (Multiband, EnvelopeFollowsTheAttackAndReleaseTimes)
{
    const double fs = 48000.0;
    dsp::MultibandSettings s = withAllBands (-40.0f, 4.0f);
    s.band[2].attackMs = 10.0f;
    s.band[2].releaseMs = 100.0f;
    const int n = static_cast<int> (1.5 * fs); // 15 release times: each side settles
    const auto loud = test::sine (12000.0, fs, n, 1.0), softer = test::sine (12000.0, fs, n, 0.25);
    const double quarterTurn = 3.14159265358979 / 2.0;
    const auto loudR = test::sine (12000.0, fs, n, 1.0, quarterTurn), softerR = test::sine (12000.0, fs, n, 0.25, quarterTurn);

    for (bool up : { true, false })
    {
        SCOPED_TRACE (up ? "attack" : "release");
        dsp::Multiband mb;
        mb.settings = s;
        mb.prepare (fs, 512);
        const auto envelope = up ? envelopeOf (mb, 2, joined (softer, loud), joined (softerR, loudR))
                                 : envelopeOf (mb, 2, joined (loud, softer), joined (loudR, softerR));
        const double from = envelope[static_cast<size_t> (n - 1)], to = envelope.back();
        const std::vector<double> step (envelope.begin() + n, envelope.end());
        // Past the detector's own few milliseconds: from e^-2 to e^-4 of the way left.
        const double measured = crossingTime (step, to + (from - to) * std::exp (-2.0), to + (from - to) * std::exp (-4.0), fs) / 2.0;
        EXPECT_NEAR (measured, up ? 0.010 : 0.100, up ? 0.0004 : 0.002);
        EXPECT_NEAR (std::abs (from - to), 0.75 * 12.04, 0.05);
    }
}

// The slow average that the fit basis reads moves 1 % of the way to each
// 30 ms interval's mean reduction: a steady reduction R reads R (1 - 0.99^k)
// after k intervals.
TEST (Multiband, SlowAverageTakesOnePercentPerInterval)
{
    const double fs = 48000.0;
    dsp::Multiband mb;
    mb.settings = withAllBands (-30.0f, 4.0f);
    for (auto& b : mb.settings.band)
        b.attackMs = b.releaseMs = 1.0f;
    mb.prepare (fs, 512);
    const auto tone = test::sine (1000.0, fs, static_cast<int> (3.0 * fs), 0.5);
    Stereo audio { tone, tone };
    const double steady = 0.75 * (test::toDb (0.5) + 30.0); // over the knee: slope x over
    int intervals = 0;
    for (int start = 0; start < static_cast<int> (tone.size()); start += 480)
    {
        mb.process (audio.left.data() + start, audio.right.data() + start, 480);
        if ((start / 480 + 1) % 3 != 0)
            continue;
        ++intervals;
        if (intervals == 10 || intervals == 33 || intervals == 100)
        {
            EXPECT_NEAR (mb.averageReductionDb[1].load(), steady * (1.0 - std::pow (0.99, intervals)), 0.01 * steady) << intervals;
        }
    }
}
