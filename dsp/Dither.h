#pragma once

#include "dsp/Module.h"

namespace qh::dsp
{

// TPDF dither with optional noise shaping. Until its processing lands it passes audio
// through unchanged with no latency.
class Dither : public Module
{
public:
    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    int getLatencySamples() const override { return 0; }
    void process (float* left, float* right, int numSamples) override;

    DitherSettings settings;

private:
    double sampleRate = 48000.0;
};

} // namespace qh::dsp
