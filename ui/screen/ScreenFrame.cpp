// The page frame the page painters share: header, axes, paragraphs, the side
// column of notes and legend entries.
#include "ui/screen/Screen.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace qh::ui
{

namespace
{
// Minor grid lines at 3, 4, 6, 7, 8 and 9 of each decade; the labelled major lines step 1-2-5 from
// 20 Hz to 20 kHz.
constexpr float minorLines[] { 30, 40, 60, 70, 80, 90, 300, 400, 600, 700, 800, 900, 3000, 4000, 6000, 7000, 8000, 9000 };
constexpr float majorLines[] { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

juce::String frequencyLabel (float hz)
{
    // Truncates: 500 gives "500", 2000 "2k", 20000 "20k".
    return hz < 1000.0f ? juce::String ((int) hz) : juce::String ((int) (hz / 1000.0f)) + "k";
}
} // namespace

void Screen::paintPageHeader (juce::Graphics& g, const juce::String& title, const juce::String& subtitle)
{
    g.setColour (palette.lightText);
    g.setFont (uiBoldFont (11.6f));
    // Title on the left and subtitle on the right of the same area.
    drawSpacedText (g, title, titleArea, juce::Justification::centredLeft, 0.06f);

    g.setColour (palette.grey);
    g.setFont (uiMonoFont (10.0f));
    g.drawText (subtitle, titleArea, juce::Justification::centredRight, false);

    g.setColour (palette.gridDark);
    // A vertical divider 14 units left of the side column.
    g.fillRect (juce::Rectangle<float> (sideArea.getX() - 14.0f, sideArea.getY(), 1.0f, sideArea.getHeight()));
}

void Screen::paintAxes (juce::Graphics& g, bool gainScale, float range)
{
    const auto& p = plotArea;
    g.setColour (palette.gridDark);
    for (auto hz : minorLines)
        g.fillRect (juce::Rectangle<float> (freqToX (hz), p.getY(), 1.0f, p.getHeight()));

    g.setFont (uiMonoFont (9.6f));
    for (auto hz : majorLines)
    {
        const float x = freqToX (hz);
        g.setColour (palette.gridMajor);
        g.fillRect (juce::Rectangle<float> (x, p.getY(), 1.0f, p.getHeight()));
        g.setColour (palette.grey);
        g.drawText (frequencyLabel (hz), juce::Rectangle<float> (x - 20.0f, p.getBottom() + 4.0f, 40.0f, 12.0f),
                    juce::Justification::centred, false);
    }

    // Draws one horizontal grid line with its label right-aligned in a 34-unit box left of the
    // plot.
    auto level = [&] (float y, bool major, const juce::String& label) {
        g.setColour (major ? palette.gridMajor : palette.gridDark);
        g.fillRect (juce::Rectangle<float> (p.getX(), y, p.getWidth(), 1.0f));
        g.setColour (palette.grey);
        g.drawText (label, juce::Rectangle<float> (p.getX() - 40.0f, y - 6.0f, 34.0f, 12.0f),
                    juce::Justification::centredRight, false);
    };

    if (gainScale)
    {
        // A range of 14..16 steps by 5 dB, so 15 gives seven lines from -15 to +15; any other
        // range gives five lines at halves, so 24 gives -24, -12, 0, 12, 24. The 0.01 absorbs
        // float drift, and only the 0 line is major.
        const float step = (range >= 14.0f && range <= 16.0f) ? 5.0f : range / 2.0f;
        for (float v = -range; v <= range + 0.01f; v += step)
            level (gainToY (v, range), std::abs (v) < 0.01f, (v > 0.0f ? "+" : "") + juce::String ((int) v));
    }
    else
    {
        // The level scale runs from 0 dB at the top to -90 dB at the bottom in 18 dB steps, six
        // lines.
        for (float v = 0.0f; v >= -90.0f; v -= 18.0f)
            level (p.getY() + p.getHeight() * juce::jlimit (0.0f, 1.0f, -v / 90.0f), false, juce::String ((int) v));
    }
}

bool Screen::drawTextBlock (TextColumn& column, const juce::String& text, juce::Colour colour, int module)
{
    const float width = column.area.getWidth();
    // The layout is built at the column's width, so its height already includes wrapping.
    const auto& layout = layouts.get (text, TextLayoutCache::Face::regular, 10.4f, colour, width);
    const float h = layout.getHeight();
    // A block that does not fit is not drawn, and false lets the caller stop.
    if (column.y + h > column.area.getBottom())
        return false;

    const juce::Rectangle<float> box (column.area.getX(), column.y, width, h);
    layout.draw (column.g, box);
    // A module of 0 or more records the block's area for clicks; the two vectors stay
    // index-aligned.
    if (module >= 0)
    {
        clickAreas.push_back (box);
        clickAreaModules.push_back (module);
    }
    // A 5-unit gap separates stacked blocks.
    column.y += h + 5.0f;
    return true;
}

void Screen::drawExplanation (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, int maximumLines)
{
    // Wrapped rather than fitted: JUCE's fitting squeezes a text that is up to
    // about 1.4 times the width onto one line before it would wrap it.
    area = area.toNearestInt().toFloat();
    const auto& layout = layouts.get (text, TextLayoutCache::Face::regular, 10.4f, palette.grey, area.getWidth());
    float bottom = area.getY();
    // Finds the bottom of the last whole line that fits, with 0.5 units of tolerance and at most
    // maximumLines lines.
    for (int i = 0; i < std::min (layout.getNumLines(), maximumLines); ++i)
    {
        const float lineBottom = area.getY() + layout.getLine (i).getLineBoundsY().getEnd();
        if (lineBottom > area.getBottom() + 0.5f)
            break;
        bottom = lineBottom;
    }

    juce::Graphics::ScopedSaveState state (g);
    // The full layout is drawn but clipped at that bottom, so no partial line shows; the saved
    // state drops the clip afterwards.
    g.reduceClipRegion (area.withBottom (bottom).getSmallestIntegerContainer());
    layout.draw (g, area.withHeight (layout.getHeight()));
}

void Screen::paintSideColumn (juce::Graphics& g, int module)
{
    // The click areas are rebuilt on every paint of the side column. Notes are drawn with module
    // -1, so they record none.
    clickAreas.clear();
    clickAreaModules.clear();
    TextColumn column { sideArea, sideArea.getY(), g };
    // Only this module's notes are shown, in order; the first one that does not fit ends the list,
    // even if later ones are shorter.
    for (const auto& note : notes)
        if (note.module == module && ! drawTextBlock (column, note.text, palette.lightText, -1))
            break;
}

void Screen::paintReductionLabels (juce::Graphics& g, juce::Rectangle<float> reduction)
{
    g.setFont (uiMonoFont (9.6f));
    g.setColour (palette.grey);
    // Labels at 6/12 and 12/12 of the graph's height; a height of 60 puts "-6" 30 units below the
    // top.
    for (int db : { 6, 12 })
        g.drawText ("-" + juce::String (db),
                    juce::Rectangle<float> (plotArea.getX() - 40.0f, reduction.getY() + (float) db * reduction.getHeight() / 12.0f - 6.0f, 34.0f, 12.0f),
                    juce::Justification::centredRight, false);
}

void Screen::drawLegendItem (juce::Graphics& g, juce::Rectangle<float>& row, juce::Colour colour, const juce::String& caption,
                             float width)
{
    g.setColour (colour);
    g.fillRect (juce::Rectangle<float> (row.getX(), row.getY() + row.getHeight() * 0.5f - 1.0f, 14.0f, 2.0f));
    g.setColour (palette.lightText.withAlpha ((juce::uint8) 0xd9));
    // The caption starts 18 units in, past the 14-unit colour swatch.
    g.drawText (caption, juce::Rectangle<float> (row.getX() + 18.0f, row.getY(), std::max (0.0f, row.getWidth() - 18.0f), row.getHeight()),
                juce::Justification::centredLeft, false);
    // Advances the row by the item's width, never by more than the row has left, ready for the
    // next item.
    row.removeFromLeft (std::min (width, row.getWidth()));
}

} // namespace qh::ui
