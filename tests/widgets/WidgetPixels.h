#pragma once

#include "support/ComponentDriving.h"

#include <gtest/gtest.h>

// Pixel checks shared by the widget tests.
namespace qh::test
{

// Pixels a transparent widget drew on.
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area = {})
{
    return pixelBounds (image, area.isEmpty() ? image.getBounds() : area,
                        [] (juce::Colour c) { return c.getAlpha() > 40; });
}

// Ink bounds at a snapshot scale, back in component units, grown by one unit
// for anti-aliasing.
inline bool inside (juce::Rectangle<int> inkPixels, juce::Rectangle<float> box, float scale = 1.0f)
{
    const auto ink = inkPixels.toFloat() / scale;
    return box.expanded (1.0f).contains (ink);
}

// Whether the rightmost ink in an area is short, as the dots of an ellipsis
// are, against the height of the text's capitals.
inline bool endsInDots (const juce::Image& image, juce::Rectangle<int> area)
{
    const auto ink = inkBounds (image, area);
    if (ink.isEmpty())
        return false;

    const auto lastColumn = inkBounds (image, { ink.getRight() - 2, area.getY(), 2, area.getHeight() });
    return lastColumn.getHeight() * 3 < ink.getHeight();
}

} // namespace qh::test
