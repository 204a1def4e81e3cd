#include "EqRun.h"

#include "dsp/Eq.h"
#include "dsp/EqResponse.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using qh::dsp::Eq;
using qh::dsp::EqSettings;
using namespace qh::test;

namespace
{
// Impulse into mid (left = right) or side (left = -right); the response of
// that channel is what comes out on the left.
std::vector<double> measuredResponseDb (const EqSettings& settings, double fs, bool side, int order)
{
    Eq eq;
    eq.settings = settings;
    eq.prepare (fs, 512);
    auto left = impulse (1 << order, 0, 1.0f);
    auto right = impulse (1 << order, 0, side ? -1.0f : 1.0f);
    runEq (eq, left, right);
    return fftMagnitudeDb (left, order);
}
} // namespace

TEST (EqNatural, MeasuredResponseEqualsMagnitudeFunction)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : responseCases())
            for (bool side : { false, true })
            {
                const int order = fs > 50000.0 ? 17 : 16;
                const int n = 1 << order;
                const auto measured = measuredResponseDb (c.settings, fs, side, order);
                const auto reference = side ? sideAsMid (c.settings) : c.settings;
                SCOPED_TRACE (std::string (c.name) + (side ? " side" : " mid") + " at " + std::to_string (fs));

                double worst = 0.0, worstF = 0.0;
                for (double f = 20.0; f <= 20000.0; f *= 1.005)
                {
                    const int bin = static_cast<int> (std::lround (f * n / fs));
                    const double fb = bin * fs / n;
                    const double expected = qh::dsp::eqMagnitudeDb (reference, fb, fs);
                    const double got = measured[static_cast<size_t> (bin)];
                    // Deep in a stop band the float output's own noise decides.
                    if (expected < -70.0)
                    {
                        EXPECT_LT (got, -60.0) << "at " << fb << " Hz";
                        continue;
                    }
                    if (std::abs (got - expected) > worst)
                        worst = std::abs (got - expected), worstF = fb;
                }
                EXPECT_LT (worst, 0.1) << "worst at " << worstF << " Hz";
            }
}

TEST (EqNatural, MagnitudeFunctionEdges)
{
    const EqSettings flat;
    for (double f : { 1.0, 20.0, 1000.0, 23999.0, 40000.0 })
        EXPECT_EQ (qh::dsp::eqMagnitudeDb (flat, f, 48000.0), 0.0);

    // Above 0.499 of the rate it is read at 0.499 of the rate.
    EqSettings s;
    s.lpOn = true, s.lpFreq = 15000.0f, s.lpSlope = 3;
    EXPECT_DOUBLE_EQ (qh::dsp::eqMagnitudeDb (s, 30000.0, 48000.0), qh::dsp::eqMagnitudeDb (s, 0.499 * 48000.0, 48000.0));

    // A tiny gain is counted by the magnitude but left out of the section list.
    EqSettings tiny;
    tiny.bellGain[1] = 0.0005f;
    std::vector<qh::dsp::Biquad> sections;
    qh::dsp::eqSectionsFor (tiny, 48000.0, 0, sections);
    EXPECT_TRUE (sections.empty());
    EXPECT_GT (qh::dsp::eqMagnitudeDb (tiny, 1200.0, 48000.0), 0.0);

    // A side band lives only in the side list; pass filters in both; slope 4 adds nothing.
    EqSettings ms;
    ms.bellGain[0] = 3.0f, ms.bellMode[0] = 2;
    ms.hpOn = true, ms.hpSlope = 2;
    ms.lpOn = true, ms.lpSlope = 4;
    qh::dsp::eqSectionsFor (ms, 48000.0, 0, sections);
    EXPECT_EQ (sections.size(), 2u);
    qh::dsp::eqSectionsFor (ms, 48000.0, 1, sections);
    EXPECT_EQ (sections.size(), 3u);
}

TEST (EqNatural, FlatSettingsPassAudioUntouched)
{
    Eq eq;
    eq.prepare (48000.0, 512);
    auto left = whiteNoise (4000, 0.5, 1), right = whiteNoise (4000, 0.5, 2);
    const auto l0 = left, r0 = right;
    runEq (eq, left, right, 100);
    EXPECT_EQ (left, l0);
    EXPECT_EQ (right, r0);
    EXPECT_EQ (eq.getLatencySamples(), 0);
}

// Left and right differ, so anything that mixes up the left/right and the
// mid/side domains, or switches a channel's filter in one step, shows as a
// step far beyond the sine's own.
TEST (EqNatural, ChannelModeChangesAndFirstMidSideBandDoNotClick)
{
    const double fs = 48000.0, f = 80.0;
    const int n = static_cast<int> (fs * 1.6);
    auto left = sine (f, fs, n, 0.5);
    auto right = sine (f, fs, n, 0.5, 2.5);

    Eq eq;
    eq.settings.hpOn = true, eq.settings.hpFreq = 30.0f, eq.settings.hpSlope = 2;
    eq.settings.lpOn = true, eq.settings.lpFreq = 12000.0f, eq.settings.lpSlope = 1;
    eq.settings.lowShelfGain = 4.0f, eq.settings.lowShelfFreq = 200.0f;
    eq.settings.bellGain[0] = 9.0f, eq.settings.bellFreq[0] = 80.0f, eq.settings.bellQ[0] = 1.0f;
    eq.prepare (fs, 512);

    const int second = static_cast<int> (fs);
    struct Step
    {
        double at;
        void (*change) (EqSettings&);
    };
    const Step steps[] = {
        { 0.2, [] (EqSettings& s) { s.bellGain[1] = 6.0f, s.bellFreq[1] = 300.0f, s.bellMode[1] = 1; } }, // first mid band
        { 0.4, [] (EqSettings& s) { s.bellMode[0] = 2; } },                                               // stereo to side
        { 0.6, [] (EqSettings& s) { s.bellMode[0] = 1; } },                                               // side to mid
        { 0.8, [] (EqSettings& s) { s.lowShelfMode = 2; } },
        { 1.0, [] (EqSettings& s) { s.bellGain[1] = 0.0f; } }, // the mid band fades out and goes
        { 1.2, [] (EqSettings& s) { s.bellMode[0] = 0, s.lowShelfMode = 0; } }, // back to plain stereo
    };
    int done = 0;
    for (const auto& step : steps)
    {
        const int at = static_cast<int> (step.at * second);
        runEq (eq, left, right, 256, done, at);
        step.change (eq.settings);
        done = at;
    }
    runEq (eq, left, right, 256, done, n);

    // Skip the pass filters' own start.
    const int settled = static_cast<int> (0.1 * fs);
    for (const auto* channel : { &left, &right })
        EXPECT_LT (largestStep (*channel, settled), 1.2 * sineStep (f, fs, peakAbs (*channel)));
}

TEST (EqNatural, ProcessDoesNotAllocate)
{
    Eq eq;
    eq.settings.hpOn = true, eq.settings.lpOn = true;
    eq.settings.bellGain[0] = 3.0f, eq.settings.bellMode[0] = 2;
    eq.prepare (48000.0, 512);
    auto left = whiteNoise (512, 0.5, 3), right = whiteNoise (512, 0.5, 4);
    AllocationScope scope;
    for (int i = 0; i < 40; ++i)
    {
        eq.settings.bellFreq[0] = 200.0f + 50.0f * i;
        eq.settings.hpSlope = i % 4;
        eq.settings.lowShelfGain = (i % 7) - 3.0f;
        eq.process (left.data(), right.data(), 512);
    }
    EXPECT_EQ (scope.allocations(), 0);
}

// Off fades the high-pass out over about 20 ms (time constant), after which it
// goes inactive and the audio passes untouched.
TEST (EqNatural, HighPassOffFadesOutThenPassesUntouched)
{
    const double fs = 48000.0;
    const int n = static_cast<int> (0.4 * fs), offAt = static_cast<int> (0.1 * fs);
    auto left = whiteNoise (n, 0.5, 11), right = whiteNoise (n, 0.5, 12);
    const auto l0 = left;

    Eq eq;
    eq.settings.hpOn = true, eq.settings.hpFreq = 300.0f, eq.settings.hpSlope = 2;
    eq.prepare (fs, 512);
    runEq (eq, left, right, 512, 0, offAt);
    eq.settings.hpOn = false;
    runEq (eq, left, right, 512, offAt, n);

    auto residual = [&] (double from, double to)
    {
        double largest = 0.0;
        for (int i = offAt + static_cast<int> (from * fs); i < offAt + static_cast<int> (to * fs); ++i)
            largest = std::max (largest, std::abs (static_cast<double> (left[static_cast<size_t> (i)]) - l0[static_cast<size_t> (i)]));
        return largest;
    };
    const double before = residual (-0.02, 0.0);
    EXPECT_GT (residual (0.015, 0.025), 0.2 * before); // still fading after 15 ms
    EXPECT_LT (residual (0.015, 0.025), 0.6 * before);
    EXPECT_EQ (residual (0.25, 0.3), 0.0); // inactive: bit-exact
}
