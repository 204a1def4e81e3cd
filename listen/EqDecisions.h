#pragma once

#include "listen/BuildContext.h"

#include <juce_core/juce_core.h>

namespace qh
{

// Places a low shelf, three bells and a high shelf where the heard balance
// strays furthest from the target, fits their gains jointly, decides the
// pass filters and explains each move in an EQ note. Worker thread.
void decideEq (BuildContext& context, const float (&targetDb)[thirdOctaveBandCount]);

// Centre of the band in [lowHz, highHz] with the largest absolute excess (the
// first of equal ones); defaultHz when every band there has zero excess.
float worstExcessFrequency (const float (&excess)[thirdOctaveBandCount], float lowHz, float highHz, float defaultHz);

// The signed smoothed deviation of largest magnitude among the bands in
// [lowHz, highHz] and its centre; 0 at lowHz when none is above zero.
void largestDeviationIn (const float (&smoothed)[thirdOctaveBandCount], float lowHz, float highHz,
                         float& value, float& frequency);

// A fitted band gain as the EQ is set: held to 2 dB (1.5 dB in Clean style),
// 0 when under 0.4 dB, else in 0.1 dB steps.
float limitedEqGain (float fittedDb, bool clean);

// "2.3 dB" for -2.34: the magnitude with one decimal.
juce::String dbText (float value);

// "+1.5 dB", "-0.8 dB", "0.0 dB".
juce::String signedDbText (float value);

} // namespace qh
