#pragma once

#include "dsp/Module.h"

namespace qh::dsp
{

// The EQ: pass filters, shelves and bells in natural or linear phase. Until its processing lands it passes audio
// through unchanged with no latency.
class Eq : public Module
{
public:
    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    int getLatencySamples() const override { return 0; }
    void process (float* left, float* right, int numSamples) override;

    EqSettings settings;
    bool linearActive = false; // set by the audio path

private:
    double sampleRate = 48000.0;
};

} // namespace qh::dsp
