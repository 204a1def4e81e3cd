#include "dsp/Multiband.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace qh::dsp
{

namespace
{
constexpr double butterworthQ = 0.7071067811865476;
constexpr int glideStep = 32;
constexpr double dbToNaturalLog = 0.11512925464970229;  // ln(10) / 20
constexpr double decibelsPerNeper = 4.3429448190325182; // 10 / ln(10), for power
// Detector time constants (s) of the low, mid and high band: shorter where
// the band's periods are shorter.
constexpr double detectorSeconds[3] { 0.015, 0.005, 0.002 };

double timeCoefficient (double milliseconds, double sampleRate)
{
    return milliseconds > 0.0 ? std::exp (-1.0 / (0.001 * milliseconds * sampleRate)) : 0.0;
}
} // namespace

Multiband::Multiband()
{
    // Open sections until the first preparation designs them.
    lowCoefficients.a1 = 1.0;
    highCoefficients.a1 = 1.0;
    logCrossoverSmoothed[0] = logCrossoverTarget[0] = std::log (static_cast<double> (settings.crossoverLow));
    logCrossoverSmoothed[1] = logCrossoverTarget[1] = std::log (static_cast<double> (settings.crossoverHigh));
    crossoverCoefficient = smoothingCoefficient (sampleRate / glideStep, 0.03);
    gainCoefficient = smoothingCoefficient (sampleRate, 0.02);
    for (int b = 0; b < 3; ++b)
        gainSmoothedDb[b] = gainTargetDb[b] = settings.band[b].gainDb;
}

void Multiband::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    crossoverCoefficient = smoothingCoefficient (sampleRate / glideStep, 0.03);
    gainCoefficient = smoothingCoefficient (sampleRate, 0.02);
    reset();
}

void Multiband::reset()
{
    for (auto& ch : channel)
    {
        for (auto* s : { &ch.lowSplit, &ch.lowLp, &ch.lowHp, &ch.highSplit, &ch.highLp, &ch.highHp, &ch.lowBandAllPass })
            s->reset();
    }
    for (auto& d : detector)
    {
        d.meanSquare = 0.0;
        d.envelopeDb = 0.0;
    }
    // The interval maxima carry into the next interval on purpose.
    for (int b = 0; b < 3; ++b)
    {
        intervalSumDb[b] = 0.0;
        averageReductionDb[b].store (0.0f, std::memory_order_relaxed);
        gainSmoothedDb[b] = gainTargetDb[b] = settings.band[b].gainDb;
        attackInUse[b] = -1.0;
        releaseInUse[b] = -1.0;
    }
    intervalCount = 0;

    logCrossoverSmoothed[0] = logCrossoverTarget[0] = std::log (static_cast<double> (settings.crossoverLow));
    logCrossoverSmoothed[1] = logCrossoverTarget[1] = std::log (static_cast<double> (settings.crossoverHigh));
    designSvf (lowCoefficients, settings.crossoverLow, sampleRate, butterworthQ);
    designSvf (highCoefficients, settings.crossoverHigh, sampleRate, butterworthQ);
}

void Multiband::process (float* left, float* right, int numSamples)
{
    // Decaying recursive sections would otherwise reach denormals in silence.
    const juce::ScopedNoDenormals noDenormals;

    for (int b = 0; b < 3; ++b)
    {
        const auto& s = settings.band[b];
        auto& d = detector[b];
        if (std::abs (s.attackMs - attackInUse[b]) > 1e-9 || std::abs (s.releaseMs - releaseInUse[b]) > 1e-9)
        {
            d.detectorCoefficient = 1.0 - std::exp (-1.0 / (detectorSeconds[b] * sampleRate));
            d.attackCoefficient = timeCoefficient (s.attackMs, sampleRate);
            d.releaseCoefficient = timeCoefficient (s.releaseMs, sampleRate);
            attackInUse[b] = s.attackMs;
            releaseInUse[b] = s.releaseMs;
        }
        d.thresholdDb = s.thresholdDb;
        d.slope = 1.0 - 1.0 / std::max (static_cast<double> (s.ratio), 1.0);
        d.kneeDb = 6.0;
        d.kneeStartPower = std::pow (10.0, (d.thresholdDb - 0.5 * d.kneeDb) / 10.0);
        gainTargetDb[b] = s.gainDb;
    }

    // The low crossover is held at or below half the high one.
    logCrossoverTarget[0] = std::log (std::min (0.5 * settings.crossoverHigh, static_cast<double> (settings.crossoverLow)));
    logCrossoverTarget[1] = std::log (static_cast<double> (settings.crossoverHigh));

    for (int start = 0; start < numSamples; start += glideStep)
    {
        const int end = std::min (numSamples, start + glideStep);

        if (std::abs (logCrossoverSmoothed[0] - logCrossoverTarget[0]) >= 1e-5
            || std::abs (logCrossoverSmoothed[1] - logCrossoverTarget[1]) >= 1e-5)
        {
            for (int i = 0; i < 2; ++i)
                logCrossoverSmoothed[i] = (logCrossoverSmoothed[i] - logCrossoverTarget[i]) * crossoverCoefficient + logCrossoverTarget[i];
            designCrossover (lowCoefficients, std::exp (logCrossoverSmoothed[0]), sampleRate);
            designCrossover (highCoefficients, std::exp (logCrossoverSmoothed[1]), sampleRate);
        }

        for (int n = start; n < end; ++n)
        {
            double band[3][2]; // [low, mid, high][left, right]
            const float* in[2] { left + n, right + n };
            for (int c = 0; c < 2; ++c)
            {
                auto& ch = channel[c];
                const double x = *in[c];
                const auto lowFirst = ch.lowSplit.tick (lowCoefficients, x);
                const double low = ch.lowLp.tick (lowCoefficients, lowFirst.low).low;
                const double rest = ch.lowHp.tick (lowCoefficients, lowFirst.high).high;
                const auto highFirst = ch.highSplit.tick (highCoefficients, rest);
                band[1][c] = ch.highLp.tick (highCoefficients, highFirst.low).low;
                band[2][c] = ch.highHp.tick (highCoefficients, highFirst.high).high;
                // Matches the low band's phase to the split of the other two.
                band[0][c] = ch.lowBandAllPass.tick (highCoefficients, low).all;
            }

            double outL = 0.0, outR = 0.0;
            for (int b = 0; b < 3; ++b)
            {
                auto& d = detector[b];
                const double p = std::max (band[b][0] * band[b][0], band[b][1] * band[b][1]);
                d.meanSquare += (p - d.meanSquare) * d.detectorCoefficient;

                double required = 0.0;
                // Twice the mean square, so a full-scale sine reads 0 dB.
                const double power = 2.0 * d.meanSquare;
                if (power > d.kneeStartPower && d.slope > 0.0)
                {
                    const double level = decibelsPerNeper * std::log (std::max (power, 1e-24));
                    const double over = level - d.thresholdDb;
                    if (std::abs (2.0 * over) < d.kneeDb)
                    {
                        const double k = over + 0.5 * d.kneeDb;
                        required = d.slope * k * k / (2.0 * d.kneeDb);
                    }
                    else if (over > 0.0)
                    {
                        required = d.slope * over;
                    }
                }

                const double c = required > d.envelopeDb ? d.attackCoefficient : d.releaseCoefficient;
                d.envelopeDb = (1.0 - c) * required + c * d.envelopeDb;

                gainSmoothedDb[b] = (gainSmoothedDb[b] - gainTargetDb[b]) * gainCoefficient + gainTargetDb[b];
                const double exponent = gainSmoothedDb[b] - d.envelopeDb;
                if (exponent != d.lastExponent)
                {
                    d.lastExponent = exponent;
                    d.lastFactor = std::exp (exponent * dbToNaturalLog);
                }
                const double factor = d.lastFactor;
                outL += band[b][0] * factor;
                outR += band[b][1] * factor;

                reductionSumDb[b] += d.envelopeDb;
                intervalSumDb[b] += d.envelopeDb;
                intervalMaxDb[b] = std::max (intervalMaxDb[b], static_cast<float> (d.envelopeDb));
            }
            left[n] = static_cast<float> (outL);
            right[n] = static_cast<float> (outR);
        }
    }

    processedSamples += numSamples;
    intervalCount += numSamples;
    if (intervalCount >= static_cast<int> (0.03 * sampleRate))
        publishInterval();
    resetIfNotFinite (left, right, numSamples);
}

void Multiband::publishInterval()
{
    float largest = 0.0f;
    for (int b = 0; b < 3; ++b)
    {
        intervalReductionDb[b].store (intervalMaxDb[b], std::memory_order_relaxed);
        const float mean = static_cast<float> (intervalSumDb[b] / std::max (intervalCount, 1));
        const float average = averageReductionDb[b].load (std::memory_order_relaxed);
        averageReductionDb[b].store (average + (mean - average) * 0.01f, std::memory_order_relaxed);
        largest = std::max (largest, intervalMaxDb[b]);
        intervalMaxDb[b] = 0.0f;
        intervalSumDb[b] = 0.0;
    }
    meter.store (-largest, std::memory_order_relaxed);
    intervalCount = 0;
}

} // namespace qh::dsp
