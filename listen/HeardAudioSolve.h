#pragma once

#include "listen/BuildContext.h"
#include "listen/DynamicsDecisions.h"
#include "listen/GainSolver.h"
#include "listen/RenderHelpers.h"
#include "listen/StopCheck.h"
#include "model/ModuleOrder.h"

namespace qh
{

// Counts of what one solve ran, for the benchmark.
struct SolveCounts
{
    int moduleRenders = 0;    // renders of one module over the heard audio
    int crossoverPasses = 0;  // passes of the multiband fits' crossovers
    int thresholdSteps = 0;   // bisection steps of the multiband fits (one band's detector each)
    int clipperCandidates = 0; // ceilings the clipper search counted
    int limiterRenders = 0;   // renders of the gain solve whose results it used
    int limiterRendersDropped = 0; // renders it made ahead on a helper and did not ask for
};

// Solves what the decisions left open (multiband thresholds, the clipper
// ceiling, then the limiter gain) on the heard audio, rendering it through
// each module once, in the order the chain will run them: the thresholds
// are fitted on the audio entering the multiband, the ceiling searched on
// the audio entering the clipper, the gain on the audio entering the
// limiter. Writes the thresholds and the ceiling into the result and returns
// the gain solution (the default one while the limiter is off). Work that
// does not depend on other work runs on the helpers, when there are any,
// with the same results. Returns false when stopped. Worker thread and its
// helpers.
bool solveOnHeardAudio (BuildContext& context, const DynamicsToSolve& toSolve, const ModuleOrder& order,
                        GainSolution& gain, const StopCheck& stop, SolveCounts& counts,
                        RenderHelpers& helpers = RenderHelpers::none());

// The same from the analysis alone, without audio: thresholds from the band
// percentiles, the ceiling from the true peak, the gain estimated.
void solveFromAnalysis (BuildContext& context, const DynamicsToSolve& toSolve, GainSolution& gain);

} // namespace qh
