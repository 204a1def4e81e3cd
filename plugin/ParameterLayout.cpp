/*
 * Builds the host parameter layout from the parameter table, turning each row into a bool, choice
 * or float parameter by its unit kind, all sharing one version hint in their IDs. Float rows get a
 * linear or logarithmic range, and their text display and parsing go back to the table's text
 * functions through a pointer to the row.
 */
#include "plugin/ParameterLayout.h"

#include "model/ParameterTable.h"
#include "model/ParameterText.h"

namespace qh
{

namespace
{
constexpr int versionHint = 1;

juce::NormalisableRange<float> rangeOf (const ParamSpec& row)
{
    // Linear rows are continuous: interval 0 and skew 1.
    if (! row.logScale)
        return { row.minValue, row.maxValue, 0.0f, 1.0f };

    // The row's own bounds are captured; JUCE's start and end are ignored.
    const auto lo = row.minValue;
    const auto hi = row.maxValue;
    return { lo, hi,
             [lo, hi] (float, float, float proportion) { return logRangeFrom0to1 (lo, hi, proportion); },
             [lo, hi] (float, float, float value) { return logRangeTo0to1 (lo, hi, value); },
             [] (float, float, float value) { return snapUnchanged (value); } };
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParamSpec& row)
{
    const juce::ParameterID id { row.id, versionHint };

    // A toggle defaults to on when the row's default is above 0.5.
    if (row.unitKind == UnitKind::toggle)
        return std::make_unique<juce::AudioParameterBool> (
            id, row.name, row.defaultValue > 0.5f,
            juce::AudioParameterBoolAttributes().withAutomatable (row.automatable));

    if (row.unitKind == UnitKind::choice)
        return std::make_unique<juce::AudioParameterChoice> (
            id, row.name, juce::StringArray::fromTokens (row.choices, "|", ""), (int) row.defaultValue,
            juce::AudioParameterChoiceAttributes().withAutomatable (row.automatable));

    const auto* spec = &row; // rows live as long as the program
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withLabel ({})
                                .withCategory (juce::AudioProcessorParameter::genericParameter)
                                .withMeta (false)
                                .withInverted (false)
                                .withAutomatable (row.automatable)
                                .withStringFromValueFunction ([spec] (float value, int maximumLength) {
                                    return parameterTextFromValue (*spec, value, maximumLength);
                                })
                                .withValueFromStringFunction ([spec] (const juce::String& text) {
                                    return parameterValueFromText (*spec, text);
                                });

    // The default is given in the row's own units; the range maps it to 0..1.
    return std::make_unique<juce::AudioParameterFloat> (id, row.name, rangeOf (row), row.defaultValue, attributes);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Parameters are added in table order, which fixes the order the host sees.
    for (const auto& row : parameterTable)
        layout.add (makeParameter (row));

    return layout;
}

} // namespace qh
