/*
 * Turns one snapshot of meter readings and settings into coloured report sentences and the six
 * readings of the meter block. deliveryReport runs a fixed sequence of helpers, and each appends
 * zero or more sentences to one shared vector, so the order of the calls is the order on screen.
 * Threshold tests mostly use shownValue, the number as it will print, so a sentence does not
 * contradict the figure beside it. stereoBassFigure reduces per-band side-minus-mid levels to the
 * single stereoBassDb input.
 */
#include "ui/screen/DeliveryReport.h"

#include "ui/NumberText.h"
#include "ui/PanelCommands.h"
#include "ui/Palette.h"
#include "ui/screen/ScreenText.h"
#include "ui/screen/SpectrumAnalysis.h"

#include <cmath>

namespace qh::ui
{

namespace
{
juce::String one (double v) { return formatNumber (v, 1); }

// A true peak at or above -90 dB counts as played; the -240 default means nothing has played since
// the reset.
bool peakPlayed (const DeliveryInputs& in) { return in.truePeakDb >= -90.0f; }

// Over the ceiling as the two numbers read: -0.95 prints as -1.0, which is
// not over a -1.0 ceiling, while -0.94 prints as -0.9, which is.
bool peakOverCeiling (const DeliveryInputs& in)
{
    return shownValue (in.truePeakDb, 1) > shownValue (in.ceilingDb, 1);
}

void addPeaks (const DeliveryInputs& in, std::vector<DeliverySentence>& out)
{
    if (! peakPlayed (in))
        out.push_back ({ palette.grey, "Peaks: nothing played since the reset." });
    else if (! peakOverCeiling (in))
        out.push_back ({ palette.green, "Peaks " + one (in.truePeakDb) + " dBTP, under the " + one (in.ceilingDb) + " ceiling." });
    else
        out.push_back ({ palette.redOrange, "Peaks " + one (in.truePeakDb) + " dBTP, over the " + one (in.ceilingDb) + " ceiling." });
}

// What TO TARGET will do about the miss. Under heavy limiting loudness
// follows GAIN at a fraction of a dB per dB, so the key's move is no promise
// of the target: only a new reading shows what it reached.
juce::String toTargetAdvice (const DeliveryInputs& in)
{
    const float i = in.integratedLufs, t = in.targetLufs;
    // When toTargetBlockedAt reports a limit, the advice names that limit instead of a new GAIN
    // value.
    if (const auto limit = toTargetBlockedAt (t, in.gainDb, i))
        return gainAtLimitText (*limit);
    const auto gain = toTargetGain (t, in.gainDb, i);
    // If toTargetGain gives no value, the current GAIN is quoted unchanged.
    return "TO TARGET sets GAIN to " + formatSignedNumber (gain.value_or (in.gainDb), 1)
           + " dB; play the track through again for a new reading.";
}

void addLoudness (const DeliveryInputs& in, std::vector<DeliverySentence>& out)
{
    const float i = in.integratedLufs, t = in.targetLufs;
    // Written as a negated >= so that a NaN reading falls into this branch too, as does the -100
    // default.
    if (! (i >= -70.0f))
    {
        out.push_back ({ palette.grey, "Loudness: play the track through for the integrated reading." });
        return;
    }

    // The size of the miss is taken as printed: target -9 and -10.26 integrated gives 1.26, which
    // prints and is used as 1.3 LU.
    const double off = shownValue (std::abs (i - t), 1);
    if (onTheTarget (i, t))
        out.push_back ({ palette.green, one (i) + " LUFS integrated: on the " + one (t) + " target." });
    else
        out.push_back ({ palette.brightAmber, one (i) + " LUFS integrated: " + one (off) + " LU " + (i > t ? "over" : "under")
                                                  + " the target. " + toTargetAdvice (in) });

    // Also compared as printed: -13.96 LUFS prints as -14.0, so it does not raise the headroom
    // warning.
    if (shownValue (i, 1) > -14.0 && shownValue (in.truePeakDb, 1) > -2.0)
        out.push_back ({ palette.brightAmber,
                         "Louder than -14 LUFS with peaks above -2 dBTP: Spotify asks for -2 to leave room for encoding." });
}

void addPhase (const DeliveryInputs& in, std::vector<DeliverySentence>& out)
{
    // x is the lowest correlation rounded to two decimals, so the 0 and 0.2 thresholds agree with
    // the printed text.
    const double x = shownValue (in.lowestCorrelation, 2);
    const auto text = formatNumber (in.lowestCorrelation, 2);
    if (x < 0.0)
        out.push_back ({ palette.redOrange, "Out of phase moments: correlation down to " + text + ". Check in MONO." });
    else if (x < 0.2)
        out.push_back ({ palette.brightAmber, "Very wide moments: correlation down to " + text + "." });
    else if (in.correlationMeasured && peakPlayed (in))
        out.push_back ({ palette.green, "Mono-safe: correlation stays at or above " + text + "." });
}

void addStereoBass (const DeliveryInputs& in, std::vector<DeliverySentence>& out)
{
    // Adds nothing while short-term loudness is at or below -60 LUFS, or when the figure is not
    // finite.
    if (! (in.shortTermLufs > -60.0f) || ! std::isfinite (in.stereoBassDb))
        return;

    // stereoBassDb is negative when the side is quieter than the mid. For example, -17.6 rounds to
    // 18 and gives the green sentence, and -4.2 gives 4 and the amber one.
    const int under = juce::roundToInt (-in.stereoBassDb);
    if (under >= 15)
        out.push_back ({ palette.green, "Bass is mono enough: side " + juce::String (under) + " dB under the mid below 120 Hz." });
    else if (under > 0)
        out.push_back ({ palette.brightAmber, "Stereo bass: side only " + juce::String (under)
                                                  + " dB under the mid below 120 Hz. STEREO's MONO BELOW fixes it." });
    else
        out.push_back ({ palette.brightAmber,
                         "Stereo bass: side as loud as the mid below 120 Hz. STEREO's MONO BELOW fixes it." });
}
} // namespace

std::vector<DeliverySentence> deliveryReport (const DeliveryInputs& in)
{
    std::vector<DeliverySentence> out;
    addPeaks (in, out);
    addLoudness (in, out);
    addPhase (in, out);
    addStereoBass (in, out);

    if (in.overCount > 0)
        out.push_back ({ palette.redOrange, juce::String (in.overCount) + " samples at 0 dBFS. Switch the LIMITER on, or lower GAIN." });

    // ditherBits 1 prints 24-bit; any other value prints 16.
    if (in.ditherOn)
        out.push_back ({ palette.grey, juce::String ("Dither ") + (in.ditherBits == 1 ? "24" : "16")
                                           + "-bit: export at that depth with Live's dither off." });
    else
        out.push_back ({ palette.grey, "No dither: export 24-bit." });

    return out;
}

float stereoBassFigure (const float* sideMinusMidDb)
{
    double sum = 0.0;
    int count = 0;
    // sideMinusMidDb must hold SpectrumAnalysis::bandCount entries; only bands whose centre lies
    // from 35 to 120 Hz enter the mean.
    for (int k = 0; k < SpectrumAnalysis::bandCount; ++k)
    {
        const float f = SpectrumAnalysis::bandCentre (k);
        if (f >= 35.0f && f <= 120.0f)
        {
            sum += sideMinusMidDb[k];
            ++count;
        }
    }
    // max(count, 1) returns 0 instead of dividing by zero if no band centre falls in the range.
    return (float) (sum / std::max (count, 1));
}

std::array<MeterReading, 6> meterReadings (const DeliveryInputs& in, float loudnessRange)
{
    const float s = in.shortTermLufs, i = in.integratedLufs, tp = in.truePeakDb;
    const bool tpShown = tp > -90.0f;

    juce::String normalised = "--";
    // AT -14 uses the integrated loudness once it is above -70, and the short-term loudness until
    // then.
    const float z = i > -70.0f ? i : s;
    if (z > -70.0f)
    {
        // g is the gain a -14 LUFS normaliser would apply. A rise is capped by the room up to -1
        // dBTP: z = -18 and tp = -3 gives 4, capped to 2; a peak above -1 gives 0. A cut is never
        // capped.
        float g = -14.0f - z;
        if (g > 0.0f)
            g = std::min (g, std::max (-1.0f - tp, 0.0f));
        // A plus sign only when the printed value is above zero, so 0.04 prints as 0.0 with no
        // sign.
        normalised = (shownValue (g, 1) > 0.0 ? "+" : "") + one (g);
    }

    const auto light = palette.lightText;
    // The order must match the six columns paintMeterBlock draws. TRUE PEAK and PLR show "--"
    // until a peak above -90 dB, and PLR also waits for an integrated reading above -70.
    return { {
        { "LUFS-S", formatLufs (s), light },
        { "LUFS-I", formatLufs (i), light },
        { "LRA", one (loudnessRange), light },
        { "TRUE PEAK", tpShown ? one (tp) : juce::String ("--"), tpShown && peakOverCeiling (in) ? palette.redOrange : light },
        { "PLR", tpShown && i > -70.0f ? one (tp - i) : juce::String ("--"), light },
        { "AT -14", normalised, light },
    } };
}

} // namespace qh::ui
