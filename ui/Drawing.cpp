#include "ui/Drawing.h"

namespace qh::ui
{

void drawSpacedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     juce::Justification justification, float extraKerning, bool ellipsisIfTooLong)
{
    const auto saved = g.getCurrentFont();
    auto spaced = saved;
    spaced.setExtraKerningFactor (extraKerning);
    g.setFont (spaced);
    g.drawText (text, area, justification, ellipsisIfTooLong);
    g.setFont (saved);
}

void drawImageCentred (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float opacity)
{
    if (image.isNull() || ! (opacity > 0.0f))
        return;

    const auto w = (float) image.getWidth() * 0.5f;
    const auto h = (float) image.getHeight() * 0.5f;

    // setOpacity rewrites the current fill's alpha, so the caller's fill is
    // saved and restored with the rest of the state.
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (juce::jmin (opacity, 1.0f));
    g.drawImage (image, { centre.x - w * 0.5f, centre.y - h * 0.5f, w, h }, juce::RectanglePlacement::stretchToFit);
}

} // namespace qh::ui
