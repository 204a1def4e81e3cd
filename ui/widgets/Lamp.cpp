/*
 * An indicator lamp that draws its lit image over the unlit one at an opacity equal to its level,
 * clamped to 0..1. setLevel repaints only when the level changes noticeably.
 */
#include "ui/widgets/Lamp.h"

#include "ui/Drawing.h"
#include "ui/EmbeddedResources.h"

#include <cmath>

namespace qh::ui
{

Lamp::Lamp() : onImage (loadImage ("lamp_on")), offImage (loadImage ("lamp_off"))
{
    setInterceptsMouseClicks (false, false);
}

void Lamp::setLevel (float x)
{
    const auto a = juce::jlimit (0.0f, 1.0f, x);

    // A change from 0.50 to 0.51 does not repaint, but a change from 0.01 to 0 does, so the lamp
    // never stays faintly lit.
    if (std::abs (a - level) > 0.02f || (a == 0.0f && level != 0.0f))
    {
        level = a;
        repaint();
    }
}

void Lamp::paint (juce::Graphics& g)
{
    const juce::Point<float> c ((float) getWidth() * 0.5f, (float) getHeight() * 0.5f);
    drawImageCentred (g, offImage, c, 1.0f);
    drawImageCentred (g, onImage, c, level);
}

} // namespace qh::ui
