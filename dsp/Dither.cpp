#include "dsp/Dither.h"

namespace qh::dsp
{

void Dither::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void Dither::reset() {}

void Dither::process (float*, float*, int) {}

} // namespace qh::dsp
