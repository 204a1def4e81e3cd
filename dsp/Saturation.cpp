#include "dsp/Saturation.h"

namespace qh::dsp
{

void Saturation::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void Saturation::reset() {}

void Saturation::process (float*, float*, int) {}

} // namespace qh::dsp
