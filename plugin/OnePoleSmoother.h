#pragma once

#include "dsp/Module.h"

namespace qh
{

// smoothed = (smoothed - target) * coefficient + target, in double precision.
struct OnePoleSmoother
{
    double current = 0.0;
    double target = 0.0;
    double coefficient = 0.0;

    // Time constant seconds at sampleRate steps per second.
    void setTime (double sampleRate, double seconds) { coefficient = dsp::smoothingCoefficient (sampleRate, seconds); }

    void snapTo (double value) { current = target = value; }

    double step()
    {
        current = (current - target) * coefficient + target;
        return current;
    }
};

} // namespace qh
