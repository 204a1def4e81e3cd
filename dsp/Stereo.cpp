#include "dsp/Stereo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace qh::dsp
{

namespace
{
constexpr double butterworthQ = 0.7071067811865476;
constexpr int glideStep = 32;

double highpass2 (SvfState (&s)[2], const SvfCoefficients& c, double x)
{
    return s[1].tick (c, s[0].tick (c, x).high).high;
}
} // namespace

Stereo::Stereo()
{
    // Open sections until the first preparation designs them.
    for (auto& c : coefficients)
        c.a1 = 1.0;
    logFrequencySmoothed[mono] = logFrequencyTarget[mono] = std::log (std::max (settings.monoBelowHz, 20.0f));
    logFrequencySmoothed[low] = logFrequencyTarget[low] = std::log (settings.crossoverLow);
    logFrequencySmoothed[high] = logFrequencyTarget[high] = std::log (settings.crossoverHigh);
    frequencyCoefficient = smoothingCoefficient (sampleRate / glideStep, 0.03);
    widthCoefficient = balanceCoefficient = smoothingCoefficient (sampleRate, 0.02);
    const float widths[3] { settings.widthLow, settings.widthMid, settings.widthHigh };
    for (int b = 0; b < 3; ++b)
        widthSmoothed[b] = widthTarget[b] = widths[b] / 100.0;
    balanceSmoothed = balanceTarget = settings.balance / 100.0;
}

void Stereo::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    frequencyCoefficient = smoothingCoefficient (sampleRate / glideStep, 0.03);
    widthCoefficient = balanceCoefficient = smoothingCoefficient (sampleRate, 0.02);
    reset();
}

void Stereo::reset()
{
    for (auto* section : { &sideMonoHp[0], &sideMonoHp[1], &midMonoAllPass, &sideLowSplit, &sideLowLp, &sideLowHp, &sideHighSplit,
                           &sideHighLp, &sideHighHp, &lowSideAllPass, &midLowAllPass, &midHighAllPass })
        section->reset();

    const double frequencies[3] { std::max (settings.monoBelowHz, 20.0f), settings.crossoverLow, settings.crossoverHigh };
    for (int i = 0; i < 3; ++i)
    {
        logFrequencySmoothed[i] = logFrequencyTarget[i] = std::log (frequencies[i]);
        designSvf (coefficients[i], frequencies[i], sampleRate, butterworthQ);
    }

    const float widths[3] { settings.widthLow, settings.widthMid, settings.widthHigh };
    for (int b = 0; b < 3; ++b)
        widthSmoothed[b] = widthTarget[b] = widths[b] / 100.0;
    balanceSmoothed = balanceTarget = settings.balance / 100.0;
}

void Stereo::process (float* left, float* right, int numSamples)
{
    // Decaying recursive sections would otherwise reach denormals in silence.
    const juce::ScopedNoDenormals noDenormals;

    logFrequencyTarget[mono] = std::log (std::max (settings.monoBelowHz, 20.0f));
    // The low crossover stays at or below 0.6 times the high one.
    logFrequencyTarget[low] = std::log (std::min (0.6f * settings.crossoverHigh, settings.crossoverLow));
    logFrequencyTarget[high] = std::log (settings.crossoverHigh);
    widthTarget[0] = settings.widthLow / 100.0;
    widthTarget[1] = settings.widthMid / 100.0;
    widthTarget[2] = settings.widthHigh / 100.0;
    balanceTarget = settings.balance / 100.0;

    const auto& monoC = coefficients[mono];
    const auto& lowC = coefficients[low];
    const auto& highC = coefficients[high];

    for (int start = 0; start < numSamples; start += glideStep)
    {
        const int end = std::min (numSamples, start + glideStep);

        for (int i = 0; i < 3; ++i)
        {
            if (std::abs (logFrequencySmoothed[i] - logFrequencyTarget[i]) >= 1e-5)
            {
                logFrequencySmoothed[i] = (logFrequencySmoothed[i] - logFrequencyTarget[i]) * frequencyCoefficient + logFrequencyTarget[i];
                designCrossover (coefficients[i], std::exp (logFrequencySmoothed[i]), sampleRate);
            }
        }

        for (int n = start; n < end; ++n)
        {
            const double l = left[n];
            const double r = right[n];
            double m = (l + r) * 0.5;
            double s = (l - r) * 0.5;

            s = highpass2 (sideMonoHp, monoC, s);
            m = midMonoAllPass.tick (monoC, m).all;

            const auto lowFirst = sideLowSplit.tick (lowC, s);
            const double lowS0 = sideLowLp.tick (lowC, lowFirst.low).low;
            const double rest = sideLowHp.tick (lowC, lowFirst.high).high;
            const auto highFirst = sideHighSplit.tick (highC, rest);
            const double midS = sideHighLp.tick (highC, highFirst.low).low;
            const double highS = sideHighHp.tick (highC, highFirst.high).high;
            const double lowS = lowSideAllPass.tick (highC, lowS0).all;

            for (int b = 0; b < 3; ++b)
                widthSmoothed[b] = (widthSmoothed[b] - widthTarget[b]) * widthCoefficient + widthTarget[b];
            balanceSmoothed = (balanceSmoothed - balanceTarget) * balanceCoefficient + balanceTarget;

            const double sideOut = lowS * widthSmoothed[0] + midS * widthSmoothed[1] + highS * widthSmoothed[2];
            const double midOut = midHighAllPass.tick (highC, midLowAllPass.tick (lowC, m).all).all;

            left[n] = static_cast<float> (std::min (1.0, 1.0 - balanceSmoothed) * (midOut + sideOut));
            right[n] = static_cast<float> (std::min (1.0, 1.0 + balanceSmoothed) * (midOut - sideOut));
        }
    }
    resetIfNotFinite (left, right, numSamples);
}

} // namespace qh::dsp
