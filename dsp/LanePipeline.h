#pragma once

#include "dsp/Lanes.h"

#include <algorithm>

// Filter sections in series, run side by side in lanes: step i runs depth d
// on sample i - d, so a tick depends only on what the step before left. At
// the ends of a chunk some lanes' samples lie outside it; those lanes keep
// their state (the pipeline's step<true>), in between every lane runs
// (step<false>).
namespace qh::dsp::lanes
{

// The lanes whose sample (i less the lane's depth) lies within the chunk.
QH_LANES_INLINE Masks liveWhere (Masks depth, int i, int count)
{
    const Masks sample = i - depth;
    return (sample >= 0) & (sample < count);
}

// Every step of a chunk of count samples through a pipeline depth deep.
template <int depth, typename Pipeline>
QH_LANES_INLINE void runPipeline (Pipeline& p, int count)
{
    int i = 0;
    for (; i < std::min (depth - 1, count); ++i)
        p.template step<true> (i);
    for (; i < count; ++i)
        p.template step<false> (i);
    for (; i < count + depth - 1; ++i)
        p.template step<true> (i);
}

} // namespace qh::dsp::lanes
