#pragma once

#include "dsp/Module.h"
#include "dsp/Svf.h"

namespace qh::dsp
{

// Width per band on the mid/side form, side removed below a mono frequency,
// then balance. The mid passes all-passes matching the side's crossovers, so
// at 100 % width and balance 0 only the phase common to both channels and the
// side below the mono frequency change. No latency; the meter stays 0.
//
//   S -> LR4 high-pass at mono -> 3-band split -> x widths -> S'
//   M -> all-pass at mono -> all-pass at low X -> all-pass at high X -> M'
//   L = min(1, 1 - bal) (M' + S'),  R = min(1, 1 + bal) (M' - S')
//
// Audio thread (or the worker for offline instances).
class Stereo : public Module
{
public:
    Stereo();

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    int getLatencySamples() const override { return 0; }
    void process (float* left, float* right, int numSamples) override;

    StereoSettings settings;

private:
    enum Frequency
    {
        mono = 0,
        low = 1,
        high = 2
    };

    // The sections run over chunks of up to this many samples at a time,
    // their outputs parked here until the widths and balance take them.
    static constexpr int chunkLength = 128;
    // The section pipeline reads and writes up to five places past either
    // end of a chunk; room for that.
    static constexpr int pipelineSlack = 8;

    void runChunk (float* left, float* right, int count);
    // One glide step of every frequency that has not arrived; returns whether
    // any is still on its way.
    bool glideFrequencies();

    SvfCoefficients coefficients[3];

    // Each side crossover is two low-pass and two high-pass ticks; the first
    // of each see the same input with the same coefficients, so one section
    // (the split) gives both.
    SvfState sideMonoHp[2], midMonoAllPass;
    SvfState sideLowSplit, sideLowLp, sideLowHp, sideHighSplit, sideHighLp, sideHighHp, lowSideAllPass;
    SvfState midLowAllPass, midHighAllPass;

    double logFrequencySmoothed[3] {}, logFrequencyTarget[3] {};
    double frequencyCoefficient = 0.0;
    double widthSmoothed[3] {}, widthTarget[3] {};
    double balanceSmoothed = 0.0, balanceTarget = 0.0;
    double widthCoefficient = 0.0, balanceCoefficient = 0.0;

    double sampleRate = 48000.0;

    double sideMid[2 * (chunkLength + pipelineSlack)] {}; // side and mid interleaved
    double midOut[chunkLength + 2 * pipelineSlack] {}, lowSide[chunkLength + 2 * pipelineSlack] {},
        midSide[chunkLength + 2 * pipelineSlack] {}, highSide[chunkLength + 2 * pipelineSlack] {};
};

} // namespace qh::dsp
