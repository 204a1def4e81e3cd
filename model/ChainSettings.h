#pragma once

#include "dsp/Module.h"

#include <cstdint>

namespace qh
{

// Every setting of the chain as plain fields. Unlike the parameter defaults,
// a default-constructed record has every module switched off.
struct ChainSettings
{
    float inputGainDb = 0.0f;
    float targetLufs = -9.0f;
    bool moduleOn[moduleCount] { false, false, false, false, false, false, false };
    dsp::EqSettings eq;
    dsp::MultibandSettings multiband;
    dsp::SaturationSettings saturation;
    dsp::StereoSettings stereo;
    dsp::ClipperSettings clipper;
    dsp::LimiterSettings limiter;
    dsp::DitherSettings dither;

    // An FNV-1a fold of every field as a 32-bit float pattern (switches 0 or
    // 1, choices their index): tells within one run whether settings are
    // exactly those recorded earlier. Never stored.
    static uint64_t fingerprint (const ChainSettings& settings);
};

} // namespace qh
