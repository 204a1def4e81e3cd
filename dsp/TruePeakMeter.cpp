#include "dsp/TruePeakMeter.h"

namespace qh::dsp
{

TruePeakMeter::TruePeakMeter() { reset(); }

void TruePeakMeter::reset() { peak.store (0.0f); }

void TruePeakMeter::process (const float*, const float*, int) {}

} // namespace qh::dsp
