#pragma once

#include "listen/GenreTables.h"
#include "listen/TrackAnalysis.h"
#include "model/ListenRecords.h"

#include <juce_core/juce_core.h>

namespace qh
{

// What one build of the master works on, made on the builder's stack and
// handed to each decision. Everything but the result is borrowed read-only
// for the duration of the call. Worker thread.
struct BuildContext
{
    const TrackAnalysis& analysis;
    const ListenCapture* capture; // null when building from the analysis alone
    const BuildInputs& inputs;
    const GenreProfile& profile;  // the row of the inputs' genre
    BuildResult& result;          // being filled
};

// Appends a report note that a gain re-solve keeps (not in the loud group).
void addReportNote (BuildContext& context, int module, const juce::String& text);

// Fitting keeps off what the basis has off: switches the module off in the
// result and returns true when that is the whole decision.
bool keepOffAsInBasis (BuildContext& context, int module);

} // namespace qh
