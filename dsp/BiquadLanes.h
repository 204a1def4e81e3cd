#pragma once

#include "dsp/Biquad.h"
#include "dsp/Lanes.h"

// Four second-order sections side by side, one per lane, each with its own
// coefficients and input: per lane exactly the operations of
// BiquadState::tick, so a lane computes what the section computes alone.
namespace qh::dsp::lanes
{

struct BiquadLaneCoefficients
{
    Doubles b0, b1, b2, a1, a2;
};

struct BiquadLaneStates
{
    Doubles s1, s2;
};

QH_LANES_INLINE BiquadLaneCoefficients laneCoefficients (const Biquad& c0, const Biquad& c1, const Biquad& c2,
                                                        const Biquad& c3)
{
    return { Doubles { c0.b0, c1.b0, c2.b0, c3.b0 }, Doubles { c0.b1, c1.b1, c2.b1, c3.b1 },
             Doubles { c0.b2, c1.b2, c2.b2, c3.b2 }, Doubles { c0.a1, c1.a1, c2.a1, c3.a1 },
             Doubles { c0.a2, c1.a2, c2.a2, c3.a2 } };
}

QH_LANES_INLINE BiquadLaneStates laneStates (const BiquadState& s0, const BiquadState& s1, const BiquadState& s2,
                                             const BiquadState& s3)
{
    return { Doubles { s0.s1, s1.s1, s2.s1, s3.s1 }, Doubles { s0.s2, s1.s2, s2.s2, s3.s2 } };
}

QH_LANES_INLINE void storeLane (const BiquadLaneStates& from, int lane, BiquadState& to)
{
    to.s1 = from.s1[lane];
    to.s2 = from.s2[lane];
}

QH_LANES_INLINE Doubles tick (BiquadLaneStates& s, const BiquadLaneCoefficients& c, const Doubles& x)
{
    const Doubles y = c.b0 * x + s.s1;
    s.s1 = c.b1 * x - c.a1 * y + s.s2;
    s.s2 = c.b2 * x - c.a2 * y;
    return y;
}

// The tick for the lanes where live is set; the others keep their state.
QH_LANES_INLINE Doubles tickLive (BiquadLaneStates& s, const BiquadLaneCoefficients& c, const Doubles& x, const Masks& live)
{
    const BiquadLaneStates before = s;
    const Doubles y = tick (s, c, x);
    s.s1 = live ? s.s1 : before.s1;
    s.s2 = live ? s.s2 : before.s2;
    return y;
}

} // namespace qh::dsp::lanes
