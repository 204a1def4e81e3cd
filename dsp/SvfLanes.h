#pragma once

#include "dsp/Lanes.h"
#include "dsp/Svf.h"

// Four state-variable sections side by side, one per lane, each with its own
// coefficients and input: per lane exactly the operations of SvfState::tick,
// so a lane computes what the section computes alone.
namespace qh::dsp::lanes
{

struct SvfLaneCoefficients
{
    Doubles a1, a2, a3, k, twoK;
};

struct SvfLaneStates
{
    Doubles s1, s2;
};

struct SvfLaneOutputs
{
    Doubles low, high, all;
};

QH_LANES_INLINE SvfLaneCoefficients laneCoefficients (const SvfCoefficients& c0, const SvfCoefficients& c1,
                                                     const SvfCoefficients& c2, const SvfCoefficients& c3)
{
    return { Doubles { c0.a1, c1.a1, c2.a1, c3.a1 }, Doubles { c0.a2, c1.a2, c2.a2, c3.a2 },
             Doubles { c0.a3, c1.a3, c2.a3, c3.a3 }, Doubles { c0.k, c1.k, c2.k, c3.k },
             Doubles { 2.0 * c0.k, 2.0 * c1.k, 2.0 * c2.k, 2.0 * c3.k } };
}

QH_LANES_INLINE SvfLaneStates laneStates (const SvfState& s0, const SvfState& s1, const SvfState& s2, const SvfState& s3)
{
    return { Doubles { s0.s1, s1.s1, s2.s1, s3.s1 }, Doubles { s0.s2, s1.s2, s2.s2, s3.s2 } };
}

QH_LANES_INLINE void storeLane (const SvfLaneStates& from, int lane, SvfState& to)
{
    to.s1 = from.s1[lane];
    to.s2 = from.s2[lane];
}

QH_LANES_INLINE SvfLaneOutputs tick (SvfLaneStates& s, const SvfLaneCoefficients& c, const Doubles& x)
{
    const Doubles u3 = x - s.s2;
    const Doubles u1 = c.a1 * s.s1 + c.a2 * u3;
    const Doubles u2 = s.s2 + c.a2 * s.s1 + c.a3 * u3;
    s.s1 = 2.0 * u1 - s.s1;
    s.s2 = 2.0 * u2 - s.s2;
    return { u2, x - c.k * u1 - u2, x - c.twoK * u1 };
}

// The tick for the lanes where live is set; the others keep their state.
QH_LANES_INLINE SvfLaneOutputs tickLive (SvfLaneStates& s, const SvfLaneCoefficients& c, const Doubles& x, const Masks& live)
{
    const SvfLaneStates before = s;
    const auto out = tick (s, c, x);
    s.s1 = live ? s.s1 : before.s1;
    s.s2 = live ? s.s2 : before.s2;
    return out;
}

} // namespace qh::dsp::lanes
