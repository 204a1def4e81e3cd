#include "dsp/Eq.h"

namespace qh::dsp
{

void Eq::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void Eq::reset() {}

void Eq::process (float*, float*, int) {}

} // namespace qh::dsp
