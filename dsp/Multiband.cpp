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

void Multiband::BandDetector::setTimes (int band, const MultibandBandSettings& s, double sampleRate)
{
    detectorCoefficient = 1.0 - std::exp (-1.0 / (detectorSeconds[band] * sampleRate));
    attackCoefficient = timeCoefficient (s.attackMs, sampleRate);
    releaseCoefficient = timeCoefficient (s.releaseMs, sampleRate);
}

void Multiband::BandDetector::setCurve (const MultibandBandSettings& s)
{
    thresholdDb = s.thresholdDb;
    slope = 1.0 - 1.0 / std::max (static_cast<double> (s.ratio), 1.0);
    kneeDb = 6.0;
    kneeStartPower = std::pow (10.0, (thresholdDb - 0.5 * kneeDb) / 10.0);
}

void Multiband::takeCrossoverTargets()
{
    // The low crossover is held at or below half the high one.
    logCrossoverTarget[0] = std::log (std::min (0.5 * settings.crossoverHigh, static_cast<double> (settings.crossoverLow)));
    logCrossoverTarget[1] = std::log (static_cast<double> (settings.crossoverHigh));
}

// Once per 32-sample sub-block.
void Multiband::glideCrossovers()
{
    if (std::abs (logCrossoverSmoothed[0] - logCrossoverTarget[0]) >= 1e-5
        || std::abs (logCrossoverSmoothed[1] - logCrossoverTarget[1]) >= 1e-5)
    {
        for (int i = 0; i < 2; ++i)
            logCrossoverSmoothed[i] = (logCrossoverSmoothed[i] - logCrossoverTarget[i]) * crossoverCoefficient + logCrossoverTarget[i];
        designCrossover (lowCoefficients, std::exp (logCrossoverSmoothed[0]), sampleRate);
        designCrossover (highCoefficients, std::exp (logCrossoverSmoothed[1]), sampleRate);
    }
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
            d.setTimes (b, s, sampleRate);
            attackInUse[b] = s.attackMs;
            releaseInUse[b] = s.releaseMs;
        }
        d.setCurve (s);
        gainTargetDb[b] = s.gainDb;
    }
    takeCrossoverTargets();

    for (int start = 0; start < numSamples; start += glideStep)
    {
        const int end = std::min (numSamples, start + glideStep);
        glideCrossovers();

        for (int n = start; n < end; ++n)
        {
            double band[3][2]; // [low, mid, high][left, right]
            const float* in[2] { left + n, right + n };
            for (int c = 0; c < 2; ++c)
                split (c, *in[c], band);

            double outL = 0.0, outR = 0.0;
            for (int b = 0; b < 3; ++b)
            {
                const double envelope = detector[b].step (std::max (band[b][0] * band[b][0], band[b][1] * band[b][1]));

                gainSmoothedDb[b] = (gainSmoothedDb[b] - gainTargetDb[b]) * gainCoefficient + gainTargetDb[b];
                const double exponent = gainSmoothedDb[b] - envelope;
                if (exponent != lastExponent[b])
                {
                    lastExponent[b] = exponent;
                    lastFactor[b] = std::exp (exponent * dbToNaturalLog);
                }
                const double factor = lastFactor[b];
                outL += band[b][0] * factor;
                outR += band[b][1] * factor;

                reductionSumDb[b] += envelope;
                intervalSumDb[b] += envelope;
                intervalMaxDb[b] = std::max (intervalMaxDb[b], static_cast<float> (envelope));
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

void Multiband::bandPowers (const float* left, const float* right, int numSamples, int band, double* powers)
{
    const juce::ScopedNoDenormals noDenormals;
    takeCrossoverTargets();
    for (int start = 0; start < numSamples; start += glideStep)
    {
        const int end = std::min (numSamples, start + glideStep);
        glideCrossovers();
        for (int n = start; n < end; ++n)
        {
            double bands[3][2];
            const float* in[2] { left + n, right + n };
            for (int c = 0; c < 2; ++c)
                split (c, *in[c], bands);
            powers[n] = std::max (bands[band][0] * bands[band][0], bands[band][1] * bands[band][1]);
        }
    }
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
