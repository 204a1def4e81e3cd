// The MULTIBAND page: the output spectrum split into the three bands, each
// with its gain reduction now, and the two crossovers.
#include "ui/screen/Screen.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/screen/PageTexts.h"

namespace qh::ui
{

namespace
{
// Indexed by band, 0 to 2, in the same order as mb.band and multibandReductionDb.
constexpr const char* bandNames[3] { "LOW", "MID", "HIGH" };

} // namespace

void Screen::paintMultibandPage (juce::Graphics& g)
{
    const auto& mb = settings.multiband;
    paintPageHeader (g, "MULTIBAND", "Linkwitz-Riley, phase-coherent");
    paintAxes (g, false, 0.0f);
    drawCurve (g, analysis.spectrumDb, palette.midGrey);

    // Four edges bound the three bands: the plot's left side, the two crossover frequencies mapped
    // to x, and the plot's right side.
    const float edges[4] { plotArea.getX(), freqToX (mb.crossoverLow), freqToX (mb.crossoverHigh), plotArea.getRight() };
    for (int i = 0; i < 3; ++i)
    {
        const float x = edges[i], w = edges[i + 1] - edges[i];
        const float r = readings.multibandReductionDb[i];
        g.setColour (palette.redOrange.withAlpha ((juce::uint8) 0x66));
        // The bar hangs from the top of the plot, with 12 dB filling half its height, so 3 dB
        // fills an eighth. It is inset 2 units on each side, and max keeps the width at zero or
        // more for a very narrow band.
        g.fillRect (juce::Rectangle<float> (x + 2.0f, plotArea.getY(), std::max (w - 4.0f, 0.0f),
                                            plotArea.getHeight() * 0.5f * juce::jlimit (0.0f, 1.0f, r / 12.0f)));
        // The tint marks the selected band across the full plot height.
        if (i == selectedBand)
        {
            g.setColour (palette.amber.withAlpha (0.08f));
            g.fillRect (juce::Rectangle<float> (x, plotArea.getY(), w, plotArea.getHeight()));
        }

        g.setFont (uiBoldFont (10.4f));
        g.setColour (i == selectedBand ? palette.brightAmber : palette.lightText);
        g.drawText (bandNames[i], juce::Rectangle<float> (x, plotArea.getBottom() - 34.0f, w, 14.0f), juce::Justification::centred, false);

        const float ratio = mb.band[i].ratio;
        g.setFont (uiMonoFont (9.6f));
        g.setColour (palette.grey);
        g.drawText (pageText::multibandReduction (ratio, r),
                    juce::Rectangle<float> (x, plotArea.getBottom() - 22.0f, w, 12.0f), juce::Justification::centred, false);
    }

    g.setColour (palette.amber);
    // Crossover lines are drawn after the band fills and tints, so they stay on top.
    for (float x : { edges[1], edges[2] })
        g.fillRect (juce::Rectangle<float> (x, plotArea.getY(), 1.5f, plotArea.getHeight()));

    g.setFont (uiMonoFont (10.4f));
    for (int j = 0; j < 3; ++j)
    {
        g.setColour (j == selectedBand ? palette.brightAmber : palette.lightText.withAlpha ((juce::uint8) 0xcc));
        // Band settings lines are spaced 16 units apart, with the selected band in bright amber.
        g.drawText (pageText::multibandBandLine (mb.band[j], j),
                    juce::Rectangle<float> (bottomArea.getX(), bottomArea.getY() + 16.0f * (float) j, bottomArea.getWidth(), 14.0f),
                    juce::Justification::centredLeft, false);
    }

    paintSideColumn (g, multibandIndex);
}

} // namespace qh::ui
