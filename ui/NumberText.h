#pragma once

#include <juce_core/juce_core.h>

namespace qh::ui
{

// The editor's one number-to-text rule: fixed notation with the given number
// of decimals, exact halves (as a float shows them) rounded away from zero,
// and never a "-0.0". Pure; any thread.
juce::String formatNumber (double value, int decimals);

// The same text with a "+" in front unless it is negative, so that anything
// that rounds to zero reads "+0.0", whichever side of zero it came from.
juce::String formatSignedNumber (double value, int decimals);

} // namespace qh::ui
