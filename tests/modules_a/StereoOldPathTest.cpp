// The stereo module against the path it replaced: every section ticked one
// sample at a time in the signal's order. The module now runs its sections
// side by side in vector lanes, each lane with the same operations, so the
// output must match bit for bit.
#include "dsp/FilterDesign.h"
#include "dsp/Stereo.h"
#include "support/OldPathRender.h"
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

// A reference that ticks every state-variable section one sample at a time, behind the same
// prepare, reset and process interface, so one render helper can drive it and the module side by
// side.
class OldPathStereo : public Module
{
public:
    StereoSettings settings;

    void prepare (double newSampleRate, int) override
    {
        sampleRate = newSampleRate;
        // The frequency smoother steps once per 32-sample chunk, so its coefficient is built for
        // sampleRate / 32. Width and balance step every sample.
        frequencyCoefficient = smoothingCoefficient (sampleRate / 32, 0.03);
        widthCoefficient = balanceCoefficient = smoothingCoefficient (sampleRate, 0.02);
        // reset designs coefficients, so sampleRate has to be set before it runs.
        reset();
    }

    void reset() override
    {
        for (auto* section : { &sideMonoHp[0], &sideMonoHp[1], &midMonoAllPass, &sideLowSplit, &sideLowLp, &sideLowHp,
                               &sideHighSplit, &sideHighLp, &sideHighHp, &lowSideAllPass, &midLowAllPass, &midHighAllPass })
            section->reset();
        // Unlike process, reset takes crossoverLow without the 0.6 x high limit. A low crossover
        // above the limit therefore starts unclamped and then glides down to the limit.
        const double frequencies[3] { std::max (settings.monoBelowHz, 20.0f), settings.crossoverLow, settings.crossoverHigh };
        for (int i = 0; i < 3; ++i)
        {
            // Smoothed equals target, so nothing glides right after a reset.
            logFrequencySmoothed[i] = logFrequencyTarget[i] = std::log (frequencies[i]);
            designSvf (coefficients[i], frequencies[i], sampleRate, 0.7071067811865476);
        }
        const float widths[3] { settings.widthLow, settings.widthMid, settings.widthHigh };
        for (int b = 0; b < 3; ++b)
            widthSmoothed[b] = widthTarget[b] = widths[b] / 100.0;
        balanceSmoothed = balanceTarget = settings.balance / 100.0;
    }

    int getLatencySamples() const override { return 0; }

    void process (float* left, float* right, int numSamples) override
    {
        const juce::ScopedNoDenormals noDenormals;
        logFrequencyTarget[0] = std::log (std::max (settings.monoBelowHz, 20.0f));
        // Example: with high 2500 and low 2000 the target is min(1500, 2000) = 1500.
        logFrequencyTarget[1] = std::log (std::min (0.6f * settings.crossoverHigh, settings.crossoverLow));
        logFrequencyTarget[2] = std::log (settings.crossoverHigh);
        widthTarget[0] = settings.widthLow / 100.0;
        widthTarget[1] = settings.widthMid / 100.0;
        widthTarget[2] = settings.widthHigh / 100.0;
        balanceTarget = settings.balance / 100.0;
        const auto& monoC = coefficients[0];
        const auto& lowC = coefficients[1];
        const auto& highC = coefficients[2];

        for (int start = 0; start < numSamples; start += 32)
        {
            const int end = std::min (numSamples, start + 32);
            for (int i = 0; i < 3; ++i)
                if (std::abs (logFrequencySmoothed[i] - logFrequencyTarget[i]) >= 1e-5)
                {
                    // One-pole step: the remaining distance shrinks by frequencyCoefficient in
                    // each chunk.
                    logFrequencySmoothed[i] = (logFrequencySmoothed[i] - logFrequencyTarget[i]) * frequencyCoefficient + logFrequencyTarget[i];
                    designCrossover (coefficients[i], std::exp (logFrequencySmoothed[i]), sampleRate);
                }
            for (int n = start; n < end; ++n)
            {
                const double l = left[n];
                const double r = right[n];
                // Halving makes m + s = l and m - s = r, so unit widths and zero balance give back
                // the channels.
                double m = (l + r) * 0.5;
                double s = (l - r) * 0.5;
                // Two cascaded high-passes at the mono frequency take the side's lows out, and the
                // mid passes an all-pass at the same frequency.
                s = sideMonoHp[1].tick (monoC, sideMonoHp[0].tick (monoC, s).high).high;
                m = midMonoAllPass.tick (monoC, m).all;
                // Each band passes its half of the split twice. The low band then passes an
                // all-pass at the high crossover, so it gets the same phase shift as the mid and
                // high bands.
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
                // The mid passes both crossover all-passes, low first, which keeps it in phase
                // with the side bands.
                const double midOut = midHighAllPass.tick (highC, midLowAllPass.tick (lowC, m).all).all;
                // Example: balance 0.25 gives a left gain of 0.75 and a right gain of min(1, 1.25)
                // = 1. At -1 the right gain is 0.
                left[n] = static_cast<float> (std::min (1.0, 1.0 - balanceSmoothed) * (midOut + sideOut));
                right[n] = static_cast<float> (std::min (1.0, 1.0 + balanceSmoothed) * (midOut - sideOut));
            }
        }
    }

private:
    // Index 0 is the mono frequency, 1 the low crossover, 2 the high one.
    SvfCoefficients coefficients[3];
    SvfState sideMonoHp[2], midMonoAllPass;
    SvfState sideLowSplit, sideLowLp, sideLowHp, sideHighSplit, sideHighLp, sideHighHp, lowSideAllPass;
    SvfState midLowAllPass, midHighAllPass;
    double logFrequencySmoothed[3] {}, logFrequencyTarget[3] {};
    double frequencyCoefficient = 0.0;
    double widthSmoothed[3] {}, widthTarget[3] {};
    double balanceSmoothed = 0.0, balanceTarget = 0.0;
    double widthCoefficient = 0.0, balanceCoefficient = 0.0;
    double sampleRate = 48000.0;
};

StereoSettings stereoSettings (float mono, float low, float high, float wl, float wm, float wh, float balance)
{
    // Positional initialisation: it relies on StereoSettings declaring its fields in exactly this
    // order.
    return { mono, low, high, wl, wm, wh, balance };
}
} // namespace

// Frequencies glide while widths and balance glide, settings settle and move
// again, the low crossover is held under the high one, and the host cuts the
// stream into blocks that fall across every sub-block and chunk.
TEST (StereoOldPath, ProgrammeWithGlidesMatchesBitForBit)
{
    // Times are in seconds. The change at 1.35 s comes while the glide started at 1.3 s is still
    // under way.
    const std::vector<std::pair<double, StereoSettings>> changes {
        { 0.0, stereoSettings (20.0f, 250.0f, 3000.0f, 100.0f, 100.0f, 100.0f, 0.0f) },
        { 0.4, stereoSettings (150.0f, 400.0f, 5000.0f, 40.0f, 160.0f, 200.0f, 25.0f) },
        { 1.3, stereoSettings (80.0f, 2000.0f, 2500.0f, 0.0f, 100.0f, 120.0f, -100.0f) }, // low held at 0.6 x high
        { 1.35, stereoSettings (300.0f, 120.0f, 9000.0f, 70.0f, 0.0f, 100.0f, 100.0f) },  // before the glide ends
        { 2.6, stereoSettings (20.0f, 250.0f, 3000.0f, 100.0f, 100.0f, 100.0f, 0.0f) },
    };
    for (double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const auto in = t::movingProgramme (sampleRate, 4.0, 2.0, 21);
        OldPathStereo old;
        Stereo current;
        const auto [expected, actual] = t::renderOldAndCurrent (old, current, in, changes);
        EXPECT_TRUE (t::sameBits (actual, expected));
        // Not a comparison of two silences.
        EXPECT_GT (t::rms (actual.left), 0.02);
    }
}
