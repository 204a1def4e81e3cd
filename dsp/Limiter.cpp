#include "dsp/Limiter.h"

namespace qh::dsp
{

void Limiter::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void Limiter::reset() {}

void Limiter::process (float*, float*, int) {}

} // namespace qh::dsp
