#pragma once

#include <juce_core/juce_core.h>

namespace qh::ui
{

// The editor's one number-to-text rule: fixed notation with the given number
// of decimals, exact halves (as a float shows them) rounded away from zero,
// and never a "-0.0". Pure; any thread.
juce::String formatNumber (double value, int decimals);

} // namespace qh::ui
