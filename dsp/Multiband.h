#pragma once

#include "dsp/Module.h"
#include "dsp/Svf.h"

#include <atomic>
#include <cstdint>

namespace qh::dsp
{

// Three-band compressor. Two fourth-order Linkwitz-Riley crossovers split the
// signal; each band has a feed-forward compressor with a soft knee whose
// detector is linked across the channels, then its make-up gain; the bands
// are summed. No latency.
//
//   x -> LR4 low X -+- low ----------------> all-pass at high X -> comp -+
//                   +- rest -> LR4 high X -+- mid ---------------> comp -+-> sum
//                                          +- high --------------> comp -+
//
// Audio thread (or the worker for offline instances). The atomics are read
// by the editor and the message thread.
class Multiband : public Module
{
public:
    Multiband();

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    int getLatencySamples() const override { return 0; }
    void process (float* left, float* right, int numSamples) override;

    // Largest reduction of each band (low, mid, high) in the last complete
    // 30 ms interval, dB (0 or more).
    std::atomic<float> intervalReductionDb[3] { { 0.0f }, { 0.0f }, { 0.0f } };
    // Slow average of each band's reduction, dB; 0 after a reset.
    std::atomic<float> averageReductionDb[3] { { 0.0f }, { 0.0f }, { 0.0f } };
    // Per-sample reduction of each band summed since construction, and the
    // samples processed since construction; a reset leaves both alone.
    double reductionSumDb[3] { 0.0, 0.0, 0.0 };
    int64_t processedSamples = 0;

    MultibandSettings settings;

private:
    struct Detector
    {
        double meanSquare = 0.0;
        double envelopeDb = 0.0;
        double detectorCoefficient = 0.0;
        double attackCoefficient = 0.0;
        double releaseCoefficient = 0.0;
        double thresholdDb = -18.0;
        double slope = 0.5;
        double kneeDb = 6.0;
        // Twice the mean square at which the knee starts: below it no
        // reduction is required, and the level need not be taken.
        double kneeStartPower = 0.0;
        // The last gain exponent and its factor, reused while they hold still.
        double lastExponent = 0.0, lastFactor = 1.0;
    };

    // Sections of one channel. Each crossover is two low-pass and two
    // high-pass ticks; the first low-pass and the first high-pass see the same
    // input with the same coefficients, so one section (the split) gives both.
    // The all-pass at the high crossover is for the low band.
    struct ChannelSections
    {
        SvfState lowSplit, lowLp, lowHp, highSplit, highLp, highHp, lowBandAllPass;
    };

    void publishInterval();

    SvfCoefficients lowCoefficients, highCoefficients;
    ChannelSections channel[2];
    Detector detector[3];

    double logCrossoverSmoothed[2] {}, logCrossoverTarget[2] {};
    double crossoverCoefficient = 0.0;

    double gainSmoothedDb[3] {}, gainTargetDb[3] {};
    double gainCoefficient = 0.0;

    double sampleRate = 48000.0;
    double attackInUse[3] { -1.0, -1.0, -1.0 };
    double releaseInUse[3] { -1.0, -1.0, -1.0 };

    float intervalMaxDb[3] { 0.0f, 0.0f, 0.0f };
    double intervalSumDb[3] { 0.0, 0.0, 0.0 };
    int intervalCount = 0;
};

} // namespace qh::dsp
