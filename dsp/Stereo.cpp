#include "dsp/Stereo.h"

namespace qh::dsp
{

void Stereo::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void Stereo::reset() {}

void Stereo::process (float*, float*, int) {}

} // namespace qh::dsp
