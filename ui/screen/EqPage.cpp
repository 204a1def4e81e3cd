// The EQ page: the response of the EQ settings (mid or stereo, and side when
// a band works on the side), the output against the tonal target, the band
// lines and the EQ notes.
#include "ui/screen/Screen.h"

#include "dsp/EqResponse.h"
#include "listen/TrackAnalysis.h"
#include "plugin/QuellhavenProcessor.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/screen/PageTexts.h"

#include <cmath>

namespace qh::ui
{

namespace
{
// The ±15 dB range is shared by the axes, both EQ curves and the target deviation line, so all of
// them read on one scale.
constexpr float eqRange = 15.0f;
constexpr int curvePoints = 240;

// A band counts as working on the side only with mode 2 and a gain beyond ±0.01 dB, so a side band
// left at 0 dB adds no cyan curve.
bool sideBandInUse (const dsp::EqSettings& eq)
{
    auto onSide = [] (int mode, float gain) { return mode == 2 && std::abs (gain) > 0.01f; };
    return onSide (eq.lowShelfMode, eq.lowShelfGain) || onSide (eq.bellMode[0], eq.bellGain[0])
           || onSide (eq.bellMode[1], eq.bellGain[1]) || onSide (eq.bellMode[2], eq.bellGain[2])
           || onSide (eq.highShelfMode, eq.highShelfGain);
}

} // namespace

// Builds the biquad cascade for one channel and sums each section's magnitude in dB, because the
// gains of cascaded sections multiply. Channel 1 is drawn as the side curve.
juce::Path Screen::eqCurvePath (const dsp::EqSettings& eq, int channel) const
{
    const double fs = readings.sampleRate;
    std::vector<dsp::Biquad> sections;
    // The sections are built at the current sample rate, so the curve follows the rate the plug-in
    // runs at.
    dsp::eqSectionsFor (eq, fs, channel, sections);

    juce::Path path;
    for (int i = 0; i < curvePoints; ++i)
    {
        const float x = plotArea.getX() + (float) i * plotArea.getWidth() / (float) (curvePoints - 1);
        const double f = 20.0 * std::pow (1000.0, juce::jlimit (0.0, 1.0, (double) ((x - plotArea.getX()) / plotArea.getWidth())));
        // The frequency is clamped just under Nyquist, so high x positions at low sample rates
        // stay below pi.
        const double w = 2.0 * juce::MathConstants<double>::pi * std::min (f, 0.499 * fs) / fs;
        double db = 0.0;
        for (const auto& s : sections)
            db += 10.0 * std::log10 (std::max (s.magnitudeSquared (w), 1e-30));

        const float y = gainToY ((float) db, eqRange);
        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}

void Screen::paintEqPage (juce::Graphics& g)
{
    const auto& eq = settings.eq;
    const double fs = readings.sampleRate;

    paintPageHeader (g, "EQ", pageText::eqSubtitle (eq.phase, readings.eqLinearLatencySamples, fs));
    paintAxes (g, true, eqRange);

    // The output's tonal deviation from the target, with the overall level
    // difference taken out (the mean over 100 Hz .. 6.3 kHz).
    if (analysis.thirdOctaveValid && readings.shortTermLufs > -60.0f)
    {
        // d holds each third-octave band's output level minus the target curve, before the level
        // offset is removed.
        float d[thirdOctaveBandCount] {};
        double sum = 0.0;
        int count = 0;
        for (int i = 0; i < thirdOctaveBandCount; ++i)
        {
            d[i] = analysis.thirdOctaveDb[i] - readings.targetCurveDb[i];
            const float c = thirdOctaveCentres[i];
            // Only bands from 100 Hz to 6.3 kHz that have a reading enter the mean. If all of them
            // sit 3 dB above the target, m is 3 and the line is drawn at 0 dB.
            if (c >= 100.0f && c <= 6300.0f && ! analysis.thirdOctaveEmpty[i])
            {
                sum += d[i];
                ++count;
            }
        }
        // max(count, 1) gives an offset of 0 instead of a division by zero when no band qualifies.
        const float m = (float) (sum / std::max (count, 1));

        juce::Path line;
        bool open = false;
        // Only bands 1 to 29 are drawn; band 0 is skipped.
        for (int i = 1; i <= 29; ++i)
        {
            if (analysis.thirdOctaveEmpty[i])
            {
                open = false; // no reading here: the line breaks
                continue;
            }
            const juce::Point<float> point (freqToX (thirdOctaveCentres[i]), gainToY (d[i] - m, eqRange));
            if (open)
                line.lineTo (point);
            else
                line.startNewSubPath (point);
            open = true;
        }
        g.setColour (palette.cream.withAlpha (0.55f));
        g.strokePath (line, juce::PathStrokeType (1.4f));
    }

    // The side curve is stroked before the main curve, so the main curve lies on top where they
    // overlap.
    if (sideBandInUse (eq))
    {
        g.setColour (palette.cyan);
        g.strokePath (eqCurvePath (eq, 1), juce::PathStrokeType (1.6f));
    }
    // The main curve turns grey while the EQ module is off.
    g.setColour (readings.moduleOn[eqIndex] ? palette.amber : palette.grey);
    g.strokePath (eqCurvePath (eq, 0), juce::PathStrokeType (2.2f));

    // Legend.
    const float px = plotArea.getX(), py = plotArea.getY();
    g.setColour (palette.screenBackground.withAlpha ((juce::uint8) 0xd9));
    g.fillRect (juce::Rectangle<float> (px + 4.0f, py + 4.0f, 338.0f, 20.0f));
    g.setFont (uiBoldFont (9.6f));
    g.setColour (palette.amber);
    g.fillRect (juce::Rectangle<float> (px + 8.0f, py + 13.0f, 14.0f, 2.0f));
    g.setColour (palette.cream.withAlpha ((juce::uint8) 0x8c));
    g.fillRect (juce::Rectangle<float> (px + 58.0f, py + 13.0f, 14.0f, 2.0f));
    g.setColour (palette.lightText.withAlpha ((juce::uint8) 0xd9));
    g.drawText ("EQ", juce::Rectangle<float> (px + 26.0f, py + 6.0f, 312.0f, 16.0f), juce::Justification::centredLeft, false);
    g.drawText (juce::String ("OUTPUT AGAINST ") + (readings.useReference ? "REFERENCE" : "GENRE TARGET"),
                juce::Rectangle<float> (px + 76.0f, py + 6.0f, 262.0f, 16.0f), juce::Justification::centredLeft, false);

    // Band lines.
    g.setFont (uiMonoFont (10.0f));
    // Seven band lines, 13 units apart, with the selected band highlighted.
    for (int i = 0; i < 7; ++i)
    {
        g.setColour (i == selectedBand ? palette.brightAmber : palette.lightText.withAlpha ((juce::uint8) 0xcc));
        g.drawText (pageText::eqBandLine (eq, i), juce::Rectangle<float> (bottomArea.getX(), bottomArea.getY() + 13.0f * (float) i, bottomArea.getWidth(), 13.0f),
                    juce::Justification::centredLeft, false);
    }

    g.setFont (uiFont (10.0f));
    g.setColour (palette.grey);
    g.drawText ("Drag a node: across for frequency, up and down for gain. Double-click to zero it.",
                juce::Rectangle<float> (bottomArea.getX(), bottomArea.getBottom() - 12.0f, bottomArea.getWidth(), 12.0f),
                juce::Justification::centredLeft, false);

    paintSideColumn (g, eqIndex);
}

} // namespace qh::ui
