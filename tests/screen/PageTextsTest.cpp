// What the module pages print, at the edges the pages decide on.
#include "ui/screen/PageTexts.h"

#include <gtest/gtest.h>

namespace text = qh::ui::pageText;

// Mode 0 prints no latency whatever the sample count; mode 1 turns the samples into milliseconds,
// e.g. 4608 / 48000 = 0.096 s gives 96 ms, and 4608 / 44100 ≈ 0.104490 s gives 104.49 ms, two
// decimals.
TEST (PageTexts, EqSubtitleAndBandLines)
{
    EXPECT_EQ (text::eqSubtitle (0, 4608, 48000.0), "natural phase, magnitude-matched, no latency");
    EXPECT_EQ (text::eqSubtitle (1, 4608, 48000.0), "linear phase, 96 ms latency");
    EXPECT_EQ (text::eqSubtitle (1, 4608, 44100.0), "linear phase, 104.49 ms latency");

    qh::dsp::EqSettings eq;
    // Default-constructed settings leave both the HP and LP filters off, so each line reads just
    // "off".
    EXPECT_EQ (text::eqBandLine (eq, 0), "HP  off");
    EXPECT_EQ (text::eqBandLine (eq, 6), "LP  off");
    eq.hpOn = true;
    eq.hpFreq = 28.0f;
    eq.lpOn = true;
    eq.lpSlope = 3;
    // Slope indices 0 to 3 print 6, 12, 24 and 48 dB/oct; index 7 lies past them and still prints
    // 48, so out-of-range slopes show the steepest value.
    const std::pair<int, const char*> slopes[] { { 0, "6" }, { 1, "12" }, { 2, "24" }, { 3, "48" }, { 7, "48" } };
    for (auto [slope, shown] : slopes)
    {
        eq.hpSlope = slope;
        // A frequency under 1 kHz prints in Hz with one decimal, 28 giving "28.0 Hz".
        EXPECT_EQ (text::eqBandLine (eq, 0), "HP  28.0 Hz  " + juce::String (shown) + " dB/oct");
    }
    // The default LP frequency prints in kHz with one decimal; lpSlope 3 gives 48 dB/oct.
    EXPECT_EQ (text::eqBandLine (eq, 6), "LP  19.0 kHz  48 dB/oct");
    eq.bellGain[1] = 6.0f;
    eq.bellFreq[1] = 1000.0f;
    eq.bellQ[1] = 1.414f;
    EXPECT_EQ (text::eqBandLine (eq, 3), "2   1.00 kHz  +6.0 dB  Q 1.41");
    eq.lowShelfGain = -1.25f;
    // The low shelf prints its frequency with no decimal, and -1.25 dB shows as -1.3.
    EXPECT_EQ (text::eqBandLine (eq, 1), "LS  90 Hz  -1.3 dB");
    // A gain of exactly zero prints "0.0 dB" with no sign.
    EXPECT_EQ (text::eqBandLine (eq, 5), "HS  10.0 kHz  0.0 dB");
}

TEST (PageTexts, DynamicsTexts)
{
    // A ratio of 1.001 prints a bare "1:1" and no reduction, while 1.01, which also rounds to 1.0,
    // already shows the reduction; the cut-off lies between the two, not at the printed value.
    EXPECT_EQ (text::multibandReduction (1.001f, 3.0f), "1:1");
    EXPECT_EQ (text::multibandReduction (1.01f, 3.14f), "1.0:1  -3.1 dB");
    EXPECT_EQ (text::multibandReduction (2.5f, 3.1f), "2.5:1  -3.1 dB");
    // Band 0 is labelled LOW, padded so the fields line up with the HIGH line.
    EXPECT_EQ (text::multibandBandLine ({}, 0), "LOW   thr -20.0  1.0:1  att 30.0 ms  rel 200 ms  gain 0.0 dB");
    // Release 87.9 ms prints as 87, cut off rather than rounded, and a positive gain gets a plus
    // sign.
    EXPECT_EQ (text::multibandBandLine ({ -31.5f, 3.0f, 2.5f, 87.9f, 1.5f }, 2), "HIGH  thr -31.5  3.0:1  att 2.5 ms  rel 87 ms  gain +1.5 dB");

    EXPECT_EQ (text::clipperSubtitle (-1.0f), "oversampled soft clip, ceiling -1.0 dBFS, before the limiter");

    // 293 samples at 48 kHz (the limiter's latency there).
    EXPECT_EQ (text::limiterSubtitle (false, 293, 48000.0), "true peak, 8x detection, 6.1 ms latency");
    // In delta mode the subtitle is replaced outright; the 293 / 48000 s = 6.1 ms latency above is
    // not shown.
    EXPECT_EQ (text::limiterSubtitle (true, 293, 48000.0), "DELTA: playing only what the limiter takes away");

    // 400 zeroed entries give zero for every statistic.
    float history[400] {};
    EXPECT_EQ (text::limiterStatistics (0.0f, history, 400, 0.0f), "now 0.0 dB   average 0.0 dB   max 0.0 dB   held 0.0 dB  (last 4 s)");
    for (int i = 0; i < 400; ++i)
        history[i] = i < 100 ? 4.0f : -1.0f; // nothing below zero lifts the maximum
    // The average counts the negative entries: (100 × 4 − 300 × 1) / 400 = 0.25, printed 0.3;
    // "now" 2.34 rounds to 2.3.
    EXPECT_EQ (text::limiterStatistics (2.34f, history, 400, 1.5f), "now 2.3 dB   average 0.3 dB   max 4.0 dB   held 1.5 dB  (last 4 s)");
    std::fill (std::begin (history), std::end (history), -2.0f);
    // With every entry at -2 the maximum still reads 0.0, so it never drops below zero.
    EXPECT_TRUE (text::limiterStatistics (0.0f, history, 400, 0.0f).contains ("max 0.0 dB"));

    // Default limiter settings, one field per setting.
    EXPECT_EQ (text::limiterSettingsLine ({}), "gain 0.0 dB   ceiling -1.0 dBTP   release 120 ms   adaptive 70 %   look-ahead 2.0 ms   link 100 %");
}

TEST (PageTexts, ColourAndStereoTexts)
{
    // Subtitles for type indices 1 and 9.
    EXPECT_EQ (text::saturationSubtitle (1), "TUBE, oversampled, level-matched");
    EXPECT_EQ (text::saturationSubtitle (9), "TRANSFORMER, oversampled, level-matched");
    qh::dsp::SaturationSettings sa;
    // A cleanBelowHz of zero prints "full band".
    EXPECT_EQ (text::saturationSettingsLine (sa), "drive +3.0 dB   tone 0 %   full band   mix 100 %");
    sa.cleanBelowHz = 120.0f;
    sa.tonePercent = -35.7f;
    // Tone -35.7 prints -35, cut toward zero, and a non-zero cleanBelowHz prints its frequency.
    EXPECT_EQ (text::saturationSettingsLine (sa), "drive +3.0 dB   tone -35 %   clean below 120 Hz   mix 100 %");

    qh::dsp::StereoSettings st;
    st.monoBelowHz = 20.5f;
    // 20.5 Hz still reads "off" while 21.0 Hz prints, so the cut-off lies between them.
    EXPECT_EQ (text::stereoSubtitle (st), "off");
    st.monoBelowHz = 21.0f;
    EXPECT_EQ (text::stereoSubtitle (st), "mono below 21.0 Hz");
    // Correlation prints two decimals, -0.254 giving -0.25.
    EXPECT_EQ (text::stereoSettingsLine (-0.254f, st), "correlation -0.25   width low 100 %  mid 100 %  high 100 %");

    qh::dsp::DitherSettings di;
    // Noise shaping is reported only at 44.1 and 48 kHz; at 96 kHz the subtitle says so.
    EXPECT_EQ (text::ditherSubtitle (di, 44100.0), "16-bit TPDF, noise-shaped");
    EXPECT_EQ (text::ditherSubtitle (di, 96000.0), "16-bit TPDF, shaping only at 44.1 / 48 kHz");
    di.shape = 0;
    di.bits = 1;
    // Shape 0 drops the "noise-shaped" suffix, and bits index 1 prints 24-bit.
    EXPECT_EQ (text::ditherSubtitle (di, 48000.0), "24-bit TPDF");
    EXPECT_EQ (text::ditherStatus (0, true), "total noise -96.3 dBFS RMS (flat)");
    // A false second argument appends the note that DITHER is off.
    EXPECT_EQ (text::ditherStatus (1, false), "total noise -144.5 dBFS RMS (flat)   - DITHER is off");
}

TEST (PageTexts, PresetsTexts)
{
    // The subtitle turns on two flags: not yet listened, built by LISTEN, or, when the first flag
    // is set, the source's name after "from".
    EXPECT_EQ (text::presetsSubtitle (false, "the current settings", false), "not listened yet");
    EXPECT_EQ (text::presetsSubtitle (false, "the current settings", true), "built by LISTEN");
    EXPECT_EQ (text::presetsSubtitle (true, "snapshot B", true), "from snapshot B");
    EXPECT_EQ (text::snapshotGain (0.0f, true), "chain +0.0 dB");
    // -0.04 rounds to zero and must print "+0.0", not "+-0.0".
    EXPECT_EQ (text::snapshotGain (-0.04f, true), "chain +0.0 dB"); // no "+-0.0"
    EXPECT_EQ (text::snapshotGain (-2.46f, true), "chain -2.5 dB");
    // Without a measurement the gain value is ignored.
    EXPECT_EQ (text::snapshotGain (3.0f, false), "level measured once it plays");
    // 0.05 dB counts as no offset and gives the general sentence; larger offsets print signed with
    // one decimal, -1.26 giving -1.3.
    EXPECT_EQ (text::snapshotNote (0.05f), "Snapshots play at the first one's loudness, so you compare sound, not level. Monitoring only.");
    EXPECT_EQ (text::snapshotNote (-1.26f), "Playing at the first snapshot's loudness: -1.3 dB (monitoring only).");
    EXPECT_EQ (text::snapshotNote (0.4f), "Playing at the first snapshot's loudness: +0.4 dB (monitoring only).");
    // Six presets fit without a range line; with nine, scroll 0 shows 1-6 and scroll 3 shows 4-9,
    // counted from one.
    EXPECT_EQ (text::presetRange (0, 6), "");
    EXPECT_EQ (text::presetRange (0, 9), "1-6 of 9, scroll for more");
    EXPECT_EQ (text::presetRange (3, 9), "4-9 of 9, scroll for more");
}
