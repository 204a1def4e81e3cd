#pragma once

#include "listen/BuildContext.h"

namespace qh
{

// What the dynamics decisions leave to be solved on the heard audio, or
// estimated from the analysis without it: the thresholds of the multiband
// bands that work, and the clipper ceiling.
struct DynamicsToSolve
{
    bool fitBand[3] { false, false, false };
    float bandAmountDb[3] { 0.0f, 0.0f, 0.0f }; // average reduction each fitted band aims for
    bool clipper = false;
    float clipAmountDb = 0.0f; // peak reduction the clipper aims for
};

// The decisions below write their module's fields and notes; none renders.
// Worker thread.

// Crossovers, which bands work and how hard. Thresholds are solved later.
void decideMultiband (BuildContext& context, DynamicsToSolve& toSolve);

// Type, drive, tone, clean-below and mix from the profile, style and recipes.
void decideSaturation (BuildContext& context);

// Softness, drive and whether a clipper works. The ceiling is solved later.
void decideClipper (BuildContext& context, DynamicsToSolve& toSolve);

// The limiter's character: ceiling, release, adaptive release, look-ahead and
// link; the gain is left as it is. Also used before anything was heard.
void chooseLimiterSettings (dsp::LimiterSettings& limiter, const GenreProfile& profile, const BuildInputs& inputs);

// Release of the multiband low band: half a beat, 80 to 300 ms. A tempo that
// is not a positive number reads as 120 BPM.
float halfBeatReleaseMs (float tempoBpm);

// The ceiling from a peak the clipper should shave amountDb off, before the
// search raises it: the difference in 0.1 dB steps.
float startingClipperCeiling (float truePeakDbtp, float amountDb);

} // namespace qh
