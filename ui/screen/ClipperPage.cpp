// The CLIPPER page: what the clipper shaved off the peaks over four seconds.
#include "ui/screen/Screen.h"

#include "ui/Fonts.h"
#include "ui/screen/PageTexts.h"
#include "ui/Palette.h"

namespace qh::ui
{

void Screen::paintClipperPage (juce::Graphics& g)
{
    paintPageHeader (g, "CLIPPER", pageText::clipperSubtitle (settings.clipper.ceilingDb));

    // The history box takes the top 60% of the plot area. The explanation below starts 14 units
    // under that same fraction, so the two must change together.
    const juce::Rectangle<float> box (plotArea.getX(), plotArea.getY(), plotArea.getWidth(), 0.6f * plotArea.getHeight());
    g.setColour (palette.gridDark);
    g.drawRect (box, 1.0f);
    // Drawn on a 0 to 6 dB scale to match the "0 to 6 dB" caption printed in the box; changing the
    // range means changing the caption too.
    drawRingHistory (g, readings.clipHistory.data(), box, 0.0f, 6.0f, palette.redOrange, true, true);

    g.setFont (uiBoldFont (10.0f));
    g.setColour (palette.lightText);
    g.drawText ("SHAVED OFF THE PEAKS, 0 to 6 dB, last 4 s",
                box.reduced (6.0f), juce::Justification::bottomLeft, false);

    drawExplanation (g,
                     "On loud targets a clipper takes the few drum peaks that stand above the rest before the limiter sees them. "
                     "A short clip on a transient is usually less audible than the limiter pulling the whole mix down for it.",
                     juce::Rectangle<float> (plotArea.getX(), plotArea.getY() + 0.6f * plotArea.getHeight() + 14.0f, plotArea.getWidth(), 60.0f),
                     3);

    // Drawn last so the side column for this module sits over the page.
    paintSideColumn (g, clipperIndex);
}

} // namespace qh::ui
