/*
 * Draws images at the device's physical pixel size from one cached resampled copy that draw and
 * drawFrame share. The fields source, scaled and scaledFrame key that cache, so switching images,
 * or between a whole image and a frame, rebuilds it.
 */
#include "ui/widgets/ScaledImage.h"

namespace qh::ui
{

const juce::Image& ScaledImage::forSize (const juce::Image& image, int width, int height)
{
    // No resampling is done when the target is empty or already matches: an 80-pixel image drawn
    // in a 40-pixel area at scale 2 is returned as it is.
    if (width <= 0 || height <= 0 || (width == image.getWidth() && height == image.getHeight()))
        return image;

    // A non-negative scaledFrame means the cache holds a strip frame rather than a whole image, so
    // it is rebuilt even at an equal size.
    if (source.getPixelData() != image.getPixelData() || scaledFrame >= 0 || scaled.getWidth() != width
        || scaled.getHeight() != height)
    {
        source = image;
        scaledFrame = -1;
        scaled = image.rescaled (width, height, juce::Graphics::highResamplingQuality);
    }

    return scaled;
}

void ScaledImage::draw (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    if (image.isNull())
        return;

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto& pixels = forSize (image, juce::roundToInt (area.getWidth() * scale), juce::roundToInt (area.getHeight() * scale));
    g.drawImage (pixels, area, juce::RectanglePlacement::stretchToFit);
}

void ScaledImage::drawFrame (juce::Graphics& g, const juce::Image& strip, int frame, int frameCount,
                             juce::Rectangle<float> area)
{
    if (strip.isNull() || frameCount <= 0)
        return;

    // Only the frame shown is resampled, when it changes: the whole strip
    // would cost every knob tens of frames' work, and memory, on its first paint.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto side = juce::roundToInt (area.getWidth() * scale);
    const auto w = strip.getWidth();
    // Frames are square and as wide as the strip, so frame 3 of a 64-pixel-wide strip starts at y
    // 192.
    const auto framePixels = strip.getClippedImage ({ 0, w * frame, w, w });
    if (side <= 0 || side == w)
    {
        g.drawImage (framePixels, area, juce::RectanglePlacement::stretchToFit);
        return;
    }

    // Only the width is compared because frames are square.
    if (source.getPixelData() != strip.getPixelData() || scaledFrame != frame || scaled.getWidth() != side)
    {
        source = strip;
        scaledFrame = frame;
        scaled = framePixels.rescaled (side, side, juce::Graphics::highResamplingQuality);
    }

    g.drawImage (scaled, area, juce::RectanglePlacement::stretchToFit);
}

} // namespace qh::ui
