#pragma once

#include "listen/TrackAnalysis.h"
#include "model/ListenRecords.h"

namespace qh
{

// Records restored from a corrupt project can hold NaN or infinity; the
// builder works on copies in which every such field holds its default
// instead, so nothing non-finite can reach a setting. Any thread.

TrackAnalysis withFiniteFields (const TrackAnalysis& analysis);

// Also keeps the style inside the style table.
BuildInputs withFiniteFields (const BuildInputs& inputs);

// Every real field of the record that is not finite takes the default of a
// default-constructed record.
void replaceNonFinite (ChainSettings& settings);

// True when every sample of both channels (up to the shorter one) is finite.
bool hasOnlyFiniteSamples (const ListenCapture& capture);

} // namespace qh
