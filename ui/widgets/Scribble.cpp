/*
 * Paints the title in small bold, spaced grey text in a 14-pixel band at the top. The value goes
 * below it in larger monospaced light text. Both are centred and inset 3 pixels from the sides.
 */
#include "ui/widgets/Scribble.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace qh::ui
{

Scribble::Scribble()
{
    setInterceptsMouseClicks (false, false);
}

void Scribble::paint (juce::Graphics& g)
{
    const auto W = (float) juce::jmax (getWidth() - 6, 0);
    const auto H = (float) juce::jmax (getHeight() - 4, 0);

    g.setColour (palette.grey);
    g.setFont (uiBoldFont (8.8f));
    drawSpacedText (g, title, { 3.0f, 2.0f, W, 14.0f }, juce::Justification::centred, 0.06f);

    g.setColour (palette.lightText);
    g.setFont (uiMonoFont (10.4f));
    // The value band starts at y 16 and ends 2 pixels above the bottom edge, clamped at zero
    // height.
    g.drawText (value, juce::Rectangle<float> (3.0f, 16.0f, W, juce::jmax (H + 2.0f - 16.0f, 0.0f)),
                juce::Justification::centred, false);
}

} // namespace qh::ui
