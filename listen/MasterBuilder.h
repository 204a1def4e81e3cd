#pragma once

#include "listen/RenderHelpers.h"
#include "listen/StopCheck.h"
#include "listen/TrackAnalysis.h"
#include "model/ListenRecords.h"

namespace qh
{

struct SolveCounts;

// Builds the settings of the whole chain for the heard track, with the
// headline and the report notes: fresh from the genre, style and recipes,
// or fitted to the inputs' basis. With a capture holding samples, thresholds,
// the clipper ceiling and the gain are measured by rendering it through
// private modules; without one they are estimated from the analysis. An
// unmeasured analysis gives the not-listened result.
//
// Listen worker thread, with renders that do not depend on each other on
// the helpers when there are any (the result is the same without). Reads
// only its arguments (non-finite values in them read as their defaults) and
// constant tables; takes no lock. After a stop request it returns within
// milliseconds with a default result, which the caller discards. counts,
// when given, receives what the renders ran.
BuildResult buildMaster (const TrackAnalysis& analysis, const ListenCapture* capture, const BuildInputs& inputs,
                         const StopCheck& stop = {}, SolveCounts* counts = nullptr,
                         RenderHelpers& helpers = RenderHelpers::none());

// What stands before anything was heard: the limiter alone, its character
// from the genre and a gain set roughly from the level playing now. Worker
// or message thread.
BuildResult buildNotListenedResult (const BuildInputs& inputs);

} // namespace qh
