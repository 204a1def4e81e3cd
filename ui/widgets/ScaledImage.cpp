#include "ui/widgets/ScaledImage.h"

namespace qh::ui
{

const juce::Image& ScaledImage::forSize (const juce::Image& image, int width, int height)
{
    if (width <= 0 || height <= 0 || (width == image.getWidth() && height == image.getHeight()))
        return image;

    if (source.getPixelData() != image.getPixelData() || scaled.getWidth() != width || scaled.getHeight() != height)
    {
        source = image;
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

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto side = juce::roundToInt (area.getWidth() * scale);
    const auto& pixels = forSize (strip, side, side * frameCount);
    const auto w = pixels.getWidth();

    g.drawImage (pixels.getClippedImage ({ 0, w * frame, w, w }), area, juce::RectanglePlacement::stretchToFit);
}

} // namespace qh::ui
