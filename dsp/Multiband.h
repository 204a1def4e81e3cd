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

        // Takes one sample's detector input (the larger squared band sample
        // of the two channels); returns the reduction envelope, dB.
        double step (double power)
        {
            meanSquare += (power - meanSquare) * detectorCoefficient;

            double required = 0.0;
            // Twice the mean square, so a full-scale sine reads 0 dB.
            const double twice = 2.0 * meanSquare;
            if (twice > kneeStartPower && slope > 0.0)
            {
                const double level = decibelsPerNeper * std::log (std::max (twice, 1e-24));
                const double over = level - thresholdDb;
                if (std::abs (2.0 * over) < kneeDb)
                {
                    const double k = over + 0.5 * kneeDb;
                    required = slope * k * k / (2.0 * kneeDb);
                }
                else if (over > 0.0)
                {
                    required = slope * over;
                }
            }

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
    void glideCrossovers();

    // The three bands of one channel's sample x: [low, mid, high][channel].
    void split (int c, double x, double (&band)[3][2])
    {
        auto& ch = channel[c];
        const auto lowFirst = ch.lowSplit.tick (lowCoefficients, x);
        const double low = ch.lowLp.tick (lowCoefficients, lowFirst.low).low;
        const double rest = ch.lowHp.tick (lowCoefficients, lowFirst.high).high;
        const auto highFirst = ch.highSplit.tick (highCoefficients, rest);
        band[1][c] = ch.highLp.tick (highCoefficients, highFirst.low).low;
        band[2][c] = ch.highHp.tick (highCoefficients, highFirst.high).high;
        // Matches the low band's phase to the split of the other two.
        band[0][c] = ch.lowBandAllPass.tick (highCoefficients, low).all;
    }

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
};

} // namespace qh::dsp
