/*
 * Checks each listening aid on the engine's monitoring path in isolation: band solo filtering,
 * mono and side channel modes, the small-speaker shaping, streaming-preview gain, the snapshot
 * match glide, and compare. Most cases use a freshly prepared processor with the limiter switched
 * off, so nothing but the aid under test shapes the audio. Tone gains compare output and input RMS
 * in dB over the second half of each run, so filter settling and chain delay do not enter the
 * figure.
 */
#include "AudioPathFixture.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace qh::test;

namespace
{
constexpr double fs = 48000.0;

// A processor with only the listening aid under test between input and output.
std::unique_ptr<QuellhavenProcessor> bare()
{
    auto p = makePrepared (fs);
    p->setParameterValue ("li_on", 0.0f);
    return p;
}

double rmsDb (const std::vector<float>& x, int from) { return toDb (rms (x, from)); }

// Both levels are taken from sample n/2 onwards, so the output's delay and filter start-up fall in
// the discarded first half.
double toneGainDb (QuellhavenProcessor& p, double frequency, int seconds = 1)
{
    const int n = static_cast<int> (fs) * seconds;
    const Stereo in { sine (frequency, fs, n, 0.25), sine (frequency, fs, n, 0.25) };
    const auto out = run (p, in);
    return rmsDb (out.left, n / 2) - rmsDb (in.left, n / 2);
}
} // namespace

TEST (Monitoring, BandSoloPassesItsBandOnly)
{
    struct Case
    {
        int band;
        double frequency;
        bool passes;
    };
    // Band 1 is only low-passed, so it passes down to 12 Hz. Band 5 is only high-passed, so it
    // passes 16 kHz. Band 3 is bounded on both sides. A rejected tone must fall more than 24 dB.
    const Case cases[] {
        { 1, 12.0, true },  { 1, 30.0, true },   { 1, 250.0, false }, // low-passed only
        { 3, 80.0, false }, { 3, 700.0, true },  { 3, 8000.0, false },
        { 5, 1500.0, false }, { 5, 16000.0, true }, // high-passed only
    };
    for (const auto& c : cases)
    {
        auto p = bare();
        p->engine.monitoring.bandSolo = c.band;
        // The 12 Hz tone runs 2 s, so its measured second half still holds many periods after the
        // filters settle.
        const double g = toneGainDb (*p, c.frequency, c.frequency < 20.0 ? 2 : 1);
        if (c.passes)
            EXPECT_NEAR (g, 0.0, 1.0) << "band " << c.band << " at " << c.frequency << " Hz";
        else
            EXPECT_LT (g, -24.0) << "band " << c.band << " at " << c.frequency << " Hz";
    }
}

TEST (Monitoring, ChannelModes)
{
    const int n = 9600;
    // Left 0.3 and right 0.1, in phase. Mono gives (0.3 + 0.1) / 2 = 0.2 and side gives (0.3 -
    // 0.1) / 2 = 0.1. With both modes on, the expected 0.1 shows side takes effect.
    const Stereo in { sine (440.0, fs, n, 0.3), sine (440.0, fs, n, 0.1) };
    struct Case
    {
        bool mono, side;
        double expectedPeak; // both channels
    };
    for (const auto& c : { Case { true, false, 0.2 }, Case { false, true, 0.1 }, Case { true, true, 0.1 } })
    {
        auto p = bare();
        p->engine.monitoring.monoOn = c.mono;
        p->engine.monitoring.sideOn = c.side;
        const auto out = run (*p, in);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (out.left[static_cast<size_t> (i)], out.right[static_cast<size_t> (i)]);
        EXPECT_NEAR (peakAbs (out.left), c.expectedPeak, 1e-3);
    }
}

// SMALL sums to mono, then rolls off lows and highs around a presence bump.
TEST (Monitoring, SmallSpeakerSumsToMonoAndShapes)
{
    auto p = bare();
    p->engine.monitoring.smallOn = true;
    const int n = 48000;
    const Stereo antiphase { sine (1200.0, fs, n, 0.2), sine (1200.0, fs, n, -0.2) };
    const auto silent = run (*p, antiphase);
    // Antiphase channels cancel when summed. The check skips the first 4800 samples (100 ms) while
    // the filters settle.
    EXPECT_LT (peakAbs (std::vector<float> (silent.left.begin() + 4800, silent.left.end())), 1e-4);

    // The presence bump lifts 1200 Hz by about 4 dB, while 50 Hz and 16 kHz are cut by more than
    // 12 dB.
    EXPECT_NEAR (toneGainDb (*p, 1200.0), 4.0, 1.0);
    EXPECT_LT (toneGainDb (*p, 50.0), -12.0);
    EXPECT_LT (toneGainDb (*p, 16000.0), -12.0);
}

// STREAMING PREVIEW plays the track at the service's level: louder tracks
// come down by the whole difference, quieter ones go up only as far as the
// held true peak stays at -1 dBTP.
TEST (Monitoring, StreamingPreviewGain)
{
    const int n = 4 * static_cast<int> (fs);
    // A one-sample spike every 24000 samples (0.5 s) raises the held true peak while adding little
    // to the loudness.
    auto withSpikes = [n] (double amplitude, float spike) {
        Stereo s { sine (997.0, fs, n, amplitude), sine (997.0, fs, n, amplitude) };
        for (int i = 24000; i < n; i += 24000)
            s.left[static_cast<size_t> (i)] = s.right[static_cast<size_t> (i)] = spike;
        return s;
    };
    struct Case
    {
        double amplitude;
        float spike;
        int preview;
    };
    for (const auto& c : { Case { 0.5, 0.5f, 1 }, Case { 0.5, 0.5f, 2 }, Case { 0.03, 0.4f, 1 }, Case { 0.03, 0.95f, 2 } })
    {
        auto p = bare();
        p->engine.monitoring.streamPreview = c.preview;
        run (*p, withSpikes (c.amplitude, c.spike));
        const double level = p->engine.outputLoudness.integratedLoudness();
        const double target = c.preview == 1 ? -14.0 : -16.0;
        // Headroom is -1 dBTP minus the held true peak. A 0.95 spike is about -0.45 dBTP, so
        // headroom is about -0.55 dB. That is clamped to 0, so any boost is 0, as the next check
        // expects.
        const double headroom = -1.0 - toDb (p->engine.outputTruePeak.peak.load());
        // Above the target the gain is the full difference, which is negative. Below it, the boost
        // is capped by the non-negative headroom.
        const double expected = target - level < 0.0 ? target - level : std::min (target - level, std::max (headroom, 0.0));
        EXPECT_NEAR (p->engine.monitoring.previewGainDb.load(), expected, 0.02) << c.amplitude << " " << c.spike;
        if (c.spike > 0.9f)
        {
            EXPECT_EQ (p->engine.monitoring.previewGainDb.load(), 0.0f);
        }
        if (c.amplitude < 0.1 && c.spike < 0.9f)
        {
            // A 0.4 spike leaves roughly 7 dB of headroom. That is well short of what the 0.03
            // sine needs to reach the target, so the gain stays at least 1 dB below the full
            // difference.
            EXPECT_LT (p->engine.monitoring.previewGainDb.load(), target - level - 1.0) << "the boost is held by the headroom";
        }
    }

    auto unmeasured = bare();
    unmeasured->engine.monitoring.streamPreview = 1;
    // 4800 samples of silence give no loudness measurement, and the preview gain stays at 0 dB.
    run (*unmeasured, constant (4800, 0.0f, 0.0f));
    EXPECT_EQ (unmeasured->engine.monitoring.previewGainDb.load(), 0.0f);
}

// The snapshot match gain glides in over about 300 ms.
TEST (Monitoring, SnapshotMatchGainGlides)
{
    auto p = bare();
    p->engine.snapshotMatchDb = -2.0f;
    const int n = 72000;
    const Stereo in = constant (n, 0.5f, 0.5f);
    const auto out = run (*p, in);
    // The gain glides linearly in amplitude with a 300 ms time constant.
    const double g = std::pow (10.0, -0.1);
    const auto at = [&] (double seconds) { return out.left[static_cast<size_t> (seconds * fs)] / 0.5; };
    // After one 0.3 s time constant the gain has covered 1 - e^-1, about 63.2 %, of the way: 1 -
    // 0.206 * 0.632, about 0.870.
    EXPECT_NEAR (at (0.3), 1.0 + (g - 1.0) * (1.0 - std::exp (-1.0)), 1e-3);
    // At 1.45 s, about 4.8 time constants, the remaining gap is about 0.0017 in amplitude, under
    // 0.02 dB.
    EXPECT_NEAR (toDb (at (1.45)), -2.0, 0.02);
}

// COMPARE plays the untouched input at the output's loudness, blended in
// and out by its mix.
TEST (Monitoring, CompareIsTheInputRaisedToTheOutputLoudness)
{
    auto p = makePrepared (fs);
    p->setParameterValue ("li_on", 0.0f);
    p->setParameterValue ("eq_on", 1.0f);
    p->setParameterValue ("eq_hs_g", 8.0f); // the chain brightens and gets louder
    const int n = 4 * static_cast<int> (fs);
    const Stereo in { whiteNoise (n, 0.1, 31), whiteNoise (n, 0.1, 32) };
    run (*p, in);
    // compareMatchDb is learned from the first pass. The +8 dB high shelf makes the output louder,
    // so the match must exceed 1 dB.
    const float match = p->engine.compareMatchDb.load();
    EXPECT_GT (match, 1.0f);

    p->engine.compareOn = true;
    const auto out = run (*p, in);
    // Shifting the input by the processor latency lines the dry input up with the output.
    const auto latency = static_cast<size_t> (p->getLatencySamples());
    const double g = std::pow (10.0, match / 20.0);
    double worst = 0.0;
    for (int i = n / 2; i < n; ++i)
        worst = std::max (worst, std::abs (out.left[static_cast<size_t> (i)] - g * in.left[static_cast<size_t> (i) - latency]));
    // Over the second half, where the compare mix has settled, the output must sit within 2 % of g
    // of the scaled, aligned input.
    EXPECT_LT (worst, 0.02 * g) << "heard: the dry input at the matched gain";

    p->engine.compareOn = false;
    run (*p, in);
    // Four seconds after compare is switched off, the mix has glided fully back to 0.
    EXPECT_EQ (p->engine.compareMix.current, 0.0);
}
