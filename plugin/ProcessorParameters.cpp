/*
 * Pushes chain settings into the host parameters field by field, wrapping each change in a
 * begin/end gesture.
 */
#include "plugin/QuellhavenProcessor.h"

#include <cmath>

void QuellhavenProcessor::writeSettingsToParameters (const qh::ChainSettings& settings)
{
    for (const auto& field : qh::settingsFields)
        setParameterValue (field.id, qh::fieldValue (field, settings));
}

void QuellhavenProcessor::setParameterValue (const juce::String& id, float value)
{
    auto* parameter = parameters.getParameter (id);
    // An id with no parameter is skipped silently.
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    // The value is snapped to a legal one and normalised; a normalised change below 1e-7 sends no
    // gesture or notification.
    const auto normalised = range.convertTo0to1 (range.snapToLegalValue (value));

    if (std::abs (normalised - parameter->getValue()) < 1.0e-7f)
        return;

    parameter->beginChangeGesture();
    parameter->setValue (normalised);
    parameter->sendValueChangedMessageToListeners (normalised);
    parameter->endChangeGesture();
}
