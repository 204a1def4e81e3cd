#pragma once

#include "dsp/DspMath.h"
#include "dsp/ModuleSettings.h"

#include <atomic>
#include <cmath>

namespace qh
{

// Index of a module in the chain, the on switches and the order word.
enum ModuleIndex : int
{
    eqIndex = 0,
    multibandIndex = 1,
    saturationIndex = 2,
    stereoIndex = 3,
    clipperIndex = 4,
    limiterIndex = 5,
    ditherIndex = 6,
    moduleCount = 7
};

namespace dsp
{

// The interface every processing module of the chain implements.
// prepare() sizes everything and ends with reset(); process() runs on the
// audio thread and never allocates, locks or fails.
class Module
{
public:
    virtual ~Module() = default;

    virtual void prepare (double sampleRate, int maxBlockSize) = 0;
    virtual void reset() = 0;
    virtual int getLatencySamples() const = 0;
    virtual void process (float* left, float* right, int numSamples) = 0;

    // The one value each module publishes for the editor (see each module).
    std::atomic<float> meter { 0.0f };

protected:
    // The end of every process(): a NaN or infinity that reached the output has
    // spoilt the module's filter states with it, which would keep it for good.
    // The module starts afresh instead, so bad input costs one block (or the
    // next one as well, where the module delays the signal).
    void resetIfNotFinite (const float* left, const float* right, int numSamples)
    {
        if (! allFinite (left, numSamples) || ! allFinite (right, numSamples))
            reset();
    }
};

// One-pole glide coefficient: smoothed = (smoothed - target) * c + target,
// for a step taken at stepRate per second with time constant seconds.
inline double smoothingCoefficient (double stepRate, double timeConstantSeconds)
{
    return std::exp (-1.0 / (stepRate * timeConstantSeconds));
}

} // namespace dsp
} // namespace qh
