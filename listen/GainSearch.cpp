#include "listen/GainSolver.h"

#include <algorithm>
#include <cmath>

// The bracket-and-bisect search for the limiter gain. Everything is in single
// precision, as the gains and loudness values are floats: a float threshold
// compared with a double literal would move every edge by a rounding error.
namespace qh
{
namespace
{
constexpr float minGainDb = searchMinGainDb;
constexpr float maxGainDb = searchMaxGainDb;
constexpr float closeEnoughLu = 0.04f;
constexpr float alreadyThereLu = 0.05f;
constexpr int maxPasses = 12;

float roundToTenth (float g) { return std::round (10.0f * g) / 10.0f; }

struct Bracket
{
    float lo, loLufs, hi, hiLufs;
};

// False position between the bracket ends; the midpoint when that lands near
// an end, and every third pass so that a lopsided curve still halves the bracket.
float nextEstimate (const Bracket& b, float target, bool forceBisection)
{
    const float g = b.lo + (target - b.loLufs) * (b.hi - b.lo) / std::max (b.hiLufs - b.loLufs, 0.001f);
    if (forceBisection || ! (g > b.lo + 0.02f) || ! (g < b.hi - 0.02f))
        return (b.lo + b.hi) / 2.0f;
    return g;
}

void name (const RenderAhead& ahead, float gainDb, bool final)
{
    if (ahead.mayNeed)
        ahead.mayNeed (gainDb, final);
}

void narrowTo (const RenderAhead& ahead, float lo, float hi)
{
    if (ahead.narrowed)
        ahead.narrowed ({ lo, hi });
}

// At most twelve renders; stops early within 0.04 LU of the target. After the
// twelfth pass the last estimate stands, rendered or not.
float narrow (Bracket b, float target, float g, const LoudnessAtGain& loudnessAt, const StopCheck& stop,
              const RenderAhead& ahead)
{
    for (int pass = 0; pass < maxPasses; ++pass)
    {
        if (stop.requested())
            return g;
        // Should this pass end the search, its final render follows. Should
        // the next estimate be a midpoint, it is one of two known already;
        // after the last pass only the final render at it follows.
        name (ahead, roundToTenth (g), true);
        if (pass % 3 == 2)
        {
            const bool last = pass == maxPasses - 1;
            for (const float next : { (b.lo + g) / 2.0f, (g + b.hi) / 2.0f })
                name (ahead, last ? roundToTenth (next) : next, last);
        }
        const float u = loudnessAt (g, false);
        if (std::abs (u - target) < closeEnoughLu)
            return g;
        if (target > u)
        {
            b.lo = g;
            b.loLufs = u;
        }
        else
        {
            b.hi = g;
            b.hiLufs = u;
        }
        narrowTo (ahead, b.lo, b.hi);
        g = nextEstimate (b, target, pass % 3 == 2);
    }
    return g;
}

float finish (float g, const LoudnessAtGain& loudnessAt)
{
    const float gainDb = roundToTenth (g);
    loudnessAt (gainDb, true);
    return gainDb;
}

// Only the final render at g follows.
float finishOnly (float g, const LoudnessAtGain& loudnessAt, const RenderAhead& ahead)
{
    narrowTo (ahead, g, g);
    return finish (g, loudnessAt);
}
} // namespace

bool SearchBounds::mayAsk (float gainDb, bool final) const
{
    return final ? gainDb >= roundToTenth (lo) && gainDb <= roundToTenth (hi) : gainDb > lo && gainDb < hi;
}

float searchLimiterGain (float target, const LoudnessAtGain& loudnessAt, const StopCheck& stop, const RenderAhead& ahead)
{
    const float l0 = loudnessAt (0.0f, false);
    if (l0 >= target - alreadyThereLu)
    {
        const float first = roundToTenth (std::max (target - l0, minGainDb));
        // Should the cut miss, the search goes on from -12 dB, which does
        // not wait for the cut's render.
        if (first < 0.0f && first > minGainDb)
            name (ahead, minGainDb, false);
        const float reached = loudnessAt (first, true);
        if (first >= 0.0f || ! (std::abs (reached - target) >= closeEnoughLu) || stop.requested())
            return first;

        // A mix that the limiter already holds at 0 dB does not lose loudness
        // one for one with a cut: find the cut by renders as well.
        Bracket b { first, reached, 0.0f, l0 };
        if (reached > target)
        {
            if (first <= minGainDb)
                return first;
            b = { minGainDb, loudnessAt (minGainDb, false), first, reached };
            if (target <= b.loLufs)
                return finishOnly (minGainDb, loudnessAt, ahead);
        }
        narrowTo (ahead, b.lo, b.hi);
        return finish (narrow (b, target, nextEstimate (b, target, false), loudnessAt, stop, ahead), loudnessAt);
    }

    if (stop.requested())
        return 0.0f;
    // The first estimate follows from L0 alone: it renders beside +24 dB,
    // and so does the final render at it.
    const float g = std::clamp (target - l0, 0.5f, 23.5f);
    name (ahead, g, false);
    name (ahead, roundToTenth (g), true);
    const float l24 = loudnessAt (maxGainDb, false);
    if (target >= l24)
        return finishOnly (maxGainDb, loudnessAt, ahead);

    const Bracket b { 0.0f, l0, maxGainDb, l24 };
    return finish (narrow (b, target, g, loudnessAt, stop, ahead), loudnessAt);
}

} // namespace qh
