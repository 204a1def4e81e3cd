#pragma once

#include "dsp/Module.h"

#include <cstdint>

namespace qh::dsp
{

// Last module of the chain: TPDF dither, optional three-tap error-feedback
// noise shaping (below 50 kHz only), quantisation to 16 or 24 bits. After
// 50 ms of digital silence on both channels it outputs exact zeros. The
// meter shows the word length. No latency.
//
// Audio thread (or the worker for offline instances).
class Dither : public Module
{
public:
    // Error-feedback taps h1..h3: the requantisation noise is shaped by
    // 1 - h1 z^-1 - h2 z^-2 - h3 z^-3 (also drawn by the editor).
    static constexpr double shapingCoefficients[3] { 1.623, -0.982, 0.109 };
    // Shaping is designed for 44.1 and 48 kHz; at higher rates it is off.
    static constexpr double shapingMaxSampleRate = 50000.0;
    static constexpr uint64_t initialGeneratorState = 24301;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    int getLatencySamples() const override { return 0; }
    void process (float* left, float* right, int numSamples) override;

    DitherSettings settings;

private:
    struct ErrorHistory
    {
        double e0 = 0.0, e1 = 0.0, e2 = 0.0; // newest first, in LSB
    };

    ErrorHistory history[2];
    // Not touched by prepare or reset: the noise sequence continues.
    uint64_t generatorState = initialGeneratorState;
    int silenceCount = 0;
    double sampleRate = 48000.0;
};

} // namespace qh::dsp
