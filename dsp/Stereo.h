#pragma once

#include "dsp/Module.h"

namespace qh::dsp
{

// Band-wise width, mono-below and balance. Until its processing lands it passes audio
// through unchanged with no latency.
class Stereo : public Module
{
public:
    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    int getLatencySamples() const override { return 0; }
    void process (float* left, float* right, int numSamples) override;

    StereoSettings settings;

private:
    double sampleRate = 48000.0;
};

} // namespace qh::dsp
