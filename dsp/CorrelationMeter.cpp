#include "dsp/CorrelationMeter.h"

namespace qh::dsp
{

void CorrelationMeter::prepare (double) {}

void CorrelationMeter::process (const float*, const float*, int) {}

} // namespace qh::dsp
