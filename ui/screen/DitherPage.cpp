// The DITHER page: the noise of flat and shaped dither per third octave.
#include "ui/screen/Screen.h"

#include "dsp/Dither.h"
#include "ui/Fonts.h"
#include "ui/screen/PageTexts.h"
#include "ui/Palette.h"

#include <cmath>
#include <complex>

namespace qh::ui
{

namespace
{
// The number of x positions sampled across the plot for both the flat and the shaped curve.
constexpr int curvePoints = 200;

// The error feedback's noise gain at w: |1 - h1 z - h2 z^2 - h3 z^3|^2 in dB,
// z = e^(-jw).
double shapingGainDb (double w)
{
    // Only the first three coefficients are read, as the three feedback taps in the formula above.
    const auto* h = dsp::Dither::shapingCoefficients;
    const std::complex<double> z = std::polar (1.0, -w);
    const auto response = 1.0 - h[0] * z - h[1] * z * z - h[2] * z * z * z;
    // The 1e-20 floor keeps log10 finite where the response nulls, giving -200 dB instead of minus
    // infinity.
    return 10.0 * std::log10 (std::max (std::norm (response), 1e-20));
}
} // namespace

void Screen::paintDitherPage (juce::Graphics& g)
{
    const auto& di = settings.dither;
    const double fs = readings.sampleRate;
    // At or above shapingMaxSampleRate the shaped curve is not drawn, and a chosen shape counts as
    // off.
    const bool shapingPossible = fs < dsp::Dither::shapingMaxSampleRate;
    const bool shaping = di.shape == 1 && shapingPossible;
    const double flat = pageText::ditherFlatLevelDb (di.bits);

    paintPageHeader (g, "DITHER", pageText::ditherSubtitle (di, fs));

    paintAxes (g, false, 0.0f);
    g.setColour (palette.screenBackground);
    // Covers the strip to the left of the plot that paintAxes labelled, so the dBFS labels written
    // below stand alone.
    g.fillRect (juce::Rectangle<float> (plotArea.getX() - 42.0f, plotArea.getY() - 2.0f, 40.0f, plotArea.getHeight() + 4.0f));

    // The level scale runs from -80 dBFS at the top to -180 at the bottom, 100 dB over the plot
    // height, so -130 sits halfway down. Levels outside that range clamp to the edges.
    auto levelY = [&] (double v) { return plotArea.getY() + juce::jlimit (0.0f, 1.0f, (float) (-80.0 - v) / 100.0f) * plotArea.getHeight(); };
    g.setFont (uiMonoFont (9.6f));
    for (int v = -80; v >= -180; v -= 20)
    {
        const float y = levelY (v);
        g.setColour (palette.gridDark);
        g.fillRect (juce::Rectangle<float> (plotArea.getX(), y, plotArea.getWidth(), 1.0f));
        g.setColour (palette.grey);
        g.drawText (juce::String (v), juce::Rectangle<float> (plotArea.getX() - 40.0f, y - 6.0f, 34.0f, 12.0f), juce::Justification::centredRight, false);
    }

    juce::Path flatCurve, shapedCurve;
    for (int i = 0; i < curvePoints; ++i)
    {
        const float x = plotArea.getX() + (float) i * plotArea.getWidth() / (float) (curvePoints - 1);
        // Maps x to frequency on a log scale from 20 Hz to 20 kHz; halfway across is 20 *
        // sqrt(1000), about 632 Hz.
        const double f = 20.0 * std::pow (1000.0, juce::jlimit (0.0, 1.0, (double) ((x - plotArea.getX()) / plotArea.getWidth())));
        // The flat noise spread evenly up to fs / 2, read in a third-octave
        // band (0.2316 f wide).
        const double w = 10.0 * std::log10 (f * 0.2316 / (fs / 2.0)) + flat;
        // The frequency is clamped just under Nyquist so the angle stays below pi; at 48 kHz, 20
        // kHz maps to about 0.83 pi. The shaped curve is the flat curve plus this gain.
        const double b = shapingPossible ? shapingGainDb (2.0 * juce::MathConstants<double>::pi * std::min (f, 0.499 * fs) / fs) : 0.0;
        const juce::Point<float> a (x, levelY (w)), s (x, levelY (w + b));
        // The first sample starts both subpaths; every later one extends them.
        if (i == 0)
        {
            flatCurve.startNewSubPath (a);
            shapedCurve.startNewSubPath (s);
        }
        else
        {
            flatCurve.lineTo (a);
            shapedCurve.lineTo (s);
        }
    }
    g.setColour (palette.midGrey);
    g.strokePath (flatCurve, juce::PathStrokeType (1.4f));
    if (shapingPossible)
    {
        // When shaping is possible but not selected, the shaped curve is still drawn, faded, for
        // comparison.
        g.setColour (shaping ? palette.amber : palette.amber.withAlpha ((juce::uint8) 0x59));
        g.strokePath (shapedCurve, juce::PathStrokeType (2.0f));
    }

    const float px = plotArea.getX(), py = plotArea.getY();
    g.setColour (palette.screenBackground.withAlpha ((juce::uint8) 0xd9));
    // A translucent backdrop keeps the legend readable over the curves.
    g.fillRect (juce::Rectangle<float> (px + 4.0f, py + 4.0f, 368.0f, 20.0f));
    g.setColour (palette.midGrey);
    g.fillRect (juce::Rectangle<float> (px + 8.0f, py + 13.0f, 14.0f, 2.0f));
    g.setColour (palette.amber);
    g.fillRect (juce::Rectangle<float> (px + 72.0f, py + 13.0f, 14.0f, 2.0f));
    g.setFont (uiBoldFont (9.6f));
    g.setColour (palette.lightText.withAlpha ((juce::uint8) 0xd9));
    g.drawText ("FLAT", juce::Rectangle<float> (px + 26.0f, py + 6.0f, 342.0f, 16.0f), juce::Justification::centredLeft, false);
    g.drawText ("SHAPED  (noise per 1/3 octave, dBFS)", juce::Rectangle<float> (px + 90.0f, py + 6.0f, 278.0f, 16.0f),
                juce::Justification::centredLeft, false);

    g.setFont (uiMonoFont (11.0f));
    g.setColour (palette.lightText);
    // The status line depends on the bit depth and on whether the dither module is on in the
    // readings.
    g.drawText (pageText::ditherStatus (di.bits, readings.moduleOn[ditherIndex]),
                juce::Rectangle<float> (bottomArea.getX(), bottomArea.getY(), bottomArea.getWidth(), 16.0f), juce::Justification::centredLeft, false);

    // The explanation starts 22 units down, under the single status line.
    drawExplanation (g,
                     "Dither turns the rounding to fewer bits into a steady, quiet hiss instead of distortion on fades and reverb tails. "
                     "Use it once, at the very end: for a 16-bit file switch it on here and leave Live's export dither off. "
                     "Shaping lowers the hiss around 1-6 kHz, where hearing is most sensitive, and moves it above 10 kHz. "
                     "Digital silence stays silent.",
                     bottomArea.withTrimmedTop (22.0f), 5);

    paintSideColumn (g, ditherIndex);
}

} // namespace qh::ui
