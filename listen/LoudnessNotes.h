#pragma once

#include "dsp/ModuleSettings.h"
#include "listen/GainSolver.h"
#include "model/ListenRecords.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace qh
{

// Removes every loud note (wherever it stands; the others keep their order)
// and appends the loudness group for this solution at the end. While the
// limiter is off the group tells what its GAIN will do once it is switched
// on, and warns of no limiting. Runs on the worker for a result being built,
// and on the message thread for the processor's notes while the caller holds
// the report's lock; takes no lock itself.
void writeLoudnessNotes (std::vector<ReportNote>& notes, const dsp::LimiterSettings& limiter,
                         const GainSolution& solution, const BuildInputs& inputs, bool limiterOn);

// "release 100 ms, adaptive 70 %, look-ahead 2.0 ms", with ", link 85 %"
// while the link is below 99.5 %.
juce::String limiterDescription (const dsp::LimiterSettings& limiter);

// The value with one decimal and " LUFS".
juce::String lufsText (float lufs);

// Names of the set recipes, bit 0 first, in lower case, joined by ", ".
juce::String recipeListText (int recipeBits);

// Appends {module, text, loud}.
void addLoudNote (std::vector<ReportNote>& notes, int module, const juce::String& text);

} // namespace qh
