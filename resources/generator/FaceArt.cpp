#include "resources/generator/Artwork.h"

// The panel body under the printed face: painted metal with the sunken
// windows of the screen, meters, help strip, choice windows and LCDs, and
// the wells of the knobs. Everything printed (texts, frames, scales) is drawn
// by the editor over this.
namespace qh::art
{

namespace
{
const juce::Colour lcdFill { 0xFF111513 };

void drawScrew (juce::Graphics& g, juce::Point<float> c)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (c.translated (0.0f, 0.8f)));
    juce::ColourGradient head (juce::Colour (0xFF8D948F), c.x - 3.0f, c.y - 4.0f, juce::Colour (0xFF3A3F3C), c.x + 3.0f,
                               c.y + 4.0f, false);
    g.setGradientFill (head);
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (c));
    g.setColour (juce::Colour (0xFF25292A));
    g.drawLine (c.x - 3.4f, c.y + 1.6f, c.x + 3.4f, c.y - 1.6f, 1.4f);
}

void drawKnobWell (juce::Graphics& g, float cx, float cy, float radius)
{
    juce::ColourGradient well (juce::Colours::black.withAlpha ((juce::uint8) 0x90), cx, cy,
                               juce::Colours::transparentBlack, cx, cy + radius + 6.0f, true);
    g.setGradientFill (well);
    g.fillEllipse (juce::Rectangle<float> ((radius + 6.0f) * 2.0f, (radius + 6.0f) * 2.0f).withCentre ({ cx, cy + 1.5f }));
}

void drawMeterWindow (juce::Graphics& g, juce::Rectangle<float> area)
{
    drawRecess (g, area.expanded (3.0f), juce::Colour (0xFF0C0E0D), 4.0f);
    juce::ColourGradient paper (juce::Colour (0xFFEDE6D1), 0.0f, area.getY(), juce::Colour (0xFFD9D0B6), 0.0f,
                                area.getBottom(), false);
    g.setGradientFill (paper);
    g.fillRoundedRectangle (area, 2.5f);
}
} // namespace

juce::Image drawFace()
{
    Canvas canvas (2560, 1600);
    auto& g = canvas.g;

    juce::ColourGradient body (juce::Colour (0xFF323835), 0.0f, 0.0f, juce::Colour (0xFF232826), 0.0f, 800.0f, false);
    body.addColour (0.08, juce::Colour (0xFF2E3431));
    g.setGradientFill (body);
    g.fillRect (0.0f, 0.0f, 1280.0f, 800.0f);

    // A lighter header plate and a darker lower deck for the controls.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x08));
    g.fillRect (0.0f, 0.0f, 1280.0f, 64.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x22));
    g.fillRect (0.0f, 590.0f, 1280.0f, 210.0f);

    // Bevelled outer edge.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x18));
    g.fillRect (0.0f, 0.0f, 1280.0f, 2.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x60));
    g.fillRect (0.0f, 798.0f, 1280.0f, 2.0f);
    g.fillRect (1278.0f, 0.0f, 2.0f, 800.0f);

    for (auto c : { juce::Point<float> (10.0f, 10.0f), { 1270.0f, 10.0f }, { 10.0f, 790.0f }, { 1270.0f, 790.0f } })
        drawScrew (g, c);

    // Help strip.
    drawRecess (g, { 350.0f, 12.0f, 670.0f, 44.0f }, lcdFill, 3.0f);

    // Screen bezel and glass bed.
    drawRecess (g, { 32.0f, 82.0f, 916.0f, 488.0f }, juce::Colour (0xFF0A0C0B), 6.0f);
    g.setColour (juce::Colour (0xFF0E1110));
    g.fillRect (38.0f, 88.0f, 904.0f, 476.0f);

    drawMeterWindow (g, { 984.0f, 88.0f, 128.0f, 104.0f });
    drawMeterWindow (g, { 1120.0f, 88.0f, 128.0f, 104.0f });

    // Choice windows and LCDs.
    const juce::Rectangle<float> windows[] = {
        { 34.0f, 626.0f, 168.0f, 22.0f },  { 34.0f, 668.0f, 168.0f, 22.0f },  { 34.0f, 710.0f, 168.0f, 22.0f },
        { 34.0f, 752.0f, 168.0f, 22.0f },  { 984.0f, 548.0f, 112.0f, 22.0f }, { 1104.0f, 548.0f, 142.0f, 22.0f },
        { 780.0f, 746.0f, 100.0f, 22.0f }, { 890.0f, 746.0f, 100.0f, 22.0f }, { 226.0f, 698.0f, 100.0f, 22.0f },
        { 1140.0f, 748.0f, 106.0f, 22.0f },
    };
    for (auto area : windows)
        drawRecess (g, area, lcdFill, 2.5f);

    // Chain rows.
    for (int i = 0; i < 7; ++i)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x2C));
        g.fillRoundedRectangle ({ 1022.0f, 236.0f + 33.0f * (float) i, 226.0f, 28.0f }, 3.0f);
    }

    // Knob wells: eight small assignable knobs, then INPUT, GAIN and CEILING.
    for (int i = 0; i < 8; ++i)
        drawKnobWell (g, 392.0f + 80.0f * (float) i, 648.0f, 23.0f);
    drawKnobWell (g, 1046.0f, 652.0f, 23.0f);
    drawKnobWell (g, 1122.0f, 652.0f, 30.0f);
    drawKnobWell (g, 1198.0f, 652.0f, 23.0f);

    return canvas.image;
}

} // namespace qh::art
