#pragma once

#include <cmath>

namespace qh::dsp
{

// Decibels to a linear amplitude factor.
inline double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

// Whether every sample is a finite number (no NaN, no infinity).
bool allFinite (const float* x, int count);

// Replaces every NaN or infinite sample by 0; returns whether there was one.
bool silenceNonFinite (float* x, int count);

// Left and right become mid = (l + r) / 2 and side = (l - r) / 2, in place.
// Decode with left = mid + side, right = mid - side.
void encodeMidSide (float* first, float* second, int count);

// Zeroth-order modified Bessel function of the first kind (power series).
double besselI0 (double x);

// Kaiser window value n of length L with shape beta.
double kaiserWindow (int n, int length, double beta);

// acc += a * b over interleaved complex single-precision bins.
void complexMultiplyAccumulate (float* acc, const float* a, const float* b, int binCount);

} // namespace qh::dsp
