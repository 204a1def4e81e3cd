#pragma once

#include "dsp/Biquad.h"
#include "dsp/ModuleSettings.h"

#include <vector>

namespace qh::dsp
{

// The EQ's response outside the audio path; pure functions, any thread.

// The sections one channel of the EQ runs at its settings: channel 0 is the
// stereo-or-mid channel, 1 the side channel. Shelves and bells first (those
// with |gain| > 0.001 whose mode fits the channel), then the high-pass and the
// low-pass cascades, which both channels share.
void eqSectionsFor (const EqSettings& settings, double sampleRate, int channel, std::vector<Biquad>& out);

// Magnitude in dB of the stereo-or-mid channel at frequency (held at or below
// 0.499 of the rate). Unlike the section list it counts every band whose gain
// is not exactly 0.
double eqMagnitudeDb (const EqSettings& settings, double frequency, double sampleRate);

} // namespace qh::dsp
