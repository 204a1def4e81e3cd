#pragma once

#include "dsp/ModuleSettings.h"
#include "listen/StopCheck.h"

namespace qh
{

// The clipper ceiling search: starting at startCeilingDb, the ceiling is
// raised by 0.25 dB until a fresh clipper rendered alone over the audio clips
// at most 0.4 % of its samples, at most 12 times (3 dB). Instead of twelve
// renders, the clipper's oversampled input is made once and every candidate
// ceiling is counted on it, with the clipper's own arithmetic, so the
// fractions equal those of the renders. Worker thread.
struct ClipperSearchResult
{
    float ceilingDb = 0.0f;
    int candidatesTried = 0; // the renders the search stands in for
    bool stopped = false;
};

ClipperSearchResult searchClipperCeiling (const float* left, const float* right, int count, double sampleRate,
                                          const dsp::ClipperSettings& settings, float startCeilingDb,
                                          const StopCheck& stop = {});

// The search's goal: at most 0.4 % of the samples clipped. The fraction is a
// float and is compared as one, so exactly 0.4 % passes.
bool clipsFewEnough (float clippedFraction);

// The fraction of samples a fresh clipper with these settings clips when
// rendered alone over the audio (latency flushed), for each of candidateCount
// ceilings startCeilingDb, +0.25, +0.5 ... dB; fractions receives them.
// Returns false when stopped.
bool clippedFractionsAt (const float* left, const float* right, int count, double sampleRate,
                         const dsp::ClipperSettings& settings, float startCeilingDb, int candidateCount,
                         float* fractions, const StopCheck& stop = {});

} // namespace qh
