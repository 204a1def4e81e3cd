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

    // Offline renders of one input at several gains, each fresh (reset, so the
    // gain does not glide): the stage-1 detectors see the input times one
    // constant gain, and the levels stage 1 takes from them scale with it, so
    // one pass over the ungained input serves every render.
    // measureStage1Levels makes that pass over count input samples followed
    // by zeros up to total: each channel's level (or, linked, the larger of
    // the two into levelsLeft alone). After useStage1Levels, process() takes
    // the levels of the k-th sample since the last reset from entry k, times
    // the gain (entries past count as 0; levelsRight nullptr for linked
    // levels, which serve a fully linked limiter only), instead of running
    // the detectors; nullptr runs them again. The arrays must outlive the
    // calls. The result is the render's within float rounding. Worker thread.
    static void measureStage1Levels (const float* left, const float* right, int count, int total, bool linked,
                                     float* levelsLeft, float* levelsRight);
    void useStage1Levels (const float* levelsLeft, const float* levelsRight, int64_t count);

private:
    void run (float* left, float* right, float* deltaLeft, float* deltaRight, int numSamples);
    void stage1Levels (int n);
    void stage2Levels (int n);

    struct DelayLine
    {
        std::vector<float> buffer;
        int position = 0;

        void prepare (int delay) { buffer.assign ((size_t) delay + 1, 0.0f); position = 0; }
        void clear();
        // out[i] is in[i] delayed; in and out are different arrays.
        void process (const float* in, float* out, int count);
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

    // The stage-1 levels measured beforehand, the stream position they are
    // read at, and the gained input of the last T / 2 samples that the
    // detectors would hand back.
    const float* givenLevels[2] { nullptr, nullptr };
    int64_t givenLevelCount = 0, streamPosition = 0;
    static constexpr int stage1Alignment = 8;
    float recentGained[2][stage1Alignment] {};

    // One pass's worth of samples per stage, so process() needs no allocation.
    static constexpr int blockLength = TruePeakDetector<16>::maxBlock;
    static_assert (blockLength <= TruePeakDetector<48>::maxBlock, "both detectors take a whole block");
    double gains[blockLength] {};
    double ceilings[blockLength] {};
    double slowEnvelopes[2][blockLength] {};
    double reductions[2][blockLength] {};
    double totals[blockLength] {};
    alignas (64) float ratios[2][blockLength] {};
    alignas (64) float logs[2][blockLength] {};
    alignas (64) float gained[2][blockLength] {};
    alignas (64) float estimates[2][blockLength] {};
    alignas (64) float aligned[2][blockLength] {};
    alignas (64) float delayed[2][blockLength] {};
    alignas (64) float stage1Out[2][blockLength] {};
    alignas (64) float stage1Gains[2][blockLength] {};
    alignas (64) float stage2Gains[blockLength] {};
    float stage1Gain[blockLength] {};
};

} // namespace qh::dsp
