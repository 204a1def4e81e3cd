#pragma once

#include "plugin/SampleDelay.h"

namespace qh
{

// Switching state of one module in the chain (audio thread only): whether it
// runs, how long its first output is replaced by the dry path, the crossfade
// between dry (0) and module output (1), and its latency-aligned dry path.
struct ModuleSwitch
{
    bool active = false;
    int flushCountdown = 0;
    float fade = 0.0f;
    SampleDelay dryLeft, dryRight;
};

} // namespace qh
