/*
 * Holds up to two open host gestures in a small array. begin() adds a parameter once, and endAll()
 * closes them in reverse order, clearing each slot first. setInOneGesture() runs a complete begin,
 * set and end of its own without touching the array.
 */
#include "ui/screen/ScreenGestures.h"

#include "plugin/QuellhavenProcessor.h"
#include "ui/screen/ScreenText.h"

namespace qh::ui
{

ScreenGestures::ScreenGestures (QuellhavenProcessor& p) : processor (p) {}

ScreenGestures::~ScreenGestures()
{
    endAll();
}

void ScreenGestures::begin (const juce::String& id)
{
    auto* parameter = processor.parameters.getParameter (id);
    // An unknown id, or both slots already in use, is ignored, so a third parameter gets no
    // gesture.
    if (parameter == nullptr || count == (int) std::size (open))
        return;

    for (int i = 0; i < count; ++i)
        if (open[i] == parameter)
            return;

    parameter->beginChangeGesture();
    open[count++] = parameter;
}

void ScreenGestures::endAll()
{
    while (count > 0)
    {
        // The slot is cleared before its gesture is ended.
        auto* parameter = open[--count];
        open[count] = nullptr;
        parameter->endChangeGesture();
    }
}

void ScreenGestures::setInOneGesture (const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    setParamFromReal (processor, id, value);
    parameter->endChangeGesture();
}

} // namespace qh::ui
