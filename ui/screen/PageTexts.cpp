/*
 * Builds the one-line texts printed by the module pages and the presets page. Each text depends
 * only on its arguments and no state is shared, so the calls can come in any order. Small local
 * helpers do three jobs: format numbers, truncate values to whole numbers, and map an EQ slope
 * choice to its dB per octave. Indices outside a name table are either clamped or fall to a
 * default case, so no lookup reads past a table.
 */
#include "ui/screen/PageTexts.h"

#include "dsp/Dither.h"
#include "model/ParameterText.h"
#include "ui/NumberText.h"
#include "ui/screen/ScreenText.h"

#include <algorithm>
#include <cmath>

namespace qh::ui::pageText
{

namespace
{
juce::String one (double v) { return formatNumber (v, 1); }
// Casting to int truncates toward zero, so 99.7 ms prints as 99.
juce::String whole (float v) { return juce::String ((int) v); }

// Choices 0, 1 and 2 give 6, 12 and 24 dB per octave; every other value, negatives included, gives
// 48.
int slopeDbPerOctave (int slope) { return slope == 0 ? 6 : slope == 1 ? 12 : slope == 2 ? 24 : 48; }

// With slope 2, an active filter reads name, frequency and "24 dB/oct"; a bypassed one reads the
// name followed by "off".
juce::String passLine (const char* name, bool on, float hz, int slope)
{
    return juce::String (name) + (on ? formatFrequency (hz) + "  " + juce::String (slopeDbPerOctave (slope)) + " dB/oct" : "off");
}

constexpr const char* bandNames[3] { "LOW", "MID", "HIGH" };
constexpr const char* saturationNames[3] { "TAPE", "TUBE", "TRANSFORMER" };
} // namespace

juce::String eqSubtitle (int phase, int latencySamples, double fs)
{
    // Any phase other than 0 is treated as linear phase.
    if (phase == 0)
        return "natural phase, magnitude-matched, no latency";

    // Six significant digits without trailing zeros: 96 at 48 kHz, 104.49 at 44.1 kHz.
    return "linear phase, " + juce::String (latencySamples * 1000.0 / fs) + " ms latency";
}

juce::String eqBandLine (const dsp::EqSettings& eq, int band)
{
    // Bell b is numbered from 1 on screen, with Q shown to two decimals.
    auto bell = [&eq] (int b) {
        return juce::String (b + 1) + "   " + formatFrequency (eq.bellFreq[b]) + "  " + formatGainDb (eq.bellGain[b]) + "  Q "
               + formatNumber (eq.bellQ[b], 2);
    };

    switch (band)
    {
        case 0: return passLine ("HP  ", eq.hpOn, eq.hpFreq, eq.hpSlope);
        case 1: return "LS  " + formatFrequency (eq.lowShelfFreq) + "  " + formatGainDb (eq.lowShelfGain);
        // Bands 2 to 4 map to bells 0 to 2, so band 3 shows as bell "2".
        case 2: case 3: case 4: return bell (band - 2);
        case 5: return "HS  " + formatFrequency (eq.highShelfFreq) + "  " + formatGainDb (eq.highShelfGain);
        // Band 6 lands here, and so does any value outside 0 to 5, so a bad index still prints the
        // low-pass line.
        default: return passLine ("LP  ", eq.lpOn, eq.lpFreq, eq.lpSlope);
    }
}

juce::String multibandReduction (float ratio, float reductionDb)
{
    // Ratios up to 1.001 count as 1:1, so a ratio rounded just above unity shows no compression.
    // Above that, the reduction is negated, so -3 dB of gain change prints as 3.
    return ratio <= 1.001f ? juce::String ("1:1") : one (ratio) + ":1  " + one (-reductionDb) + " dB";
}

juce::String multibandBandLine (const dsp::MultibandBandSettings& b, int index)
{
    // The index is clamped to the three names and padded to five characters, so the settings start
    // in the same column for LOW, MID and HIGH.
    return juce::String (bandNames[juce::jlimit (0, 2, index)]).paddedRight (' ', 5) + " thr " + one (b.thresholdDb) + "  "
           + one (b.ratio) + ":1  att " + one (b.attackMs) + " ms  rel " + whole (b.releaseMs) + " ms  gain " + formatGainDb (b.gainDb);
}

juce::String clipperSubtitle (float ceilingDb)
{
    return "oversampled soft clip, ceiling " + one (ceilingDb) + " dBFS, before the limiter";
}

juce::String limiterSubtitle (bool deltaOn, int latencySamples, double fs)
{
    if (deltaOn)
        return "DELTA: playing only what the limiter takes away";
    // Unlike the EQ subtitle, the latency here goes through one().
    return "true peak, 8x detection, " + one (latencySamples * 1000.0 / fs) + " ms latency";
}

juce::String limiterStatistics (float nowDb, const float* history, int count, float heldDb)
{
    double sum = 0.0;
    float maximum = 0.0f;
    // The sum is kept in double. maximum starts at 0, so it never reports below 0 and stays 0 for
    // an empty history.
    for (int i = 0; i < count; ++i)
    {
        sum += history[i];
        maximum = std::max (maximum, history[i]);
    }
    // An empty history (count 0) gives an average of 0 rather than dividing by zero.
    const double average = count > 0 ? sum / count : 0.0;
    return "now " + one (nowDb) + " dB   average " + one (average) + " dB   max " + one (maximum) + " dB   held " + one (heldDb)
           + " dB  (last 4 s)";
}

juce::String limiterSettingsLine (const dsp::LimiterSettings& li)
{
    return "gain " + formatGainDb (li.gainDb) + "   ceiling " + one (li.ceilingDb) + " dBTP   release " + whole (li.releaseMs)
           + " ms   adaptive " + whole (li.adaptivePercent) + " %   look-ahead " + one (li.lookaheadMs) + " ms   link "
           + whole (li.linkPercent) + " %";
}

juce::String saturationSubtitle (int type)
{
    // Out-of-range types are clamped, so -1 shows TAPE and 5 shows TRANSFORMER.
    return juce::String (saturationNames[juce::jlimit (0, 2, type)]) + ", oversampled, level-matched";
}

juce::String saturationSettingsLine (const dsp::SaturationSettings& sa)
{
    // A clean-below frequency of 20.5 Hz or less counts as off and prints "full band".
    return "drive " + formatGainDb (sa.driveDb) + "   tone " + whole (sa.tonePercent) + " %   "
           + (sa.cleanBelowHz > 20.5f ? "clean below " + formatFrequency (sa.cleanBelowHz) : juce::String ("full band")) + "   mix "
           + whole (sa.mixPercent) + " %";
}

juce::String stereoSubtitle (const dsp::StereoSettings& st)
{
    // The same 20.5 Hz rule applies: at or below it, the mono split shows as off.
    return st.monoBelowHz > 20.5f ? "mono below " + formatFrequency (st.monoBelowHz) : juce::String ("off");
}

juce::String stereoSettingsLine (float correlation, const dsp::StereoSettings& st)
{
    return "correlation " + formatNumber (correlation, 2) + "   width low " + whole (st.widthLow) + " %  mid " + whole (st.widthMid)
           + " %  high " + whole (st.widthHigh) + " %";
}

juce::String ditherSubtitle (const dsp::DitherSettings& di, double fs)
{
    // Noise shaping is reported only below dsp::Dither::shapingMaxSampleRate; above it, the
    // subtitle says where shaping would apply instead.
    const bool shapingPossible = fs < dsp::Dither::shapingMaxSampleRate;
    return juce::String (di.bits == 1 ? "24" : "16") + "-bit TPDF"
           + (di.shape == 1 ? (shapingPossible ? ", noise-shaped" : ", shaping only at 44.1 / 48 kHz") : "");
}

double ditherFlatLevelDb (int bits)
{
    // The level is half of one step at the chosen depth, in dB. 0.5/32768 gives about -96.3 dB,
    // and 0.5/8388608 (bits 1) about -144.5 dB. The max keeps the log argument above zero.
    const double q = bits == 1 ? 8388608.0 : 32768.0;
    return 20.0 * std::log10 (std::max (0.5 / q, 1e-12));
}

juce::String ditherStatus (int bits, bool on)
{
    return "total noise " + one (ditherFlatLevelDb (bits)) + " dBFS RMS (flat)" + (on ? "" : "   - DITHER is off");
}

juce::String presetsSubtitle (bool fitSourceValid, const juce::String& basisName, bool hasAnalysis)
{
    // A valid fit source wins over an analysis; with neither, the page says nothing has been heard
    // yet.
    return fitSourceValid ? "from " + basisName : hasAnalysis ? "built by LISTEN" : "not listened yet";
}

juce::String snapshotGain (float chainGainDb, bool known)
{
    if (! known)
        return "level measured once it plays";
    return "chain " + formatSignedNumber (chainGainDb, 1) + " dB";
}

juce::String snapshotNote (float matchDb)
{
    // Offsets within 0.05 dB either way are treated as none, and the general note is shown
    // instead.
    if (std::abs (matchDb) > 0.05f)
        return "Playing at the first snapshot's loudness: " + formatSignedNumber (matchDb, 1) + " dB (monitoring only).";
    return "Snapshots play at the first one's loudness, so you compare sound, not level. Monitoring only.";
}

juce::String presetRange (int scroll, int count)
{
    // Six rows fit on the page, so no range appears until there are seven presets.
    if (count <= 6)
        return {};
    // The range is 1-based and clipped to count: scroll 0 of 10 gives "1-6 of 10", and scroll 4
    // gives "5-10 of 10".
    return juce::String (scroll + 1) + "-" + juce::String (std::min (scroll + 6, count)) + " of " + juce::String (count)
           + ", scroll for more";
}

} // namespace qh::ui::pageText
