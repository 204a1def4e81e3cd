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

    // True when a step would leave current as it is: from here on every step
    // returns current until the target moves (it may rest a little beside the
    // target, where the step is too small to move it).
    bool isSettled() const { return (current - target) * coefficient + target == current; }

    double step()
    {
        current = (current - target) * coefficient + target;
        return current;
    }
};

} // namespace qh
