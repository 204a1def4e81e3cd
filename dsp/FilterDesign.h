#pragma once

#include "dsp/Biquad.h"

namespace qh::dsp
{

// Second-order sections matched in magnitude to an analog prototype at DC,
// Nyquist and a third point. Frequencies in Hz; w in radians per sample,
// clamped to [1e-7, 0.98 pi].
double clampDigitalAngle (double w);
Biquad designMatched (const AnalogPrototype& prototype, double w);

Biquad designPeak (double frequency, double gainDb, double q, double sampleRate);
Biquad designLowShelf (double frequency, double gainDb, double q, double sampleRate);
Biquad designHighShelf (double frequency, double gainDb, double q, double sampleRate);
Biquad designHighPass (double frequency, double q, double sampleRate);
// The second-order low-pass is a bilinear design prewarped to its corner, so
// that its Butterworth cascades stay flat below the corner at any rate.
Biquad designLowPass (double frequency, double q, double sampleRate);
Biquad designFirstOrderLowPass (double frequency, double sampleRate);
Biquad designFirstOrderHighPass (double frequency, double sampleRate);

// Butterworth pass cascades by slope index (0..3 = 6, 12, 24, 48 dB/oct):
// writes up to 4 sections into out and returns how many.
constexpr int maxPassSections = 4;
int designHighPassCascade (Biquad* out, int slope, double frequency, double sampleRate);
int designLowPassCascade (Biquad* out, int slope, double frequency, double sampleRate);

} // namespace qh::dsp
