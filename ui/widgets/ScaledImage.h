#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qh::ui
{

// Draws artwork stretched over an area from a copy resampled once to the
// device's pixel size. The artwork is made at twice the panel resolution;
// filtering it down on every paint costs the software renderer several times
// more than copying pixels of the right size. Message thread only.
class ScaledImage
{
public:
    // The whole image over the area.
    void draw (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area);

    // One frame of a strip of square frames stacked top to bottom.
    void drawFrame (juce::Graphics& g, const juce::Image& strip, int frame, int frameCount, juce::Rectangle<float> area);

private:
    // The resampled copy of a whole source at a pixel size; the source itself
    // when it already has that size or no resampling is possible.
    const juce::Image& forSize (const juce::Image& source, int width, int height);

    juce::Image source, scaled;
    int scaledFrame = -1; // the strip's frame that scaled holds, if any
};

} // namespace qh::ui
