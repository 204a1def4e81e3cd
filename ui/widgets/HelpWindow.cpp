/*
 * A help strip that ignores the mouse. It shows a title and a value in a left column at most 150
 * units wide, with up to three wrapped lines of text to the right. setHelp stores the three texts
 * and repaints only when one of them changed.
 */
#include "ui/widgets/HelpWindow.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace qh::ui
{

HelpWindow::HelpWindow()
{
    // Clicks pass through to whatever lies beneath the strip.
    setInterceptsMouseClicks (false, false);
}

void HelpWindow::setHelp (const juce::String& newTitle, const juce::String& newValue, const juce::String& newText)
{
    if (newTitle == title && newValue == value && newText == text)
        return;

    title = newTitle;
    value = newValue;
    text = newText;
    repaint();
}

void HelpWindow::paint (juce::Graphics& g)
{
    // W and H are the area inside a 10-unit side margin and a 4-unit top margin, never negative.
    const auto W = (float) juce::jmax (getWidth() - 20, 0);
    const auto H = (float) juce::jmax (getHeight() - 8, 0);
    // For a 400 by 60 strip, W is 380, the column C is 150, the title row T is 17, and the text
    // area is 230 wide.
    const auto C = juce::jmin (W, 150.0f);
    const auto T = juce::jmin (H, 17.0f);

    // A title longer than the column ("SATURATION CLEAN BELOW") ends in an
    // ellipsis rather than losing its last letters silently.
    g.setColour (palette.lightText);
    g.setFont (uiBoldFont (11.6f));
    drawSpacedText (g, title, { 10.0f, 4.0f, C, T }, juce::Justification::centredLeft, 0.06f, true);

    g.setColour (palette.brightAmber);
    g.setFont (uiMonoFont (10.6f));
    // The value row sits below the title and is at most 16 units high; with no ellipsis, a long
    // value is cut off at the column edge.
    g.drawText (value, juce::Rectangle<float> (10.0f, T + 4.0f, C, juce::jmin (H - T, 16.0f)),
                juce::Justification::centredLeft, false);

    g.setColour (palette.lightText.withAlpha ((juce::uint8) 0xDB));
    g.setFont (uiFont (11.0f));
    // The text wraps into at most 3 lines, and a minimum scale of 1.0 keeps the font from
    // shrinking to fit.
    g.drawFittedText (text, { juce::roundToInt (C + 10.0f), 4, juce::roundToInt (W - C), juce::roundToInt (H) },
                      juce::Justification::centredLeft, 3, 1.0f);
}

} // namespace qh::ui
