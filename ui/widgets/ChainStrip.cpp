/*
 * One row of the chain list: it paints the slot number, the module name and a summary on the
 * right, and turns presses into click, drag and drop callbacks. mouseDown clears the drag flag.
 * mouseDrag sets it once the press has moved more than 4 units vertically on a draggable slot,
 * then reports the total offset. mouseUp reports a drop when the flag is set and a click when it
 * is not. The owner fills the public fields and repaints.
 */
#include "ui/widgets/ChainStrip.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/ModuleTitles.h"
#include "ui/Palette.h"

#include <cmath>

namespace qh::ui
{

namespace
{
constexpr float nameKerning = 0.06f;
} // namespace

ChainStrip::ChainStrip() = default;

void ChainStrip::mouseEnter (const juce::MouseEvent&)
{
    if (onHover)
        onHover();
}

void ChainStrip::mouseExit (const juce::MouseEvent&)
{
    if (onLeave)
        onLeave();
}

void ChainStrip::mouseDown (const juce::MouseEvent&)
{
    // Every press starts as a click; only a later drag past the threshold turns it into a drag.
    dragging = false;
}

void ChainStrip::mouseDrag (const juce::MouseEvent& event)
{
    if (! canBeDragged())
        return;

    const auto dy = event.getOffsetFromDragStart().y; // whole units, halves to even
    // Once set, dragging stays true until the next press, even if the pointer returns within 4
    // units, so that release is still a drop.
    if (std::abs (dy) > 4)
        dragging = true;

    if (dragging && onDrag)
        onDrag (slot, (float) dy);
}

void ChainStrip::mouseUp (const juce::MouseEvent& event)
{
    // A drop never also fires onClick, and a slot that cannot be dragged never sets dragging, so
    // its release is always a click.
    if (dragging)
    {
        if (onDrop)
            onDrop (slot, (float) event.getOffsetFromDragStart().y);
        return;
    }

    if (onClick)
        onClick (slot);
}

void ChainStrip::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (selected)
    {
        g.setColour (palette.brightAmber.withAlpha ((juce::uint8) 0x1F));
        // jmax keeps the highlight's size at zero or more on a strip smaller than 4 units.
        g.fillRoundedRectangle (2.0f, 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f), 2.0f);
        g.setColour (palette.brightAmber);
        g.fillRect (3.0f, 6.0f, 2.0f, h - 12.0f);
    }

    const auto nameColour = selected ? palette.brightAmber : (on ? palette.lightText : palette.grey);

    g.setColour (palette.grey);
    g.setFont (uiMonoFont (9.6f));
    // The slot is shown counting from one, so slot 0 reads "1".
    g.drawText (juce::String (slot + 1), juce::Rectangle<float> (8.0f, 0.0f, 14.0f, h), juce::Justification::centredLeft,
                false);

    // A module index outside moduleTitles gives an empty name instead of an out-of-range read.
    const juce::String name (juce::isPositiveAndBelow (moduleIndex, (int) moduleTitles.size()) ? moduleTitles[(size_t) moduleIndex] : "");
    auto nameFont = uiBoldFont (11.2f);
    g.setColour (nameColour);
    g.setFont (nameFont);
    drawSpacedText (g, name, { 24.0f, 0.0f, juce::jmax (w - 24.0f, 0.0f), h }, juce::Justification::centredLeft, nameKerning);

    // The summary keeps clear of the name: a summary too long for the room
    // left of it ends in an ellipsis instead of running into the name.
    nameFont.setExtraKerningFactor (nameKerning);
    // The kerned name width sets the summary's left edge: a name 60 units wide puts it at 24 + 60
    // + 8 = 92.
    const auto summaryLeft = 24.0f + nameFont.getStringWidthFloat (name) + 8.0f;
    g.setFont (uiMonoFont (10.4f));
    g.setColour (on ? nameColour : palette.grey);
    // A module that is off shows "off" in grey in place of its summary.
    g.drawText (on ? summary : juce::String ("off"),
                juce::Rectangle<float> (summaryLeft, 0.0f, juce::jmax (w - 8.0f - summaryLeft, 0.0f), h),
                juce::Justification::centredRight, true);

    g.setColour (palette.brightAmber);
    // Drop markers are 2-unit bars along the top or bottom edge, drawn last so they sit over the
    // text.
    if (dropAbove)
        g.fillRect (0.0f, 0.0f, w, 2.0f);
    if (dropBelow)
        g.fillRect (0.0f, h - 2.0f, w, 2.0f);
}

} // namespace qh::ui
