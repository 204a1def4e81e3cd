/*
 * Draws one film strip for a knob: every frame of rotation is stacked vertically in a single
 * image, one square frame per step. The frame count, first angle and step size come from the
 * film-strip constants. The shadow, skirt gradient and cap lighting stay the same in every frame.
 * Only the grip ridges and the pointer are rotated.
 */
#include "resources/generator/Artwork.h"

#include "ui/FilmStrip.h"

// Knob film strips: a dark skirt and a brushed cap lit from above (the light
// does not turn with the knob) and a cream pointer line that does.
namespace qh::art
{

juce::Image drawKnobStrip (int frameSide, float knobRadiusUnits)
{
    Canvas canvas (frameSide, frameSide * qh::ui::filmStripFrames);
    auto& g = canvas.g;
    // With the 2x canvas scale, a frame of 120 pixels spans 60 units.
    const auto side = (float) frameSide * 0.5f; // frame side in panel units
    const auto r = knobRadiusUnits;

    for (int frame = 0; frame < qh::ui::filmStripFrames; ++frame)
    {
        // Frame k is centred at side / 2 across and at side / 2 + k * side down.
        const juce::Point<float> c (side * 0.5f, side * 0.5f + side * (float) frame);
        const auto angle = juce::degreesToRadians (qh::ui::filmStripFirstAngle
                                                   + qh::ui::filmStripDegreesPerFrame * (float) frame);

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x70));
        g.fillEllipse (juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (c.translated (0.0f, 1.2f)));

        juce::ColourGradient skirt (juce::Colour (0xFF3A403C), c.x, c.y - r, juce::Colour (0xFF121514), c.x, c.y + r, false);
        g.setGradientFill (skirt);
        g.fillEllipse (juce::Rectangle<float> (r * 2.0f - 1.0f, r * 2.0f - 1.0f).withCentre (c));

        // Grip ridges on the skirt turn with the knob.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x55));
        // There are 24 ridges, one every 15 degrees. Each runs from 80 % to 97 % of the radius.
        for (int k = 0; k < 24; ++k)
        {
            const auto a = angle + juce::MathConstants<float>::twoPi * (float) k / 24.0f;
            // With y pointing down, an angle of 0 points straight up and the angle grows
            // clockwise. At 90 degrees, (sin, -cos) gives (1, 0), which points right.
            const juce::Point<float> dir (std::sin (a), -std::cos (a));
            g.drawLine ({ c + dir * (r * 0.80f), c + dir * (r * 0.97f) }, 1.0f);
        }

        const auto capR = r * 0.72f;
        juce::ColourGradient cap (juce::Colour (0xFF6A716C), c.x - capR * 0.5f, c.y - capR, juce::Colour (0xFF262B28),
                                  c.x + capR * 0.4f, c.y + capR, false);
        g.setGradientFill (cap);
        g.fillEllipse (juce::Rectangle<float> (capR * 2.0f, capR * 2.0f).withCentre (c));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x26));
        g.drawEllipse (juce::Rectangle<float> (capR * 2.0f - 1.0f, capR * 2.0f - 1.0f).withCentre (c), 1.0f);

        const juce::Point<float> dir (std::sin (angle), -std::cos (angle));
        g.setColour (juce::Colour (0xFFE9E1C8));
        // Knobs with a radius above 25 units get a thicker pointer line.
        g.drawLine ({ c + dir * (r * 0.22f), c + dir * (r * 0.92f) }, r > 25.0f ? 2.4f : 2.0f);
    }

    return canvas.image;
}

} // namespace qh::art
