#pragma once

#include "model/ChainSettings.h"

#include <juce_data_structures/juce_data_structures.h>

namespace qh
{

// The 77 settings of a record as double attributes named by parameter id,
// with the bells band by band (the order of a saved basis). Switches write
// 1.0 or 0.0, choices their index.
void writeSettingsAttributes (const ChainSettings& settings, juce::ValueTree& tree);

// Reads them back; every field is assigned. A missing attribute, or one that
// is not a finite number, reads 0 (off, index 0), not the record default.
// A switch is on above 0.5; a choice is the nearest index, halves away from zero.
void readSettingsAttributes (ChainSettings& out, const juce::ValueTree& tree);

} // namespace qh
