// The multiband compressor against the path it replaced: every section
// ticked one sample at a time, each band's level and gain by the C library's
// log and exp, sample by sample. The crossovers now run side by side in
// vector lanes with the same operations and must match bit for bit; the
// detectors take their log and exp four samples at a time from a series of
// their own, so the output may differ by float rounding only.
#include "dsp/FilterDesign.h"
#include "dsp/Multiband.h"
#include "support/OldPathRender.h"
#include "support/LoudnessReference.h"
#include "support/Programme.h"
#include "support/Signals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace qh::dsp;
namespace t = qh::test;

// A per-sample reference for the multiband compressor. Each channel is split into three bands by
// two crossovers, and each band gets a gain from a detector working in dB, applied through
// std::exp. It also keeps the same metering totals that the tests read from Multiband.
class OldPathMultiband : public Module
{
public:
    MultibandSettings settings;
    // Sum of every sample's envelope per band. reset never clears it or processedSamples, so both
    // run over the object's whole life.
    double reductionSumDb[3] {};
    int64_t processedSamples = 0;
    // intervalReductionDb is the largest envelope of the last finished interval.
    // averageReductionDb moves 1% per interval toward that interval's mean.
    float intervalReductionDb[3] {}, averageReductionDb[3] {};

    OldPathMultiband()
    {
        // Gives both coefficient sets a nonzero a1 until prepare designs them.
        lowC.a1 = highC.a1 = 1.0;
        for (int b = 0; b < 3; ++b)
            gainSmoothedDb[b] = gainTargetDb[b] = settings.band[b].gainDb;
    }

    void prepare (double newSampleRate, int) override
    {
        sampleRate = newSampleRate;
        // glide runs once per 32-sample chunk, so its one-pole coefficient is made for a rate of
        // sampleRate / 32.
        crossoverCoefficient = smoothingCoefficient (sampleRate / 32, 0.03);
        // The make-up gain glides every sample, so its coefficient uses the full rate.
        gainCoefficient = smoothingCoefficient (sampleRate, 0.02);
        // Must follow the rate update, because reset designs the crossovers for sampleRate.
        reset();
    }

    void reset() override
    {
        for (auto& ch : channel)
            for (auto* s : { &ch.lowSplit, &ch.lowLp, &ch.lowHp, &ch.highSplit, &ch.highLp, &ch.highHp, &ch.lowBandAllPass })
                s->reset();
        for (auto& d : detector)
            d.meanSquare = d.envelopeDb = 0.0;
        for (int b = 0; b < 3; ++b)
        {
            intervalSumDb[b] = 0.0;
            averageReductionDb[b] = 0.0f;
            gainSmoothedDb[b] = gainTargetDb[b] = settings.band[b].gainDb;
            // -1 differs from any non-negative attack or release time, so the next process call
            // recomputes the detector coefficients.
            attackInUse[b] = releaseInUse[b] = -1.0;
        }
        intervalCount = 0;
        // The crossovers start at their targets. takeTargets also holds the low one at no more
        // than half the high one, so a low setting above that glides down on the first block.
        logCrossover[0] = logTarget[0] = std::log (static_cast<double> (settings.crossoverLow));
        logCrossover[1] = logTarget[1] = std::log (static_cast<double> (settings.crossoverHigh));
        designSvf (lowC, settings.crossoverLow, sampleRate, 0.7071067811865476);
        designSvf (highC, settings.crossoverHigh, sampleRate, 0.7071067811865476);
    }

    int getLatencySamples() const override { return 0; }

    void process (float* left, float* right, int numSamples) override
    {
        const juce::ScopedNoDenormals noDenormals;
        for (int b = 0; b < 3; ++b)
        {
            const auto& s = settings.band[b];
            auto& d = detector[b];
            // Only the time coefficients are cached. They are rebuilt when attack or release moves
            // by more than 1e-9 ms, while threshold, ratio, knee and gain are taken every block.
            if (std::abs (s.attackMs - attackInUse[b]) > 1e-9 || std::abs (s.releaseMs - releaseInUse[b]) > 1e-9)
            {
                // Fixed mean-square time per band, in split's order: 15 ms low, 5 ms mid, 2 ms
                // high.
                constexpr double seconds[3] { 0.015, 0.005, 0.002 };
                // One-pole coefficient exp(-1 / (ms * rate / 1000)). For example, 30 ms at 48 kHz
                // spans 1440 samples and gives about 0.999306. A time of 0 gives 0, so the
                // envelope jumps straight to the required reduction.
                auto timeCoefficient = [&] (double ms) { return ms > 0.0 ? std::exp (-1.0 / (0.001 * ms * sampleRate)) : 0.0; };
                // Weight of each new power sample. For example, 5 ms at 48 kHz is 240 samples,
                // giving 1 - exp(-1/240), about 0.00416.
                d.detectorCoefficient = 1.0 - std::exp (-1.0 / (seconds[b] * sampleRate));
                d.attackCoefficient = timeCoefficient (s.attackMs);
                d.releaseCoefficient = timeCoefficient (s.releaseMs);
                attackInUse[b] = s.attackMs;
                releaseInUse[b] = s.releaseMs;
            }
            d.thresholdDb = s.thresholdDb;
            // Ratio 4 gives slope 0.75. Ratios below 1 are clamped to 1 and give slope 0, which
            // step treats as no reduction.
            d.slope = 1.0 - 1.0 / std::max (static_cast<double> (s.ratio), 1.0);
            // Power at which the 6 dB knee starts, 3 dB below the threshold. step compares it
            // against twice the mean square.
            d.kneeStartPower = std::pow (10.0, (d.thresholdDb - 3.0) / 10.0);
            gainTargetDb[b] = s.gainDb;
        }

        forEachSplit (left, right, numSamples, [&] (int n, const double (&band)[3][2]) {
            double outL = 0.0, outR = 0.0;
            for (int b = 0; b < 3; ++b)
            {
                // Both channels feed one detector per band through the larger of their powers, so
                // left and right get the same gain.
                const double envelope = detector[b].step (std::max (band[b][0] * band[b][0], band[b][1] * band[b][1]));
                gainSmoothedDb[b] = (gainSmoothedDb[b] - gainTargetDb[b]) * gainCoefficient + gainTargetDb[b];
                const double exponent = gainSmoothedDb[b] - envelope;
                // exp is called only when the exponent changes. With a steady or zero exponent,
                // the cached factor is reused unchanged.
                if (exponent != lastExponent[b])
                {
                    lastExponent[b] = exponent;
                    // 0.11512925464970229 is ln(10)/20, so this gives 10^(dB/20) as an amplitude
                    // factor; -6 dB becomes about 0.501.
                    lastFactor[b] = std::exp (exponent * 0.11512925464970229);
                }
                outL += band[b][0] * lastFactor[b];
                outR += band[b][1] * lastFactor[b];
                reductionSumDb[b] += envelope;
                intervalSumDb[b] += envelope;
                intervalMaxDb[b] = std::max (intervalMaxDb[b], static_cast<float> (envelope));
            }
            left[n] = static_cast<float> (outL);
            right[n] = static_cast<float> (outR);
        });
        processedSamples += numSamples;
        intervalCount += numSamples;
        // The interval is 30 ms, 1440 samples at 48 kHz. It is checked only at block ends, so it
        // can run up to one block longer; the mean divides by the real count.
        if (intervalCount >= static_cast<int> (0.03 * sampleRate))
        {
            float largest = 0.0f;
            for (int b = 0; b < 3; ++b)
            {
                intervalReductionDb[b] = intervalMaxDb[b];
                const float mean = static_cast<float> (intervalSumDb[b] / std::max (intervalCount, 1));
                averageReductionDb[b] += (mean - averageReductionDb[b]) * 0.01f;
                largest = std::max (largest, intervalMaxDb[b]);
                intervalMaxDb[b] = 0.0f;
                intervalSumDb[b] = 0.0;
            }
            // The meter shows the largest reduction of any band in the interval, negated.
            meter.store (-largest);
            intervalCount = 0;
        }
        resetIfNotFinite (left, right, numSamples);
    }

    // Runs the same split and writes band b's detector input power per sample. It still ticks and
    // glides the crossovers, but it leaves detectors, gains and meters alone.
    void bandPowers (const float* left, const float* right, int numSamples, int b, double* powers)
    {
        const juce::ScopedNoDenormals noDenormals;
        forEachSplit (left, right, numSamples, [&] (int n, const double (&band)[3][2]) {
            powers[n] = std::max (band[b][0] * band[b][0], band[b][1] * band[b][1]);
        });
    }

private:
    struct Detector
    {
        double meanSquare = 0.0, envelopeDb = 0.0, detectorCoefficient = 0.0, attackCoefficient = 0.0,
               releaseCoefficient = 0.0, thresholdDb = -18.0, slope = 0.5, kneeStartPower = 0.0;

        // Tracks the mean square and turns twice that value into dB, using 10/ln(10) times ln. A
        // sine's level therefore reads as its peak. It then smooths the required reduction toward
        // the result with attack or release.
        double step (double power)
        {
            meanSquare += (power - meanSquare) * detectorCoefficient;
            double required = 0.0;
            const double twice = 2.0 * meanSquare;
            // Below the knee start, or with slope 0, no reduction is required.
            if (twice > kneeStartPower && slope > 0.0)
            {
                const double level = 4.3429448190325182 * std::log (std::max (twice, 1e-24));
                const double over = level - thresholdDb;
                // Inside the 6 dB knee (|over| < 3) the curve is slope * (over + 3)^2 / 12. It is
                // 0 at over = -3 and 3 * slope at over = +3, meeting the straight line slope *
                // over.
                if (std::abs (2.0 * over) < 6.0)
                {
                    const double k = over + 0.5 * 6.0;
                    required = slope * k * k / (2.0 * 6.0);
                }
                else if (over > 0.0)
                {
                    required = slope * over;
                }
            }
            // Attack applies while the required reduction rises above the envelope, release while
            // it falls.
            const double c = required > envelopeDb ? attackCoefficient : releaseCoefficient;
            envelopeDb = (1.0 - c) * required + c * envelopeDb;
            return envelopeDb;
        }
    };

    struct Sections
    {
        SvfState lowSplit, lowLp, lowHp, highSplit, highLp, highHp, lowBandAllPass;
    };

    // Each sample of the block split into its bands, band[band][channel],
    // with the crossovers gliding once every 32 samples.
    template <typename PerSample>
    void forEachSplit (const float* left, const float* right, int numSamples, PerSample&& perSample)
    {
        // Targets are read once per block, so a settings change takes effect at the next block.
        takeTargets();
        for (int start = 0; start < numSamples; start += 32)
        {
            const int end = std::min (numSamples, start + 32);
            glide();
            for (int n = start; n < end; ++n)
            {
                double band[3][2];
                split (0, left[n], band);
                split (1, right[n], band);
                perSample (n, band);
            }
        }
    }

    void takeTargets()
    {
        logTarget[0] = std::log (std::min (0.5 * settings.crossoverHigh, static_cast<double> (settings.crossoverLow)));
        logTarget[1] = std::log (static_cast<double> (settings.crossoverHigh));
    }

    void glide()
    {
        // Gliding stops once both crossovers are within 1e-5 of their targets in natural log.
        if (std::abs (logCrossover[0] - logTarget[0]) >= 1e-5 || std::abs (logCrossover[1] - logTarget[1]) >= 1e-5)
        {
            // The one-pole step works in log frequency, so each glide is geometric in Hz.
            for (int i = 0; i < 2; ++i)
                logCrossover[i] = (logCrossover[i] - logTarget[i]) * crossoverCoefficient + logTarget[i];
            designCrossover (lowC, std::exp (logCrossover[0]), sampleRate);
            designCrossover (highC, std::exp (logCrossover[1]), sampleRate);
        }
    }

    // Each split is two cascaded sections with the same coefficients. The low crossover gives low
    // and rest, then rest is split at the high crossover into mid and high. The low band then
    // passes the high crossover's all-pass, so it carries the same phase shift as mid and high.
    void split (int c, double x, double (&band)[3][2])
    {
        auto& ch = channel[c];
        const auto lowFirst = ch.lowSplit.tick (lowC, x);
        const double low = ch.lowLp.tick (lowC, lowFirst.low).low;
        const double rest = ch.lowHp.tick (lowC, lowFirst.high).high;
        const auto highFirst = ch.highSplit.tick (highC, rest);
        band[1][c] = ch.highLp.tick (highC, highFirst.low).low;
        band[2][c] = ch.highHp.tick (highC, highFirst.high).high;
        band[0][c] = ch.lowBandAllPass.tick (highC, low).all;
    }

    SvfCoefficients lowC, highC;
    Sections channel[2];
    Detector detector[3];
    double lastExponent[3] {}, lastFactor[3] { 1.0, 1.0, 1.0 };
    double logCrossover[2] {}, logTarget[2] {}, crossoverCoefficient = 0.0;
    double gainSmoothedDb[3] {}, gainTargetDb[3] {}, gainCoefficient = 0.0;
    double sampleRate = 48000.0;
    double attackInUse[3] { -1.0, -1.0, -1.0 }, releaseInUse[3] { -1.0, -1.0, -1.0 };
    float intervalMaxDb[3] {};
    double intervalSumDb[3] {};
    int intervalCount = 0;
};

// Copies the three band settings in order, low to high.
MultibandSettings multibandSettings (float lowX, float highX, const MultibandBandSettings (&bands)[3])
{
    MultibandSettings s;
    s.crossoverLow = lowX;
    s.crossoverHigh = highX;
    std::copy (std::begin (bands), std::end (bands), s.band);
    return s;
}

// Every band working: hard and soft, an instant attack, a long release, a
// ratio below 1, make-up gains gliding, the crossovers gliding and the low
// one held at half the high one.
const std::vector<std::pair<double, MultibandSettings>>& busyChanges()
{
    // Each pair gives the time passed to renderOldAndCurrent and the settings from then on. At 8.0
    // the low crossover of 2500 is held to half of 3500, i.e. 1750. The change at 8.2 interrupts
    // that glide. Ratio 0.5 gives slope 0, and attack 0 is instant.
    static const std::vector<std::pair<double, MultibandSettings>> changes {
        { 0.0, multibandSettings (120.0f, 6000.0f, { { -24.0f, 3.0f, 30.0f, 200.0f, 2.0f }, { -30.0f, 2.0f, 15.0f, 150.0f, 0.0f }, { -36.0f, 4.0f, 3.0f, 80.0f, -1.5f } }) },
        { 3.0, multibandSettings (400.0f, 3000.0f, { { -18.0f, 8.0f, 0.0f, 1000.0f, 4.0f }, { -40.0f, 1.5f, 1.0f, 40.0f, 3.0f }, { -20.0f, 0.5f, 3.0f, 80.0f, 0.0f } }) },
        { 8.0, multibandSettings (2500.0f, 3500.0f, { { -30.0f, 2.0f, 10.0f, 100.0f, -3.0f }, { -25.0f, 20.0f, 0.3f, 500.0f, 6.0f }, { -45.0f, 3.0f, 0.0f, 20.0f, 2.0f } }) },
        { 8.2, multibandSettings (90.0f, 9000.0f, { { -22.0f, 4.0f, 5.0f, 60.0f, 0.0f }, { -28.0f, 3.0f, 15.0f, 150.0f, 1.0f }, { -33.0f, 6.0f, 1.0f, 50.0f, 1.0f } }) },
        { 14.0, multibandSettings (120.0f, 6000.0f, { { -24.0f, 3.0f, 30.0f, 200.0f, 2.0f }, { -30.0f, 2.0f, 15.0f, 150.0f, 0.0f }, { -36.0f, 4.0f, 3.0f, 80.0f, -1.5f } }) },
    };
    return changes;
}
} // namespace

TEST (MultibandOldPath, ProgrammeDiffersByFloatRoundingOnly)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const auto in = t::movingProgramme (sampleRate, 20.0, 0.0, 41);
        OldPathMultiband old;
        Multiband current;
        const auto [expected, actual] = t::renderOldAndCurrent (old, current, in, busyChanges());

        // The output must match within 1e-6 at every sample, at every rate.
        EXPECT_LT (t::peakDifference (actual, expected), 1e-6);
        EXPECT_NEAR (t::ebuTruePeakDbtp (actual.left, actual.right, sampleRate),
                     t::ebuTruePeakDbtp (expected.left, expected.right, sampleRate), 0.01);
        EXPECT_NEAR (t::ebuIntegratedLufs (actual.left, actual.right, sampleRate),
                     t::ebuIntegratedLufs (expected.left, expected.right, sampleRate), 0.01);
        // What the editor, the fit and the renders read.
        EXPECT_EQ (current.processedSamples, old.processedSamples);
        for (int b = 0; b < 3; ++b)
        {
            // Makes sure the detectors really reduced gain, so the comparisons below are not 0
            // against 0.
            EXPECT_GT (old.reductionSumDb[b], 0.0) << b;
            // Relative tolerance of 1e-9 on sums that run over the whole programme.
            EXPECT_NEAR (current.reductionSumDb[b], old.reductionSumDb[b], 1e-9 * old.reductionSumDb[b]) << b;
            EXPECT_NEAR (current.intervalReductionDb[b].load(), old.intervalReductionDb[b], 1e-4) << b;
            EXPECT_NEAR (current.averageReductionDb[b].load(), old.averageReductionDb[b], 1e-4) << b;
        }
        EXPECT_NEAR (current.meter.load(), old.meter.load(), 1e-4);
        EXPECT_GT (t::rms (actual.left), 0.02);
    }
}

// Without a ratio above 1 and without make-up gain no log or exp is taken:
// what is left, the crossovers and the sums, must match bit for bit, and so
// must the detector input the threshold fit takes from the crossovers.
TEST (MultibandOldPath, CrossoversMatchBitForBit)
{
    // Ratios of 1 and 0.5 give slope 0, so the envelopes stay 0. With zero make-up gain the
    // exponent stays 0, equal to the initial lastExponent, so exp is never called.
    const MultibandBandSettings idle[3] { { -30.0f, 1.0f, 30.0f, 200.0f, 0.0f }, { -30.0f, 0.5f, 15.0f, 150.0f, 0.0f },
                                          { -30.0f, 1.0f, 3.0f, 80.0f, 0.0f } };
    const std::vector<std::pair<double, MultibandSettings>> changes {
        { 0.0, multibandSettings (120.0f, 6000.0f, idle) }, { 0.5, multibandSettings (700.0f, 2000.0f, idle) },
        { 1.2, multibandSettings (60.0f, 12000.0f, idle) }, { 1.25, multibandSettings (3000.0f, 4000.0f, idle) },
    };
    for (double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const auto in = t::movingProgramme (sampleRate, 3.0, 3.0, 43);
        OldPathMultiband old;
        Multiband current;
        const auto [expected, actual] = t::renderOldAndCurrent (old, current, in, changes);
        EXPECT_TRUE (t::sameBits (actual, expected));

        for (int band = 0; band < 3; ++band)
        {
            // Preparing at 700/2000 and then switching to 60/12000 without reset makes bandPowers
            // glide across the whole run.
            old.settings = current.settings = changes[1].second;
            old.prepare (sampleRate, 512);
            current.prepare (sampleRate, 512);
            old.settings = current.settings = changes[2].second;
            std::vector<double> expectedPowers (in.left.size()), actualPowers (in.left.size());
            // Block sizes cycle through oddBlockSizes, moving the 32-sample glide grid. Both paths
            // get the same sizes.
            for (int offset = 0, size = 0; offset < in.size(); ++size)
            {
                const int n = std::min (t::oddBlockSizes()[static_cast<size_t> (size) % t::oddBlockSizes().size()], in.size() - offset);
                old.bandPowers (in.left.data() + offset, in.right.data() + offset, n, band, expectedPowers.data() + offset);
                current.bandPowers (in.left.data() + offset, in.right.data() + offset, n, band, actualPowers.data() + offset);
                offset += n;
            }
            // The doubles must be exactly equal.
            EXPECT_EQ (actualPowers, expectedPowers) << "band " << band;
        }
    }
}
