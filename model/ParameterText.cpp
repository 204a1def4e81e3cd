/*
 * Turns the real values of parameter rows into display text, and turns typed text back into a
 * clamped real value of the row. It also maps logarithmic ranges to and from 0 to 1. The
 * formatters share withDecimals, so a value that rounds to zero never shows a minus sign.
 */
#include "model/ParameterText.h"

#include <cmath>

namespace qh
{

namespace
{
juce::String withDecimals (float value, int places)
{
    // A value just below zero (a ceiling of -0.02 dBTP, say) would read
    // "-0.0": it reads as the zero it shows.
    const auto text = juce::String (value, places);
    return text.startsWithChar ('-') && text.containsOnly ("-0.") ? text.substring (1) : text;
}

juce::String choiceItem (const ParamSpec& row, float value)
{
    const auto items = juce::StringArray::fromTokens (row.choices != nullptr ? row.choices : "", "|", "");
    if (items.isEmpty())
        return {};

    // The index is rounded to the nearest whole number and clamped to the items, so 2.6 on a
    // three-item row reads the third item.
    return items[juce::jlimit (0, items.size() - 1, juce::roundToInt (value))];
}
} // namespace

juce::String formatFrequency (float hz)
{
    // The thresholds sit where rounding would change the digit count: 9995 Hz reads "10.0 kHz",
    // not "10.00 kHz", and 999.5 Hz reads "1.00 kHz", not "1000 Hz".
    if (hz >= 9995.0f)
        return withDecimals (hz / 1000.0f, 1) + " kHz";

    if (hz >= 999.5f)
        return withDecimals (hz / 1000.0f, 2) + " kHz";

    // Below 30 Hz one decimal shows, as in "29.9 Hz"; from 30 up to 99.4 Hz whole hertz show.
    if (hz < 99.5f)
        return withDecimals (hz, hz < 30.0f ? 1 : 0) + " Hz";

    return juce::String (juce::roundToInt (hz)) + " Hz";
}

juce::String formatParameterValue (const ParamSpec& row, float v)
{
    switch (row.unitKind)
    {
        case UnitKind::decibels:
        {
            // Any value within 0.05 dB of zero prints as "0.0 dB" with no sign.
            const auto shown = std::abs (v) < 0.05f ? 0.0f : v;
            return (v > 0.049f ? "+" : "") + withDecimals (shown, 1) + " dB";
        }
        case UnitKind::hertz:
            return formatFrequency (v);
        case UnitKind::hertzOrOff:
            if (v <= 20.5f)
                return juce::String (row.id) == "sa_x" ? "Full band" : "Off";
            return formatFrequency (v);
        case UnitKind::milliseconds:
            if (v < 9.95f)
                return withDecimals (v, 1) + " ms";
            return juce::String (juce::roundToInt (v)) + " ms";
        case UnitKind::percent:
            return juce::String (juce::roundToInt (v)) + " %";
        case UnitKind::signedPercent:
            return (v > 0.5f ? "+" : "") + juce::String (juce::roundToInt (v)) + " %";
        case UnitKind::ratio:
            return withDecimals (v, v < 9.95f ? 1 : 0) + " : 1";
        case UnitKind::plain:
            return withDecimals (v, 2);
        case UnitKind::choice:
            return choiceItem (row, v);
        case UnitKind::toggle:
            return v > 0.5f ? "On" : "Off";
        case UnitKind::lufs:
            return withDecimals (v, 1) + " LUFS";
        case UnitKind::dbtp:
            return withDecimals (v, 1) + " dBTP";
    }

    return {};
}

juce::String parameterTextFromValue (const ParamSpec& row, float value, int)
{
    return formatParameterValue (row, value);
}

float parameterValueFromText (const ParamSpec& row, const juce::String& text)
{
    const auto isFrequency = row.unitKind == UnitKind::hertz || row.unitKind == UnitKind::hertzOrOff;

    if (row.unitKind == UnitKind::hertzOrOff
        && (text.containsIgnoreCase ("off") || text.containsIgnoreCase ("full")))
        return row.minValue;

    // A ratio's own text ends in ": 1"; that 1 is the other side of the ratio,
    // not a digit of the number, so everything from the colon on is dropped.
    auto number = text;
    if (row.unitKind == UnitKind::ratio && number.containsChar (':'))
        number = number.upToFirstOccurrenceOf (":", false, false);

    // Letters are dropped before reading, so "1e3" reads 13.
    auto value = number.retainCharacters ("0123456789.-+").getDoubleValue();

    // Only frequency rows read a "k" as thousands, so "2.5 kHz" gives 2500.
    if (isFrequency && text.containsIgnoreCase ("k"))
        value *= 1000.0;

    return juce::jlimit (row.minValue, row.maxValue, (float) value);
}

// For example, with a range of 20 to 20000 Hz, a value of 632.5 gives log(31.6)/log(1000), which
// is 0.5.
float logRangeTo0to1 (float minValue, float maxValue, float value)
{
    const auto clamped = juce::jlimit (minValue, maxValue, value);
    return std::log (clamped / minValue) / std::log (maxValue / minValue);
}

float logRangeFrom0to1 (float minValue, float maxValue, float proportion)
{
    // The inverse of logRangeTo0to1; the proportion is clamped to 0 to 1 first, so the result
    // stays within the range.
    return minValue * std::pow (maxValue / minValue, juce::jlimit (0.0f, 1.0f, proportion));
}

// Returns the value as given, with no snapping to steps.
float snapUnchanged (float value)
{
    return value;
}

} // namespace qh
