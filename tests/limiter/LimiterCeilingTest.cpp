/*
 * Checks that the limiter's latency is fixed per sample rate, that sample peaks and true peaks
 * stay under the ceiling across programmes, gains, rates and moving knobs, and that the test's own
 * oversampled peak reference reads known peaks correctly. Most cases build settings with
 * withDrive, run a fresh limiter through runLimiter in 512-frame blocks, and measure the output
 * with peakOf, peakAbs, truePeakOf or oversampledPeak.
 */
#include "LimiterTestSignals.h"

#include <gtest/gtest.h>

using namespace qh::test;
using qh::dsp::Limiter;
using qh::dsp::LimiterSettings;

namespace
{
// Only gain and ceiling are set; every other field keeps its LimiterSettings default.
LimiterSettings withDrive (float gainDb, float ceilingDb)
{
    LimiterSettings s;
    s.gainDb = gainDb;
    s.ceilingDb = ceilingDb;
    return s;
}
} // namespace

TEST (LimiterLatency, FixedPerRateWhateverTheLookahead)
{
    // Each rate's latency must come out the same for all five look-ahead values tried in the inner
    // loop.
    const struct { double rate; int latency; } cases[] = {
        { 44100.0, 272 }, { 48000.0, 294 }, { 88200.0, 514 }, { 96000.0, 558 }, { 192000.0, 1086 },
    };
    for (const auto& c : cases)
    {
        for (float look : { 0.5f, 1.0f, 2.0f, 3.3f, 5.0f })
        {
            Limiter limiter;
            limiter.settings.lookaheadMs = look;
            limiter.prepare (c.rate, 512);
            EXPECT_EQ (limiter.getLatencySamples(), c.latency) << c.rate << " Hz, look-ahead " << look;

            // An impulse well under the ceiling arrives unchanged, exactly at the latency.
            const int n = c.latency + 64;
            // The channels get impulses at different positions and signs, so a channel swap, a
            // sign flip or a wrong delay in either channel shows up.
            Stereo s { impulse (n, 10, 0.5f), impulse (n, 20, -0.25f) };
            s = runLimiter (limiter, s);
            // Exact equality means a sample under the ceiling passes with no gain change at all:
            // at 48 kHz, 0.5 at index 10 must reappear as exactly 0.5 at index 304.
            EXPECT_EQ (s.left[static_cast<size_t> (10 + c.latency)], 0.5f);
            EXPECT_EQ (s.right[static_cast<size_t> (20 + c.latency)], -0.25f);
            // A zero tolerance means no other output sample may exceed the impulse, so any ringing
            // or leakage above 0.5 fails.
            EXPECT_NEAR (peakOf (s), 0.5f, 0.0f);
        }
    }

    // Moving the look-ahead during playback leaves the latency alone.
    Limiter limiter;
    limiter.prepare (48000.0, 512);
    // The buffers are processed in place, so later blocks are fed the previous output; only the
    // latency is checked here.
    std::vector<float> l (512, 0.3f), r (512, 0.3f);
    for (float look : { 0.5f, 5.0f, 1.7f })
    {
        limiter.settings.lookaheadMs = look;
        limiter.process (l.data(), r.data(), 512);
        EXPECT_EQ (limiter.getLatencySamples(), 294);
    }
}

TEST (LimiterCeiling, NoSampleEverAboveTheCeiling)
{
    const int n = 48000;
    struct Case
    {
        const char* name;
        Stereo input;
    };
    const double fs = 48000.0;
    // The right channels use other frequencies, polarity or seeds than the left, so the two
    // channels ask for different reductions.
    const Case programmes[] = {
        { "square 50 Hz", { squareWave (50.0, fs, n), squareWave (50.0, fs, n, -1.0f) } },
        { "square 1 kHz", { squareWave (1000.0, fs, n), squareWave (1003.0, fs, n) } },
        { "square 11 kHz", { squareWave (11025.0, fs, n), squareWave (7000.0, fs, n) } },
        { "hot noise", { whiteNoise (n, 1.0, 1), whiteNoise (n, 1.0, 2) } },
        { "transients", { transientTrain (fs, n, 3), transientTrain (fs, n, 4) } },
    };
    for (const auto& p : programmes)
        for (float gainDb : { 0.0f, 6.0f, 12.0f, 18.0f })
            for (float ceilingDb : { -1.0f, 0.0f, -6.0f })
            {
                const auto out = runLimiter (withDrive (gainDb, ceilingDb), fs, p.input);
                // The ceiling is converted from dB to linear: -1 dB gives about 0.891, 0 dB gives
                // 1.0 and -6 dB about 0.501.
                EXPECT_LE (peakOf (out), static_cast<float> (std::pow (10.0, ceilingDb / 20.0)))
                    << p.name << ", gain " << gainDb << ", ceiling " << ceilingDb;
                for (float v : out.left)
                    ASSERT_TRUE (std::isfinite (v));
            }
}

TEST (LimiterCeiling, HoldsWhileKnobsMove)
{
    // Look-ahead, release, link and ceiling moved every block during heavy limiting.
    Limiter limiter;
    limiter.settings = withDrive (18.0f, -1.0f);
    limiter.prepare (44100.0, 512);
    auto l = transientTrain (44100.0, 512 * 200, 7), r = whiteNoise (512 * 200, 1.0, 8);
    float worst = 0.0f, ceilingNow = 1.0f;
    for (int b = 0; b < 200; ++b)
    {
        // (b * 7) % 11 cycles through 0 to 10, so look-ahead spans 0.5 to 5.0 ms; block 1 gives 7,
        // i.e. 3.65 ms.
        limiter.settings.lookaheadMs = 0.5f + 4.5f * static_cast<float> ((b * 7) % 11) / 10.0f;
        limiter.settings.releaseMs = (b % 3 == 0) ? 5.0f : 400.0f;
        limiter.settings.linkPercent = static_cast<float> ((b * 13) % 101);
        limiter.settings.ceilingDb = b < 100 ? -1.0f : -3.0f;
        limiter.process (l.data() + b * 512, r.data() + b * 512, 512);
        for (int i = 0; i < 512; ++i)
            worst = std::max ({ worst, std::abs (l[static_cast<size_t> (b * 512 + i)]), std::abs (r[static_cast<size_t> (b * 512 + i)]) });
        // After block 99 the running maximum covers only the -1 dB half; it is saved and cleared
        // before the -3 dB half.
        if (b == 99)
        {
            ceilingNow = worst;
            worst = 0.0f;
        }
    }
    EXPECT_LE (ceilingNow, static_cast<float> (std::pow (10.0, -1.0 / 20.0)));
    // The ceiling glides down over 20 ms; well after that the new one holds.
    std::vector<float> tailL (l.end() - 20000, l.end()), tailR (r.end() - 20000, r.end());
    // The tail starts at sample 82400, about 31200 samples (0.7 s at 44.1 kHz) after the ceiling
    // drops at sample 51200.
    EXPECT_LE (std::max (peakAbs (tailL), peakAbs (tailR)), static_cast<float> (std::pow (10.0, -3.0 / 20.0)));
}

TEST (LimiterTruePeak, ReferenceAgreesWithKnownPeaks)
{
    // The test's own oversampled reference: a sine whose crests fall between samples.
    for (double f : { 997.0, 11000.0, 19000.0 })
    {
        auto x = sine (f, 48000.0, 4800, 0.5, 0.37);
        // Only samples 200 to 4600 are measured, away from the signal's ends.
        EXPECT_NEAR (dbOf (oversampledPeak (x, 200, 4600)), dbOf (0.5), 0.01) << f;
    }
    // Half-rate-ish alternating samples at +-0.5 with a phase of 45 degrees peak near 0.707.
    auto x = sine (12000.0, 48000.0, 4800, 1.0, 3.14159265358979 / 4.0);
    // 12 kHz at 48 kHz is four samples per cycle; with a 45 degree phase they fall at sin(45 +
    // k·90 degrees), i.e. ±0.7071, while the waveform between them reaches 1.0.
    EXPECT_NEAR (peakAbs (x), 0.7071f, 1e-3f);
    EXPECT_NEAR (oversampledPeak (x, 200, 4600), 1.0, 1e-3);
}

TEST (LimiterTruePeak, BandLimitedProgrammeStaysUnderCeiling)
{
    struct Case
    {
        const char* name;
        double rate;
        float gainDb, ceilingDb;
    };
    const Case cases[] = {
        { "48k +12", 48000.0, 12.0f, -1.0f },
        { "48k +18", 48000.0, 18.0f, -1.0f },
        { "44k1 +18 at -0.1", 44100.0, 18.0f, -0.1f },
        { "96k +12", 96000.0, 12.0f, -1.0f },
    };
    double worstOver = -100.0;
    for (const auto& c : cases)
    {
        // Each programme lasts 1.2 seconds at its rate.
        const int n = static_cast<int> (1.2 * c.rate);
        struct Programme
        {
            const char* name;
            Stereo input;
        };
        std::vector<Programme> programmes;
        programmes.push_back ({ "noise", { fadedIn (bandLimitedNoise (c.rate, n, 11, 1.0f), 480), fadedIn (bandLimitedNoise (c.rate, n, 12, 1.0f), 480) } });
        programmes.push_back ({ "drums", { fadedIn (drumLoop (c.rate, n, 13, 1.0f), 480), fadedIn (drumLoop (c.rate, n, 14, 0.8f), 480) } });
        for (double f : { 5000.0, 15000.0, 19000.0 })
            programmes.push_back ({ "sine", { fadedIn (sine (f, c.rate, n, 0.9, 0.3), 480), fadedIn (sine (f * 0.97, c.rate, n, 0.9, 1.1), 480) } });

        for (const auto& p : programmes)
        {
            const auto out = runLimiter (withDrive (c.gainDb, c.ceilingDb), c.rate, p.input);
            const double tp = truePeakOf (out);
            // Stage 2 aims 0.02 dB under the ceiling; the detectors' own error
            // must not take the true peak more than that over it.
            EXPECT_LE (dbOf (tp), c.ceilingDb + 0.02) << c.name << ", " << p.name;
            // The largest overshoot in dB over all cases and programmes; it stays negative when
            // everything lands under the ceiling.
            worstOver = std::max (worstOver, dbOf (tp) - c.ceilingDb);
        }
    }
    RecordProperty ("worstTruePeakOverCeilingDb", std::to_string (worstOver));
    std::printf ("worst true peak against the ceiling: %+.3f dB\n", worstOver);
}

