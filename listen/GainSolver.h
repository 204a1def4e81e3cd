#pragma once

#include "listen/OfflineRender.h"
#include "listen/RenderHelpers.h"
#include "listen/StopCheck.h"
#include "listen/TrackAnalysis.h"
#include "model/ChainSettings.h"
#include "model/ListenRecords.h"

#include <functional>
#include <vector>

namespace qh
{

// The range the gain search covers, GAIN's own.
constexpr float searchMinGainDb = -12.0f;
constexpr float searchMaxGainDb = 24.0f;

// The result of a limiter-gain solve.
struct GainSolution
{
    float gainDb = 0.0f;              // li_gain, a multiple of 0.1 dB
    float resultLufs = -100.0f;       // integrated loudness of the result
    float resultTruePeakDbtp = -100.0f;
    float averageReductionDb = 0.0f;  // limiter average gain reduction
    float maxReductionDb = 0.0f;      // limiter largest gain reduction
    bool rendered = false;            // found by renders of the heard audio, not estimated
    // Integrated loudness at 0 dB of gain: the limiter rendered at 0 dB, or
    // in estimate mode the analysis' reading. Whether +24 dB could reach the
    // target without limiting follows from it.
    float zeroGainLufs = -100.0f;
};

// What the solver's limiter renders work on: the chain, the audio as it
// enters the limiter, the capture (for its sample rate; 48 kHz without one)
// and the output of the latest render made by renderLimiterAtGain. Renders
// only read the context's audio, so renders made ahead share one context.
struct LimiterRenderContext
{
    ChainSettings settings;
    std::vector<float> preLimiterLeft, preLimiterRight;
    const ListenCapture* capture = nullptr;
    // Set when the capture itself enters the limiter (nothing before it is
    // on): it is read in place of the vectors above, which stay empty.
    bool preLimiterIsCapture = false;
    std::vector<float> outLeft, outRight;
    StopCheck stop {};
};

// Renders the limiter alone at gainDb over the pre-limiter audio into the
// context's outputs; returns out's integratedLufs. Worker thread.
float renderLimiterAtGain (LimiterRenderContext& context, float gainDb, RenderStats& out);

// Finds li_gain for the inputs' targetLufs under their ceilingDbtp: by renders
// of the heard audio when the capture holds samples (the shorter channel
// counts), the modules before the limiter in the order the chain plays them;
// else estimated from the analysis. The limiter is switched on and the
// dither off for the solve, so a limiter that is off gets the gain it will
// play when switched on. rendersMade, when given, receives the count of
// renders whose results the solve used: the renders a solve without helpers
// runs. With helpers, the renders the search names ahead run beside the one
// it waits for (see RenderAhead), each serving only a later request for
// exactly that render; rendersDropped, when given, receives how many of
// those it did not ask for after all, rendersAheadUsed how many it did. The
// solution does not depend on the helpers. After a stop request the solution
// is the default one. Worker thread and its helpers; every module and buffer
// is the solve's own.
GainSolution solveLimiterGain (const ChainSettings& settings, const ModuleOrder& order, const TrackAnalysis& analysis,
                               const ListenCapture* capture, const BuildInputs& inputs,
                               const StopCheck& stop = {}, int* rendersMade = nullptr,
                               RenderHelpers& helpers = RenderHelpers::none(), int* rendersDropped = nullptr,
                               int* rendersAheadUsed = nullptr);

// The render-mode solve on a context whose pre-limiter audio is ready (the
// limiter is switched on for its renders), counted as above, limiter
// renders only.
GainSolution solveLimiterGainOn (LimiterRenderContext& context, const BuildInputs& inputs, int* rendersMade = nullptr,
                                 RenderHelpers& helpers = RenderHelpers::none(), int* rendersDropped = nullptr,
                               int* rendersAheadUsed = nullptr);

// The search the solver runs, over any loudness-at-gain function: loudnessAt
// (gainDb, final) renders at gainDb; final marks the render whose result is
// reported. Returns the final gain, a multiple of 0.1 dB.
using LoudnessAtGain = std::function<float (float gainDb, bool final)>;

// The renders a search may still ask for: search renders strictly between lo
// and hi, and the final one at a tenth of a dB from lo's rounding to hi's.
struct SearchBounds
{
    float lo, hi;
    bool mayAsk (float gainDb, bool final) const;
};

// What the search tells a renderer that can start renders beside the one the
// search waits for; the renders it asks for do not change with it. mayNeed
// names a render it may ask for soon, before the render it asks for next
// (naming one again is harmless); narrowed tells, once some named render can
// no longer be asked for, which ones still can. Either may be empty.
struct RenderAhead
{
    std::function<void (float gainDb, bool final)> mayNeed;
    std::function<void (const SearchBounds&)> narrowed;
};

float searchLimiterGain (float targetLufs, const LoudnessAtGain& loudnessAt, const StopCheck& stop = {},
                         const RenderAhead& ahead = {});

// Estimate mode: the gain and result from the analysis alone.
GainSolution estimateLimiterGain (const TrackAnalysis& analysis, float targetLufs, float ceilingDbtp);

} // namespace qh
