/*
 * Runs logOf and expOf over blocks of floats, element by element, with QH_WIDE_CLONES on both
 * loops.
 */
#include "dsp/LogExp.h"

#include "dsp/CpuClones.h"

namespace qh::dsp
{

QH_WIDE_CLONES void logBlock (const float* x, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = logOf (x[i]);
}

QH_WIDE_CLONES void expBlock (const float* x, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = expOf (x[i]);
}

} // namespace qh::dsp
