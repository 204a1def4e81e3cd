/*
 * A drop-down control for one choice, bound either to a host parameter or, without one, to the
 * base class's index getter and setter plus a choice list. shownText builds the label, and paint
 * draws it beside a down arrow. mouseDown opens an asynchronous menu from buildMenu, and both the
 * menu result and wheel steps go through setIndex. menuResultHandler makes sure a result that
 * arrives after the window is deleted does nothing.
 */
#include "ui/widgets/ChoiceWindow.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <cmath>

namespace qh::ui
{

ChoiceWindow::ChoiceWindow() = default;

juce::String ChoiceWindow::shownText() const
{
    juce::String shown;

    if (parameter != nullptr)
        shown = parameter->getCurrentValueAsText();
    else
    {
        const auto i = currentIndex();
        // A short name wins for the indices it covers: with 2 short names, index 1 shows a short
        // name and index 3 shows the full choice.
        shown = i < shortNames.size() ? shortNames[i] : choices[i];
    }

    return caption.isNotEmpty() ? caption + ": " + shown : shown;
}

void ChoiceWindow::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    // A text too long for the window ends in an ellipsis instead of losing
    // its last letters silently.
    g.setColour (palette.lightText);
    g.setFont (uiFont (11.6f));
    // The text starts 7 units in and leaves 16 units on the right for the arrow; the nested jmax
    // keeps the width at zero or more on a narrow window.
    g.drawText (shownText(),
                juce::Rectangle<float> (7.0f, 0.0f, (float) juce::jmax (juce::jmax (w - 7, 0) - 16, 0), (float) h),
                juce::Justification::centredLeft, true);

    const auto x = (float) w - 9.5f;
    // The arrow points down, is 6.4 units wide, and sits 9.5 units from the right edge with its
    // centre half a unit below the middle.
    const auto c = (float) h * 0.5f + 0.5f;
    juce::Path arrow;
    arrow.addTriangle (x - 3.2f, c - 1.8f, x + 3.2f, c - 1.8f, x, c + 2.4f);
    g.setColour (palette.grey);
    g.fillPath (arrow);
}

juce::PopupMenu ChoiceWindow::buildMenu() const
{
    const auto items = parameter != nullptr ? parameter->getAllValueStrings() : choices;
    const auto current = currentIndex();

    juce::PopupMenu menu;
    // Item ids are index + 1 because a PopupMenu result of 0 means dismissed; onMenuResult
    // subtracts the offset again.
    for (int i = 0; i < items.size(); ++i)
        menu.addItem (i + 1, items[i], true, i == current);

    return menu;
}

std::function<void (int)> ChoiceWindow::menuResultHandler()
{
    // The SafePointer turns null when the window is deleted, so a late menu result is dropped.
    return [safe = juce::Component::SafePointer<ChoiceWindow> (this)] (int result)
    {
        if (safe != nullptr)
            safe->onMenuResult (result);
    };
}

void ChoiceWindow::mouseDown (const juce::MouseEvent&)
{
    // With no parameter and an empty list there is nothing to offer, so no menu opens even if an
    // index getter is set.
    if (parameter == nullptr && choices.isEmpty())
        return;

    if (onHover)
        onHover (*this);

    buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()),
                               menuResultHandler());
}

void ChoiceWindow::onMenuResult (int result)
{
    if (result <= 0)
        return;

    setIndex (result - 1);
}

void ChoiceWindow::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Wheel deltas are scaled by 6 and summed; for example, deltas of 0.1 reach 1.2 on the second
    // event and step once. The sum is then cleared, dropping the remainder.
    wheelAccumulator += wheel.deltaY * 6.0f;

    if (std::abs (wheelAccumulator) >= 1.0f)
    {
        setIndex (currentIndex() + (wheelAccumulator > 0.0f ? 1 : -1));
        wheelAccumulator = 0.0f;
    }
}

} // namespace qh::ui
