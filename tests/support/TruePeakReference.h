#pragma once

#include <vector>

namespace qh::test
{

// Reference true peak (linear amplitude) of one channel: the largest
// magnitude of the band-limited signal reconstructed by windowed-sinc
// interpolation at `oversampling` points per sample (at least 16), with
// silence assumed before and after. Deliberately independent of the meters
// and the limiter: a long kernel (64 taps each side, Kaiser beta 12)
// evaluated directly, slow but accurate to well under 0.01 dB for signals
// band-limited below about 0.45 fs.
double truePeakReference (const float* samples, int count, int oversampling = 16);
double truePeakReference (const std::vector<float>& samples, int oversampling = 16);

// The same over the positions from sample `first` to sample `last` only,
// with the whole signal as context (a cut-out would add its own edges).
double truePeakReference (const float* samples, int count, int first, int last, int oversampling = 16);

// The reference's own window maths, shared by the test signal helpers:
// I0 by its series, a Kaiser window over |offset| < halfWidth, and sinc.
double besselI0Reference (double x);
double kaiserReference (double offset, double halfWidth, double beta);
double sincReference (double x);

// The larger of both channels' references.
double truePeakReference (const std::vector<float>& left, const std::vector<float>& right, int oversampling = 16);

} // namespace qh::test
