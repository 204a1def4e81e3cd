/*
 * Turns gains, loudness values and rounded numbers into the Screen's texts through formatNumber,
 * and writes a host parameter from a real value by normalising it through that parameter's own
 * range.
 */
#include "ui/screen/ScreenText.h"

#include "plugin/QuellhavenProcessor.h"
#include "ui/NumberText.h"

#include <cmath>

namespace qh::ui
{

juce::String formatGainDb (float db)
{
    if (! std::isfinite (db))
        return "-- dB";

    // The threshold keeps the plus off values that print as 0.0: 0.049 prints "0.0", while 0.05
    // prints "+0.1 dB".
    return (db > 0.049f ? "+" : "") + formatNumber (db, 1) + " dB";
}

juce::String formatLufs (float lufs)
{
    return std::isfinite (lufs) && lufs > -70.0f ? formatNumber (lufs, 1) : juce::String ("--");
}

double shownValue (double value, int decimals)
{
    return std::isfinite (value) ? formatNumber (value, decimals).getDoubleValue() : value;
}

void setParamFromReal (QuellhavenProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    if (parameter == nullptr || ! std::isfinite (value))
        return;

    const auto& range = parameter->getNormalisableRange();
    // Snaps to a legal value, such as a step of the range, before normalising; then the value is
    // set and the host's listeners are told.
    const float normalised = range.convertTo0to1 (range.snapToLegalValue (value));
    parameter->setValue (normalised);
    parameter->sendValueChangedMessageToListeners (normalised);
}

} // namespace qh::ui
