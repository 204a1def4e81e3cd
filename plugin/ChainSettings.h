#pragma once

#include "dsp/Module.h"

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
};

} // namespace qh
