#include "dsp/Multiband.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace qh::dsp
{

namespace
{
constexpr double butterworthQ = 0.7071067811865476;
constexpr double crossoverK = 1.414213562373095;
constexpr double pi = 3.14159265358979323846;
constexpr int glideStep = 32;
// Detector time constants (s) of the low, mid and high band: shorter where
// the band's periods are shorter.
constexpr double detectorSeconds[3] { 0.015, 0.005, 0.002 };

void designCrossover (SvfCoefficients& c, double frequency, double sampleRate)
{
    const double f = std::clamp (frequency, 1.0, 0.49 * sampleRate);
    c.g = std::tan (pi * f / sampleRate);
    c.k = crossoverK;
    c.a1 = 1.0 / (1.0 + c.g * (c.g + c.k));
    c.a2 = c.g * c.a1;
    c.a3 = c.g * c.a2;
}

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
        for (int i = 0; i < 2; ++i)
        {
            ch.lowLp[i].reset();
            ch.lowHp[i].reset();
            ch.highLp[i].reset();
            ch.highHp[i].reset();
        }
        ch.lowBandAllPass.reset();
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
                const double low = ch.lowLp[1].tick (lowCoefficients, ch.lowLp[0].tick (lowCoefficients, x).low).low;
                const double rest = ch.lowHp[1].tick (lowCoefficients, ch.lowHp[0].tick (lowCoefficients, x).high).high;
                band[1][c] = ch.highLp[1].tick (highCoefficients, ch.highLp[0].tick (highCoefficients, rest).low).low;
                band[2][c] = ch.highHp[1].tick (highCoefficients, ch.highHp[0].tick (highCoefficients, rest).high).high;
                // Matches the low band's phase to the split of the other two.
                band[0][c] = ch.lowBandAllPass.tick (highCoefficients, low).all;
            }

            double outL = 0.0, outR = 0.0;
            for (int b = 0; b < 3; ++b)
            {
                auto& d = detector[b];
                const double p = std::max (band[b][0] * band[b][0], band[b][1] * band[b][1]);
                d.meanSquare += (p - d.meanSquare) * d.detectorCoefficient;
                // Twice the mean square, so a full-scale sine reads 0 dB.
                const double level = 10.0 * std::log10 (std::max (2.0 * d.meanSquare, 1e-24));
                const double over = level - d.thresholdDb;

                double required = 0.0;
                if (std::abs (2.0 * over) < d.kneeDb)
                {
                    const double k = over + 0.5 * d.kneeDb;
                    required = d.slope * k * k / (2.0 * d.kneeDb);
                }
                else if (over > 0.0)
                {
                    required = d.slope * over;
                }

                const double c = required > d.envelopeDb ? d.attackCoefficient : d.releaseCoefficient;
                d.envelopeDb = (1.0 - c) * required + c * d.envelopeDb;

                gainSmoothedDb[b] = (gainSmoothedDb[b] - gainTargetDb[b]) * gainCoefficient + gainTargetDb[b];
                const double factor = std::pow (10.0, (gainSmoothedDb[b] - d.envelopeDb) / 20.0);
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
