/*
 * Builds the chain settings shared by the render tests. One turns every module on with values that
 * make each one change the signal audibly; the other turns on only the limiter, with a given gain.
 */
#pragma once

#include "model/ChainSettings.h"
#include "support/Programme.h"

namespace qh::test
{

// Every module on with settings that make each one work audibly.
inline ChainSettings everyModuleWorking()
{
    ChainSettings s;
    for (auto& on : s.moduleOn)
        on = true;
    s.eq.bellGain[1] = 3.0f;
    s.eq.highShelfGain = -2.0f;
    s.eq.hpOn = true;
    s.eq.hpFreq = 30.0f;
    for (auto& band : s.multiband.band)
    {
        band.ratio = 2.5f;
        band.thresholdDb = -24.0f;
    }
    s.saturation.driveDb = 4.0f;
    s.stereo.widthHigh = 130.0f;
    // A ceiling of -8 dB makes the clipper clip on the test programmes, so clippedFraction comes
    // out above zero.
    s.clipper.ceilingDb = -8.0f;
    s.limiter.gainDb = 10.0f;
    s.dither.bits = 1;
    return s;
}

inline ChainSettings limiterOnly (float gainDb)
{
    ChainSettings s;
    s.moduleOn[limiterIndex] = true;
    s.limiter.gainDb = gainDb;
    return s;
}

} // namespace qh::test
