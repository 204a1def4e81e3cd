#pragma once

#include "ui/widgets/KeyFaces.h"

#include <juce_graphics/juce_graphics.h>

// The panel's artwork, each image drawn at twice the panel resolution.
namespace qh::art
{

enum class KeyState
{
    up,
    down,
    lit
};

juce::Image drawFace();
juce::Image drawKnobStrip (int frameSide, float knobRadiusUnits);
juce::Image drawKey (const qh::ui::KeyFace& face, KeyState state);
juce::Image drawLamp (bool on);
juce::Image drawMeterGlass();
juce::Image drawScreenGlass();

// A transparent ARGB image and a context on it scaled to panel units.
struct Canvas
{
    Canvas (int pixelWidth, int pixelHeight);

    juce::Image image;
    juce::Graphics g;
};

// A sunken window: dark fill, shadow along the top edge, light along the bottom.
void drawRecess (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill, float corner);

} // namespace qh::art
