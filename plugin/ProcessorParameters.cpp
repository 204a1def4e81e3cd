#include "plugin/QuellhavenProcessor.h"

#include <cmath>

void QuellhavenProcessor::bindSettings()
{
    bindings = qh::makeBindings (liveSettings, [this] (const char* id) { return parameters.getRawParameterValue (id); });
}

qh::ChainSettings QuellhavenProcessor::captureSettings() const
{
    qh::ChainSettings settings;
    qh::readBindings (settings, bindings);
    return settings;
}

void QuellhavenProcessor::writeSettingsToParameters (const qh::ChainSettings& settings)
{
    auto source = settings; // the field accessors take a mutable record

    for (const auto& field : qh::settingsFields)
    {
        float value = 0.0f;
        if (field.real != nullptr)
            value = *field.real (source);
        else if (field.choice != nullptr)
            value = (float) *field.choice (source);
        else
            value = *field.toggle (source) ? 1.0f : 0.0f;

        setParameterValue (field.id, value);
    }
}

void QuellhavenProcessor::setParameterValue (const juce::String& id, float value)
{
    auto* parameter = parameters.getParameter (id);
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    const auto normalised = range.convertTo0to1 (range.snapToLegalValue (value));

    if (std::abs (normalised - parameter->getValue()) < 1.0e-7f)
        return;

    parameter->beginChangeGesture();
    parameter->setValue (normalised);
    parameter->sendValueChangedMessageToListeners (normalised);
    parameter->endChangeGesture();
}
