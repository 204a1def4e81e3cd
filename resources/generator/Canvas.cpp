/*
 * Gives the artwork generators a shared drawing surface and a sunken-window helper. A Canvas owns
 * a cleared ARGB image and a Graphics scaled by 2, so callers draw in panel units onto a bitmap of
 * twice the size.
 */
#include "resources/generator/Artwork.h"

namespace qh::art
{

Canvas::Canvas (int pixelWidth, int pixelHeight)
    : image (juce::Image::ARGB, pixelWidth, pixelHeight, true, juce::SoftwareImageType()),
      g (image)
{
    // Because of this scale, a 2560 by 1600 pixel canvas takes 1280 by 800 units of drawing.
    g.addTransform (juce::AffineTransform::scale (2.0f));
}

void drawRecess (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill, float corner)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    g.fillRoundedRectangle (area.expanded (1.0f).translated (0.0f, 1.0f), corner + 1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x70));
    g.fillRoundedRectangle (area.expanded (1.0f).translated (0.0f, -0.5f), corner + 1.0f);
    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);

    // The shading is darkest at the top edge and fades over 8 units, or over the whole height when
    // the area is shorter than that.
    juce::ColourGradient shade (juce::Colours::black.withAlpha ((juce::uint8) 0x60), 0.0f, area.getY(),
                                juce::Colours::transparentBlack, 0.0f, area.getY() + juce::jmin (8.0f, area.getHeight()),
                                false);
    g.setGradientFill (shade);
    g.fillRoundedRectangle (area, corner);
}

} // namespace qh::art
