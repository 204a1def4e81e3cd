// The SATURATION page: the chosen curve at the current drive, where the
// level now entering it sits, and the harmonics that level makes.
#include "ui/screen/Screen.h"

#include "dsp/Saturation.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/screen/PageTexts.h"

#include <cmath>

namespace qh::ui
{

namespace
{
// Levels of harmonics 1..7 of a sine of amplitude p through the curve.
void harmonicMagnitudes (int type, double p, double (&magnitude)[8])
{
    // A 256-point discrete Fourier projection over one cycle; dividing by 128 (half the point
    // count) makes a harmonic of amplitude A come out as magnitude A. Index 0 stays unused.
    double re[8] {}, im[8] {};
    for (int j = 0; j < 256; ++j)
    {
        const double a = juce::MathConstants<double>::twoPi * j / 256.0;
        const double e = dsp::saturationCurve (type, p * std::sin (a));
        for (int k = 1; k <= 7; ++k)
        {
            re[k] += std::cos (k * a) * e / 128.0;
            im[k] += std::sin (k * a) * e / 128.0;
        }
    }
    for (int k = 1; k <= 7; ++k)
        magnitude[k] = std::hypot (re[k], im[k]);
}
} // namespace

void Screen::paintSaturationPage (juce::Graphics& g)
{
    const auto& sa = settings.saturation;
    // Clamped so an out-of-range setting still selects one of the three curves.
    const int type = juce::jlimit (0, 2, sa.type);
    const juce::Rectangle<float> box (plotArea.getX() + 10.0f, plotArea.getY() + 6.0f, 280.0f, 280.0f);
    // The box is 280 units square, so input and output values of -1..1 take 140 units per unit
    // from the centre.
    const float cx = box.getX() + 140.0f, cy = box.getY() + 140.0f;
    // d is half the linear drive: 0 dB gives 0.5, and +6 dB gives about 0.5 × 1.995 ≈ 1.0.
    const double d = 0.5 * std::pow (10.0, sa.driveDb / 20.0);
    // The linear peak now entering, capped at 4 (about +12 dB); -6 dB gives about 0.501.
    const double p = std::min (std::pow (10.0, readings.saturationPeakDb / 20.0), 4.0);

    paintPageHeader (g, "SATURATION", pageText::saturationSubtitle (type));

    g.setColour (palette.gridDark);
    g.drawRect (box, 1.0f);
    g.fillRect (juce::Rectangle<float> (cx, box.getY(), 1.0f, 280.0f));
    g.fillRect (juce::Rectangle<float> (box.getX(), cy, 280.0f, 1.0f));
    g.setColour (palette.gridMajor);
    // The bottom-left to top-right diagonal is y = x, the line an unchanged signal would follow.
    g.drawLine (box.getX(), box.getBottom(), box.getRight(), box.getY(), 1.0f);

    juce::Path curve;
    for (int i = 0; i <= 200; ++i)
    {
        // x sweeps -1..1 in 201 points. The curve gets x·d and its output is divided by d again,
        // so a curve that passed its input through unchanged would lie on the diagonal. The clamp
        // to ±1.2 keeps the path close to the box.
        const double x = 2.0 * i / 200.0 - 1.0;
        const double y = juce::jlimit (-1.2, 1.2, dsp::saturationCurve (type, x * d) / d);
        const juce::Point<float> point (box.getX() + (float) (x + 1.0) * 140.0f, box.getBottom() - (float) (y + 1.0) * 140.0f);
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    g.setColour (palette.amber);
    g.strokePath (curve, juce::PathStrokeType (2.0f));

    g.setColour (palette.brightAmber.withAlpha ((juce::uint8) 0x80));
    // The level marker sits at p/d in plot units, capped at 1 so it stops at the right edge; p 0.5
    // with d 1.0 puts it 70 units right of centre.
    g.fillRect (juce::Rectangle<float> (cx + (float) std::min (p / d, 1.0) * 140.0f - 1.0f, box.getY(), 2.0f, 280.0f));

    double magnitude[8] {};
    harmonicMagnitudes (type, p, magnitude);
    // The floor keeps the ratios below finite when the input is silent and the fundamental is
    // zero.
    const double fundamental = std::max (magnitude[1], 1e-9);

    const float left = box.getRight() + 40.0f, width = plotArea.getRight() - box.getRight() - 50.0f;
    g.setFont (uiBoldFont (10.0f));
    g.setColour (palette.lightText);
    g.drawText ("HARMONICS AT THE CURRENT LEVEL", juce::Rectangle<float> (left, box.getY(), width, 14.0f), juce::Justification::centredLeft, false);

    // Width is split into seven columns, but the loop below fills only six (H2..H7), leaving the
    // last column free.
    const float column = width / 7.0f, barWidth = 0.6f * column;
    g.setFont (uiMonoFont (9.6f));
    for (int k = 2; k <= 7; ++k)
    {
        // Each harmonic in dB relative to the fundamental, floored at -240 dB.
        const double level = 20.0 * std::log10 (std::max (magnitude[k] / fundamental, 1e-12));
        // Maps -90..-10 dB onto 0..240 units of bar height; -50 dB gives 40/80 × 240 = 120 units.
        const float h = juce::jlimit (0.0f, 1.0f, (float) (level + 90.0) / 80.0f) * 240.0f;
        const float x = left + (float) (k - 2) * column;
        // Odd harmonics are drawn cyan and even ones amber.
        g.setColour (k % 2 == 1 ? palette.cyan : palette.amber);
        g.fillRect (juce::Rectangle<float> (x, box.getBottom() - 18.0f - h, barWidth, h));
        g.setColour (palette.grey);
        g.drawText ("H" + juce::String (k), juce::Rectangle<float> (x - 4.0f, box.getBottom() - 14.0f, barWidth + 8.0f, 12.0f),
                    juce::Justification::centred, false);
        g.drawText (juce::String (juce::roundToInt (level)),
                    juce::Rectangle<float> (x - 6.0f, box.getBottom() - 18.0f - h - 13.0f, barWidth + 12.0f, 12.0f),
                    juce::Justification::centred, false);
    }

    g.setFont (uiMonoFont (10.4f));
    g.setColour (palette.lightText);
    // The page's settings line across the top of the bottom area.
    g.drawText (pageText::saturationSettingsLine (sa),
                juce::Rectangle<float> (bottomArea.getX(), bottomArea.getY(), bottomArea.getWidth(), 14.0f), juce::Justification::centredLeft, false);

    // Lists the report notes for this page's module beside the plot.
    paintSideColumn (g, saturationIndex);
}

} // namespace qh::ui
