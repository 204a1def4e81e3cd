#pragma once

#include "dsp/Module.h"

namespace qh::dsp
{

// The two-stage look-ahead true-peak limiter. Until its processing lands it passes audio
// through unchanged with no latency.
class Limiter : public Module
{
public:
    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    int getLatencySamples() const override { return 0; }
    void process (float* left, float* right, int numSamples) override;

    LimiterSettings settings;
    std::atomic<float> lastReductionDb { 0.0f }; // largest reduction of the last 10 ms, dB

private:
    double sampleRate = 48000.0;
};

} // namespace qh::dsp
