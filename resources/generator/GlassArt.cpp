/*
 * Renders the lamp images and the glass overlays drawn over the meter and screen windows, each on
 * its own transparent Canvas. The meter glass and the screen glass share two helpers: one shades
 * the inner edges and one lays a faint reflection. They differ only in size, shadow depth and
 * strength, and the pivot cover on the meter.
 */
#include "resources/generator/Artwork.h"

// Lamps and the glass over the meters and the screen. Glass is mostly clear:
// shadowed edges, a faint reflection, and for the meters a cover over the
// needle's pivot.
namespace qh::art
{

juce::Image drawLamp (bool on)
{
    Canvas canvas (70, 70);
    auto& g = canvas.g;
    // The 70 pixel canvas spans 35 units, so this centre sits in its middle.
    const juce::Point<float> c (17.5f, 17.5f);

    if (on)
    {
        // The radial gradient reaches from the centre to 17.5 units, so the halo fades to nothing
        // exactly at the canvas edge.
        juce::ColourGradient halo (juce::Colour (0x90FFB24E), c.x, c.y, juce::Colour (0x00FFB24E), c.x + 17.5f, c.y, true);
        g.setGradientFill (halo);
        g.fillEllipse (juce::Rectangle<float> (35.0f, 35.0f).withCentre (c));
    }

    g.setColour (juce::Colour (0xFF151817));
    g.fillEllipse (juce::Rectangle<float> (15.0f, 15.0f).withCentre (c));

    juce::ColourGradient dome (on ? juce::Colour (0xFFFFF0C8) : juce::Colour (0xFF5A4128), c.x - 2.0f, c.y - 4.0f,
                               on ? juce::Colour (0xFFF28A1C) : juce::Colour (0xFF2A1E14), c.x + 2.0f, c.y + 5.0f, false);
    g.setGradientFill (dome);
    g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (c));

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (on ? 0xA0 : 0x40)));
    g.fillEllipse (juce::Rectangle<float> (3.6f, 2.4f).withCentre (c.translated (-1.8f, -2.6f)));
    return canvas.image;
}

namespace
{
void drawEdgeShadows (juce::Graphics& g, juce::Rectangle<float> area, float depth, juce::uint8 alpha)
{
    const auto dark = juce::Colours::black.withAlpha (alpha);
    const auto clear = juce::Colours::transparentBlack;
    const auto x = area.getX(), y = area.getY(), r = area.getRight(), b = area.getBottom();

    // The top edge gets the deepest band, 1.5 times the depth, at full alpha. The bottom edge is
    // shaded at 0.6 of that strength and each side at 0.8, as if the light came from above.
    g.setGradientFill ({ dark, 0.0f, y, clear, 0.0f, y + depth * 1.5f, false });
    g.fillRect (area.withHeight (depth * 1.5f));
    g.setGradientFill ({ dark.withMultipliedAlpha (0.6f), 0.0f, b, clear, 0.0f, b - depth, false });
    g.fillRect (area.withTrimmedTop (area.getHeight() - depth));
    g.setGradientFill ({ dark.withMultipliedAlpha (0.8f), x, 0.0f, clear, x + depth, 0.0f, false });
    g.fillRect (area.withWidth (depth));
    g.setGradientFill ({ dark.withMultipliedAlpha (0.8f), r, 0.0f, clear, r - depth, 0.0f, false });
    g.fillRect (area.withTrimmedLeft (area.getWidth() - depth));
}

void drawReflection (juce::Graphics& g, juce::Rectangle<float> area, juce::uint8 alpha)
{
    juce::Path sheen;
    // The sheen is a slanted four-sided shape over the upper left. It runs along the top edge to
    // 62 % of the width, cuts back to 30 % at 55 % of the height, and fades to clear at that same
    // height.
    sheen.startNewSubPath (area.getX(), area.getY());
    sheen.lineTo (area.getX() + area.getWidth() * 0.62f, area.getY());
    sheen.lineTo (area.getX() + area.getWidth() * 0.30f, area.getY() + area.getHeight() * 0.55f);
    sheen.lineTo (area.getX(), area.getY() + area.getHeight() * 0.55f);
    sheen.closeSubPath();
    g.setGradientFill ({ juce::Colours::white.withAlpha (alpha), area.getX(), area.getY(), juce::Colours::transparentWhite,
                         area.getX(), area.getY() + area.getHeight() * 0.55f, false });
    g.fillPath (sheen);
}
} // namespace

juce::Image drawMeterGlass()
{
    Canvas canvas (256, 208);
    auto& g = canvas.g;
    // The area is 128 by 104 units, the same size as each meter window on the face.
    const juce::Rectangle<float> area (128.0f, 104.0f);

    drawEdgeShadows (g, area, 6.0f, 0x70);
    drawReflection (g, area, 0x2A);

    g.setColour (juce::Colour (0xFF161917));
    g.drawRoundedRectangle (area.reduced (1.0f), 3.0f, 2.0f);

    // Pivot cover, centred where the needle turns.
    const juce::Point<float> pivot (64.0f, 104.0f - 13.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x50));
    // The dark disc is offset down and to the right and is 2 units wider than the cap, so it shows
    // as a drop shadow.
    g.fillEllipse (juce::Rectangle<float> (17.0f, 17.0f).withCentre (pivot.translated (0.6f, 1.2f)));
    g.setGradientFill ({ juce::Colour (0xFF5B615D), pivot.x - 3.0f, pivot.y - 6.0f, juce::Colour (0xFF1C1F1D), pivot.x + 3.0f,
                         pivot.y + 6.0f, false });
    g.fillEllipse (juce::Rectangle<float> (15.0f, 15.0f).withCentre (pivot));
    return canvas.image;
}

juce::Image drawScreenGlass()
{
    Canvas canvas (1808, 952);
    auto& g = canvas.g;
    // The area is 904 by 476 units, the size of the glass bed filled on the face.
    const juce::Rectangle<float> area (904.0f, 476.0f);

    drawEdgeShadows (g, area, 10.0f, 0x80);
    drawReflection (g, area, 0x0C);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xC0));
    g.drawRoundedRectangle (area.reduced (1.0f), 4.0f, 2.0f);
    return canvas.image;
}

} // namespace qh::art
