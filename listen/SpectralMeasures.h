#pragma once

#include "listen/TrackAnalysis.h"

#include <vector>

namespace qh
{

// Periodic Hann window: w[i] = 0.5 - 0.5 cos (2 pi i / size).
std::vector<float> hannWindow (int size);

// Edges of third-octave band i: [0.8909 c, 1.1225 c).
float bandLowEdge (int band);
float bandHighEdge (int band);

// Bins first..last of the band [loHz, hiHz): the rule the band levels and the
// band correlation use. last < first when no bin lies in the band.
void bandBins (int binCount, int fftSize, double sampleRate, float loHz, float hiHz, int& first, int& last);

// Level in dB of the bins of [loHz, hiHz) in a one-sided power spectrum
// |X(k)|^2 of a Hann-windowed transform; a full-scale sine reads 0 dB.
float bandLevelFromPowerSpectrum (const float* power, int binCount, int fftSize, double sampleRate,
                                  float loHz, float hiHz);

// How far, in dB, a band may stray from its target before the EQ acts.
float tonalTolerance (float frequencyHz);

// Long frames: band levels, side-minus-mid, band correlation and low
// resonances of the louder frames. Returns false when the audio is shorter
// than one frame (nothing is written then).
bool measureLongSpectrum (const float* left, const float* right, int count, double sampleRate,
                          TrackAnalysis& out);

// Short frames: band level percentiles and tonal prominence over the active
// frames.
void measureShortSpectrum (const float* left, const float* right, int count, double sampleRate,
                           TrackAnalysis& out);

} // namespace qh
