#pragma once

#include <juce_graphics/juce_graphics.h>

// Stateless drawing helpers shared by every widget. Message thread only.
namespace qh::ui
{

// One line of text in the context's current font and colour with extra letter
// spacing; the context's font is left exactly as it was. Without the ellipsis
// flag, glyphs that do not fit are dropped, as juce::Graphics::drawText does.
void drawSpacedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     juce::Justification justification, float extraKerning, bool ellipsisIfTooLong = false);

// An image at half its pixel size, centred on a point, at an opacity. Draws
// nothing for a null image or an opacity of 0 or less; the context's state
// (opacity and fill) is the same afterwards.
void drawImageCentred (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float opacity);

} // namespace qh::ui
