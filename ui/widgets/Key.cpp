/*
 * A push key painted from an image family with up, down and an optional lit image. setImages loads
 * a family and setLit switches the lit look. The mouse handlers set the pressed look and forward
 * each event to the callbacks. hitTest limits clicks and hovering to the face area, which comes
 * from the family's keyFaces entry; a family missing from that table takes clicks over its whole
 * bounds.
 */
#include "ui/widgets/Key.h"

#include "ui/Drawing.h"
#include "ui/EmbeddedResources.h"
#include "ui/Fonts.h"
#include "ui/widgets/KeyFaces.h"

namespace qh::ui
{

Key::Key (const juce::String& base, const juce::String& caption, juce::Colour captionColour)
    : label (caption), labelColour (captionColour)
{
    setImages (base);
}

void Key::setImages (const juce::String& base)
{
    if (base == imageBase)
        return;

    imageBase = base;
    upImage = loadImage (base + "_up");
    downImage = loadImage (base + "_down");

    int size = 0;
    // The lit image is loaded only when an embedded resource named base + "_lit_png" exists;
    // otherwise litImage is null and paint falls back to the up image.
    litImage = findEmbeddedResource ((base + "_lit_png").toRawUTF8(), size) != nullptr ? loadImage (base + "_lit")
                                                                                        : juce::Image();
    repaint();
}

void Key::setLit (bool on)
{
    if (lit == on)
        return;

    lit = on;
    repaint();
}

juce::Rectangle<float> Key::getFaceArea() const
{
    const auto bounds = getLocalBounds().toFloat();
    const auto* face = findKeyFace (imageBase.toRawUTF8());

    if (face == nullptr)
        return bounds;

    // The margin scales with the component, as the images do.
    const auto sx = bounds.getWidth() / ((float) face->pixelWidth * 0.5f);
    const auto sy = bounds.getHeight() / ((float) face->pixelHeight * 0.5f);
    return bounds.reduced ((float) face->marginX * sx, (float) face->marginY * sy);
}

bool Key::hitTest (int x, int y)
{
    // A point in the shadow margin misses, so a click there goes to an overlapping neighbour
    // instead.
    return getFaceArea().contains ((float) x, (float) y);
}

void Key::mouseEnter (const juce::MouseEvent&)
{
    if (onHover)
        onHover();
}

void Key::mouseExit (const juce::MouseEvent&)
{
    if (onLeave)
        onLeave();
}

void Key::mouseDown (const juce::MouseEvent& event)
{
    // The pressed look is set on every press and cleared on every release, whichever button is
    // used.
    pressed = true;
    repaint();

    if (onPress)
        onPress (event);
}

void Key::mouseUp (const juce::MouseEvent& event)
{
    pressed = false;
    repaint();

    if (onRelease)
        onRelease (event);
}

void Key::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    const juce::Rectangle<float> bounds (w, h);
    // The pressed image takes priority over the lit one, and the lit image is used only when the
    // family has one.
    if (pressed)
        downPixels.draw (g, downImage, bounds);
    else if (lit && litImage.isValid())
        litPixels.draw (g, litImage, bounds);
    else
        upPixels.draw (g, upImage, bounds);

    if (label.isEmpty())
        return;

    // Captions are drawn at most 0xE6 opaque; a caption the panel dims (an
    // empty snapshot's letter) keeps its lower alpha.
    g.setColour (labelColour.withAlpha (juce::jmin (labelColour.getAlpha(), (juce::uint8) 0xE6)));
    g.setFont (uiBoldFont (labelHeight));
    // The caption moves 1 unit down when pressed, from half a unit above centre to half a unit
    // below.
    const auto dy = pressed ? 0.5f : -0.5f;
    drawSpacedText (g, label, { 0.0f, dy, w, h }, juce::Justification::centred, 0.08f);
}

} // namespace qh::ui
