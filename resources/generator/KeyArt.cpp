#include "resources/generator/Artwork.h"

// Push keys. The face sits inside the family's margin, which holds only its
// shadow. Light keys carry dark captions; the TO TARGET key is dark under a
// cream caption; the module keys are dark with an indicator light.
namespace qh::art
{

namespace
{
bool isDarkFamily (const juce::String& family) { return family == "trimkey" || family == "modkey"; }
} // namespace

juce::Image drawKey (const qh::ui::KeyFace& face, KeyState state)
{
    Canvas canvas (face.pixelWidth, face.pixelHeight);
    auto& g = canvas.g;
    const juce::String family (face.family);

    const auto bounds = juce::Rectangle<float> ((float) face.pixelWidth * 0.5f, (float) face.pixelHeight * 0.5f);
    auto key = bounds.reduced ((float) face.marginX, (float) face.marginY);
    const auto down = state == KeyState::down;
    const auto lit = state == KeyState::lit;
    const auto corner = 3.0f;

    // Shadow in the margin: deep under a raised key, short under a pressed one.
    const auto drop = down ? 0.8f : 2.4f;
    for (int i = 3; i >= 1; --i)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (0x1C * (4 - i))));
        g.fillRoundedRectangle (key.expanded ((float) i * 0.9f).translated (0.0f, drop), corner + (float) i);
    }

    if (down)
        key = key.translated (0.0f, 1.0f);

    juce::Colour top, bottom;
    if (isDarkFamily (family))
    {
        top = lit ? juce::Colour (0xFF4C524E) : juce::Colour (0xFF434945);
        bottom = juce::Colour (0xFF222624);
    }
    else if (lit)
    {
        top = juce::Colour (0xFFFFD08A);
        bottom = juce::Colour (0xFFE79A3A);
    }
    else
    {
        top = juce::Colour (0xFFD9D5C7);
        bottom = juce::Colour (0xFFA9A596);
    }

    if (down)
        std::swap (top, bottom);

    juce::ColourGradient fill (top, 0.0f, key.getY(), bottom, 0.0f, key.getBottom(), false);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (key, corner);

    // A bright top edge and a dark rim.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (down ? 0x10 : 0x40)));
    g.fillRoundedRectangle (key.withHeight (1.5f).reduced (2.0f, 0.0f).translated (0.0f, 0.6f), 0.7f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x90));
    g.drawRoundedRectangle (key.reduced (0.5f), corner, 1.0f);

    if (lit && ! isDarkFamily (family))
    {
        // Glow from behind the keycap.
        juce::ColourGradient glow (juce::Colour (0x60FFF2D0), key.getCentreX(), key.getCentreY(),
                                   juce::Colour (0x00FFB24E), key.getRight(), key.getCentreY(), true);
        g.setGradientFill (glow);
        g.fillRoundedRectangle (key.reduced (1.0f), corner);
    }

    if (family == "modkey")
    {
        const auto led = juce::Rectangle<float> (9.0f, 9.0f).withCentre (key.getCentre());
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xA0));
        g.fillEllipse (led.expanded (1.0f));
        juce::ColourGradient light (lit ? juce::Colour (0xFFFFE3A8) : juce::Colour (0xFF4A3A24), led.getCentreX(),
                                    led.getY(), lit ? juce::Colour (0xFFF2A23C) : juce::Colour (0xFF241C12),
                                    led.getCentreX(), led.getBottom(), false);
        g.setGradientFill (light);
        g.fillEllipse (led);
    }

    return canvas.image;
}

} // namespace qh::art
