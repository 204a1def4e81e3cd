#pragma once

#include "dsp/CpuClones.h"

#include <vector>

namespace qh::dsp
{

// Two-channel oversampling by one or two cascaded 2x half-band FIR stages:
// the filters JUCE's maximum-quality equiripple oversampler designs, the
// same arithmetic per output sample (so the same output to the bit), and the
// same fractional all-pass that makes its latency whole. Each stage keeps
// only the non-zero taps (the centre tap is a delay) and runs them over a
// block at once instead of a sample at a time.
//
//   up:   x -> zero-stuff x2 -> half-band (stage 1) [-> zero-stuff x2 -> half-band (stage 2)]
//   down: [half-band (stage 2) -> every other ->] half-band (stage 1) -> every other
//         -> Thiran all-pass (the fraction that rounds the latency up)
class Oversampler
{
public:
    Oversampler();
    ~Oversampler();

    // Designs the stages and sizes every buffer for blocks of up to
    // maxFrames base-rate frames, then resets. Preparing thread: allocates.
    void prepare (int stageCount, int maxFrames);
    bool isPrepared() const { return ! stages.empty(); }

    // Clears every filter state. Never allocates.
    void reset();

    int getFactor() const { return 1 << static_cast<int> (stages.size()); }

    // The latency in base-rate samples, with the fractional all-pass: the
    // value JUCE reports for the same oversampler (whole, held in a float).
    float getLatencyInSamples() const { return latency + fractionalDelay; }

    // Takes numFrames (at most maxFrames) of each channel up; the two returned
    // channels hold getFactor() x numFrames samples each, which the caller may
    // change in place before processDown. Audio or worker thread.
    float* const* processUp (const float* left, const float* right, int numFrames);

    // Takes the oversampled channels back down into numFrames of each channel.
    void processDown (float* left, float* right, int numFrames);

    // The half-band kernels: the widest the CPU runs unless told otherwise
    // (one the CPU cannot run leaves the portable ones). Every kernel gives
    // the same bits. Off the audio thread.
    void useKernel (CpuKernel kernel);
    CpuKernel kernelInUse() const { return kernelKind; }

private:
    // One 2x stage: an up and a down half-band filter, each held as its pairs
    // of symmetric taps (every other tap of the first half) and its centre.
    struct HalfBand
    {
        std::vector<float> pairTaps;
        float centre = 0.0f;
        int order = 0;
        int span() const { return static_cast<int> (pairTaps.size()) * 2 - 1; } // oldest to newest input a sum reads
    };

    struct Stage
    {
        HalfBand up, down;
        // Per channel, each history holding the inputs its filter still needs
        // in front of the block being worked: the up inputs (times 2, the
        // zero-stuffing gain), the even and the odd inputs of the down stage.
        std::vector<float> upInput[2], downEven[2], downOdd[2];
        // The stage's oversampled output, interleaved even and odd.
        std::vector<float> output[2];
    };

    struct ThiranState
    {
        float recent[3] {}; // the last inputs, newest first
        float previous = 0.0f;
    };

    void upStage (Stage& stage, int channel, const float* input, int numInput);
    void downStage (Stage& stage, int channel, const float* input, float* output, int numOutput);
    template <int whole>
    void runThiran (float* left, float* right, int numFrames);

    using UpKernel = void (*) (float* history, int span, const float* taps, int pairs, float centre,
                               const float* input, float* output, int count);
    using DownKernel = void (*) (float* even, float* odd, int span, const float* taps, int pairs, float centre,
                                 const float* input, float* output, int count);
    UpKernel upKernel = nullptr;
    DownKernel downKernel = nullptr;
    CpuKernel kernelKind = CpuKernel::portable;

    std::vector<Stage> stages;
    float* oversampled[2] {};

    int capacity = 0; // base-rate frames per call
    float latency = 0.0f, fractionalDelay = 0.0f;
    int thiranWhole = 0;
    float thiranAlpha = 0.0f;
    ThiranState thiran[2];
};

} // namespace qh::dsp
