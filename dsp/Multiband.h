#pragma once

#include "dsp/Module.h"
#include "dsp/Svf.h"

#include <algorithm>
#include <atomic>
#include <cmath>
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

    // The crossovers and detectors run over chunks of up to this many samples
    // at a time, their intermediate values parked in the module.
    static constexpr int chunkLength = 128;

    // One band's compressor detector: a mean square linked across the
    // channels, the reduction a 6 dB soft knee requires of it, and the attack
    // and release envelope of that reduction.
    struct BandDetector
    {
        static constexpr double decibelsPerNeper = 4.3429448190325182; // 10 / ln(10), for power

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

        void setTimes (int band, const MultibandBandSettings& s, double sampleRate);
        void setCurve (const MultibandBandSettings& s);

        // The reduction the knee requires at twice the mean square, dB: the
        // same numbers process() takes, four at a time.
        double requiredDb (double twiceMeanSquare) const;

        // Takes one sample's detector input (the larger squared band sample
        // of the two channels); returns the reduction envelope, dB.
        double step (double power)
        {
            meanSquare += (power - meanSquare) * detectorCoefficient;
            // Twice the mean square, so a full-scale sine reads 0 dB.
            const double required = requiredDb (2.0 * meanSquare);
            const double c = required > envelopeDb ? attackCoefficient : releaseCoefficient;
            envelopeDb = (1.0 - c) * required + c * envelopeDb;
            return envelopeDb;
        }
    };

    // Offline use (the threshold fit): runs the crossovers alone, exactly as
    // process() does, and writes each sample's detector input of one band.
    // The compressors, make-up gains and statistics are left alone.
    void bandPowers (const float* left, const float* right, int numSamples, int band, double* powers);

private:
    // Sections of one channel. Each crossover is two low-pass and two
    // high-pass ticks; the first low-pass and the first high-pass see the same
    // input with the same coefficients, so one section (the split) gives both.
    // The all-pass at the high crossover is for the low band.
    struct ChannelSections
    {
        SvfState lowSplit, lowLp, lowHp, highSplit, highLp, highHp, lowBandAllPass;
    };

    void publishInterval();
    void takeCrossoverTargets();
    // One glide step when a crossover has not arrived; returns whether one
    // is still on its way.
    bool glideCrossovers();
    // Runs [0, numSamples) in chunks: whole ones once the crossovers have
    // arrived, 32 samples at a time while they glide.
    template <typename ChunkWork>
    void inChunks (int numSamples, ChunkWork&& work);
    // The three bands of each sample into bandSamples.
    void splitChunk (const float* left, const float* right, int count);
    void compressChunk (float* left, float* right, int count);

    SvfCoefficients lowCoefficients, highCoefficients;
    ChannelSections channel[2];
    BandDetector detector[3];
    // Each band's last gain exponent and its factor, reused while they hold still.
    double lastExponent[3] { 0.0, 0.0, 0.0 }, lastFactor[3] { 1.0, 1.0, 1.0 };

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

    double bandSamples[3][2][chunkLength] {}; // [low, mid, high][left, right]
    // Per band: twice the mean square, then the required reduction, then the
    // gain exponent, then its factor.
    double bandWork[3][chunkLength] {};
};

} // namespace qh::dsp
