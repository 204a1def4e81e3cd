/*
 * One line of text in a single colour and font. setText repaints only when the text or the colour
 * changes; changing the height, the font choice or the justification does not repaint by itself.
 */
#include "ui/widgets/LcdText.h"

#include "ui/Fonts.h"

namespace qh::ui
{

LcdText::LcdText()
{
    setInterceptsMouseClicks (false, false);
}

void LcdText::setText (const juce::String& newText, juce::Colour newColour)
{
    if (newText == text && newColour == colour)
        return;

    text = newText;
    colour = newColour;
    repaint();
}

void LcdText::paint (juce::Graphics& g)
{
    g.setColour (colour);
    g.setFont (mono ? uiMonoFont (textHeight) : uiFont (textHeight));
    // The text is inset 7 units on each side, and text too long for that ends in an ellipsis.
    g.drawText (text, juce::Rectangle<float> (7.0f, 0.0f, (float) juce::jmax (getWidth() - 14, 0), (float) getHeight()),
                justification, true);
}

} // namespace qh::ui
