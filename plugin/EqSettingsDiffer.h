#pragma once

#include "dsp/ModuleSettings.h"

namespace qh
{

// True when two EQ settings shape a different response: switches, slopes and
// channel modes exactly, frequencies, gains and Qs beyond 1e-4. The phase
// mode is not compared.
bool eqSettingsDiffer (const dsp::EqSettings& a, const dsp::EqSettings& b);

} // namespace qh
