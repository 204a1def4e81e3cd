#pragma once

#include "dsp/Biquad.h"
#include "dsp/Module.h"
#include "dsp/Oversampler.h"
#include "dsp/SaturationCurve.h"
#include "dsp/Svf.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace qh::dsp
{

// Harmonic colour above a clean split. Audio thread (or a worker's private
// instance) only.
//
//   x -+-> LR4 low-pass ---------------------------------> delay --+
//      |                                                            (+)--> out
//      +-> LR4 high-pass -> tilt -> emphasis -> 4x/2x up -> curve   |
//            -> down -> DC block -> de-emphasis -> un-tilt -> bump -> trim
//
// The curve mixes each oversampled sample with its own dry value, so the
// highs stay time-aligned with themselves; the clean lows are delayed by the
// oversampler's latency to meet them.
class Saturation : public Module
{
public:
    Saturation();
    ~Saturation() override;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    int getLatencySamples() const override { return latency; }
    void process (float* left, float* right, int numSamples) override;

    // Designs tilt, emphasis, their inverses, bump and DC blocker when type or
    // tone changed; filter states are kept.
    void updateFilters();

    // The oversampler's and the curve's kernels: the widest the CPU runs
    // unless told otherwise; each gives the same bits. Off the audio thread.
    void useKernel (CpuKernel kernel);
    CpuKernel kernelInUse() const { return oversampler.kernelInUse(); }

    // 20 log10 of the largest magnitude that entered the curve in the last block.
    std::atomic<float> curvePeakDb { -100.0f };

    SaturationSettings settings;

private:
    struct Section
    {
        Biquad coefficients;
        BiquadState state[2];

        void clear() { state[0].reset(); state[1].reset(); }
    };

    void designSplit (double frequency);

    SaturationSettings designedFor;
    bool designed = false;

    Oversampler oversampler;
    SaturationKernel curveKernel = nullptr;
    juce::AudioBuffer<float> wet;
    std::vector<float> trimRamp;
    // Per oversampled frame of a chunk: half the drive gain, its inverse and
    // the mix.
    std::vector<double> curveDrive, curveInverseDrive, curveMix;

    SvfCoefficients split;
    // The first low-pass and high-pass ticks of the split see the same input
    // with the same coefficients, so one section (splitFirst) gives both.
    SvfState splitFirst[2], lowSecond[2], highSecond[2];
    // Per channel the clean delay's last `latency` lows, oldest first, then
    // the chunk's own lows: the delayed lows are the first `length`.
    std::vector<float> cleanDelay[2];

    Section tilt, emphasis, inverseTilt, inverseEmphasis, bump, dcBlocker;

    double driveGain = 1.0, driveTarget = 1.0, driveCoefficient = 0.0;
    double mix = 1.0, mixTarget = 1.0, mixCoefficient = 0.0;
    double trimGain = 1.0, trimTarget = 1.0, trimCoefficient = 0.0;
    double splitLog = 0.0, splitLogTarget = 0.0, splitCoefficient = 0.0;

    double sampleRate = 48000.0;
    int latency = 0;
    int factor = 4;
    int chunkLength = 512;
};

} // namespace qh::dsp
