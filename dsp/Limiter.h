#pragma once

#include "dsp/LevelHistory.h"
#include "dsp/LookaheadGainComputer.h"
#include "dsp/Module.h"
#include "dsp/TruePeakDetector.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace qh::dsp
{

// The two-stage look-ahead true-peak limiter.
//
//   x * gain -> 16-tap detector -> stage 1 (per channel, linked, adaptive release)
//            -> D1 delay * g1 -> 48-tap detector -> stage 2 (linked, 10 ms, aims
//               0.02 dB under the ceiling) -> D2 delay * g2 -> clip at the ceiling
//
// The latency (D1 + 8) + (D2 + 24) depends on the sample rate only: the
// look-ahead knob changes the ramp, and the gain computer pads the rest.
// Audio thread (or the worker for offline instances).
class Limiter : public Module
{
public:
    Limiter();

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    int getLatencySamples() const override { return latency; }
    void process (float* left, float* right, int numSamples) override;

    // process(), also writing what the limiter takes away into deltaLeft and
    // deltaRight: its gained input, aligned with the output, minus the output.
    // The audio path plays it for DELTA while the chain goes on unchanged.
    void processWithDelta (float* left, float* right, float* deltaLeft, float* deltaRight, int numSamples);

    void updateTiming();

    // Published for the editor (relaxed atomics).
    LevelHistory reductionHistory, inputPeakHistory, outputPeakHistory;
    std::atomic<float> lastReductionDb { 0.0f };
    std::atomic<float> releaseTargetDb { 0.0f };

    // Statistics since the last reset, read by the owner of an offline instance.
    double reductionSum = 0.0;
    double reductionMax = 0.0;
    int64_t sampleCount = 0;

    LimiterSettings settings;

    // Set by the audio path: output what the limiter takes away.
    bool deltaOutput = false;

    int getStage1Window() const { return windowInUse; }
    const LookaheadGainComputer& stage1Computer (int channel) const { return stage1[channel]; }

private:
    void run (float* left, float* right, float* deltaLeft, float* deltaRight, int numSamples);

    struct DelayLine
    {
        std::vector<float> buffer;
        int position = 0;

        void prepare (int delay) { buffer.assign ((size_t) delay + 1, 0.0f); position = 0; }
        void clear();
        float push (float x)
        {
            buffer[(size_t) position] = x;
            position = position + 1 == (int) buffer.size() ? 0 : position + 1;
            return buffer[(size_t) position];
        }
    };

    TruePeakDetector<16> detector1[2];
    TruePeakDetector<48> detector2[2];
    LookaheadGainComputer stage1[2];
    LookaheadGainComputer stage2;
    DelayLine delay1[2], delay2[2], dryDelay[2];

    double gain = 1.0, gainTarget = 1.0;
    double ceiling = 1.0, ceilingTarget = 1.0;
    double smoothing = 0.0;

    double sampleRate = 48000.0;
    bool prepared = false;
    int maxWindow = 2, d1 = 2, window2 = 3, d2 = 4;
    int stage1Latency = 10, stage2Latency = 28, latency = 0;
    int windowInUse = -1;
    double releaseInUse = -1.0, adaptiveInUse = -1.0;

    int intervalCounter = 0;
    double intervalReduction = 0.0;
    float intervalInputPeak = 0.0f, intervalOutputPeak = 0.0f;

    double previousEstimate1[2] {}, previousEstimate2[2] {};

    // While fully linked with equal states, only the left computer runs and the
    // right one takes its state after each block.
    bool stage1Shared = false;

    // One pass's worth of samples per stage, so process() needs no allocation.
    static constexpr int blockLength = TruePeakDetector<16>::maxBlock;
    static_assert (blockLength <= TruePeakDetector<48>::maxBlock, "both detectors take a whole block");
    double ceilings[blockLength] {};
    double slowEnvelopes[blockLength] {};
    alignas (32) float gained[2][blockLength] {};
    alignas (32) float estimates[2][blockLength] {};
    alignas (32) float aligned[2][blockLength] {};
    alignas (32) float stage1Out[2][blockLength] {};
    float stage1Gain[blockLength] {};
};

} // namespace qh::dsp
