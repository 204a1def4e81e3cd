#pragma once

#include "model/ParameterTable.h"

#include <juce_core/juce_core.h>

// Value texts, typed-text parsing and the logarithmic ranges of the parameter
// rows. Pure functions of their arguments: any thread may call them.
namespace qh
{

// The shared frequency text ("45.3 Hz", "999 Hz", "1.00 kHz", "10.0 kHz").
juce::String formatFrequency (float hz);

// The value text of a real (not normalised) value by the row's unit kind.
juce::String formatParameterValue (const ParamSpec& row, float value);

// The host's value-to-text function of a float row; the length is ignored.
juce::String parameterTextFromValue (const ParamSpec& row, float value, int maximumLength);

// Typed text to a real value of the row, clamped to its range. Reads the
// plug-in's own value texts back as the value they show.
float parameterValueFromText (const ParamSpec& row, const juce::String& text);

// The three range functions of a logarithmic row from minValue to maxValue.
float logRangeTo0to1 (float minValue, float maxValue, float value);
float logRangeFrom0to1 (float minValue, float maxValue, float proportion);
float snapUnchanged (float value);

} // namespace qh
