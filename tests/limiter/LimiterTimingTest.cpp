#include "LimiterTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace qh::test;
using qh::dsp::Limiter;

// The limiter's time constants, measured from what it does on steady levels.
// DC is used where the level must be exact: every detector phase passes DC
// unchanged, so the required reduction is known to the hundredth of a dB.
namespace
{
constexpr double fs = 48000.0;

std::unique_ptr<Limiter> prepared (float ceilingDb, float releaseMs, float adaptivePercent)
{
    auto limiter = std::make_unique<Limiter>();
    limiter->settings.ceilingDb = ceilingDb;
    limiter->settings.releaseMs = releaseMs;
    limiter->settings.adaptivePercent = adaptivePercent;
    limiter->prepare (fs, 512);
    return limiter;
}

// Steady levels (level, seconds), each reached by a 5 ms raised-cosine ramp so
// that the detectors' interpolation does not ring at the joins.
std::vector<float> steadyLevels (std::initializer_list<std::pair<double, double>> segments)
{
    std::vector<float> x;
    double previous = 0.0;
    const int ramp = static_cast<int> (0.005 * fs);
    for (const auto& [level, seconds] : segments)
    {
        const int n = static_cast<int> (std::lround (seconds * fs));
        for (int i = 0; i < n; ++i)
        {
            const double w = i < ramp ? 0.5 - 0.5 * std::cos (3.14159265358979 * i / ramp) : 1.0;
            x.push_back (static_cast<float> (previous + (level - previous) * w));
        }
        previous = level;
    }
    return x;
}

// Runs x on both channels in 480-frame blocks (10 ms, one history entry each),
// calling probe after every block; returns the output.
using Probe = std::function<void (const Limiter&)>;
std::vector<float> runBoth (Limiter& limiter, const std::vector<float>& x, const Probe& probe = {})
{
    std::vector<float> l = x, r = x;
    for (size_t start = 0; start < x.size(); start += 480)
    {
        limiter.process (l.data() + start, r.data() + start, static_cast<int> (std::min<size_t> (480, x.size() - start)));
        if (probe)
            probe (limiter);
    }
    return l;
}

// The reduction (dB) given to each input sample from `from` on, read from the
// output a latency later.
std::vector<double> reductionsFrom (const Limiter& limiter, const std::vector<float>& x, const std::vector<float>& y, int from)
{
    const auto latency = static_cast<size_t> (limiter.getLatencySamples());
    std::vector<double> out;
    for (size_t i = static_cast<size_t> (from); i + latency < y.size(); ++i)
        out.push_back (-20.0 * std::log10 (y[i + latency] / x[i]));
    return out;
}

// Seconds from the first sample at or below `from` dB to the first at or below `to` dB.
double fallTime (const std::vector<double>& reduction, double from, double to)
{
    int a = -1, b = -1;
    for (int i = 0; i < static_cast<int> (reduction.size()); ++i)
    {
        if (a < 0 && reduction[static_cast<size_t> (i)] <= from)
            a = i;
        if (b < 0 && reduction[static_cast<size_t> (i)] <= to)
            b = i;
    }
    return a < 0 || b < 0 ? -1.0 : (b - a) / fs;
}
} // namespace

// The limiter gain glides on a 20 ms time constant: DC well under the ceiling
// comes out multiplied by the smoothed gain, a latency later.
TEST (LimiterTiming, GainGlidesOverTwentyMilliseconds)
{
    auto limiter = prepared (0.0f, 100.0f, 0.0f);
    const std::vector<float> x (static_cast<size_t> (0.3 * fs), 0.25f);
    std::vector<float> l = x, r = x;
    const int move = static_cast<int> (0.1 * fs) / 480 * 480;
    for (int start = 0; start < static_cast<int> (x.size()); start += 480)
    {
        limiter->settings.gainDb = start < move ? 0.0f : 6.0f;
        limiter->process (l.data() + start, r.data() + start, 480);
    }
    const int latency = limiter->getLatencySamples();
    const double target = std::pow (10.0, 6.0 / 20.0);
    EXPECT_EQ (l[static_cast<size_t> (move + latency - 1)], 0.25f);
    for (double t : { 0.0, 0.005, 0.02, 0.06 })
    {
        const int k = static_cast<int> (t * fs);
        const double expected = target + (1.0 - target) * std::exp (-(k + 1) / (0.02 * fs));
        EXPECT_NEAR (l[static_cast<size_t> (move + latency + k)] / 0.25, expected, 1e-4) << t << " s after the move";
    }
}

// Without the adaptive part the reduction releases on the li_rel time
// constant: from 1/e to 1/e^3 of where it started takes two of them.
TEST (LimiterTiming, ReleaseFollowsTheReleaseTime)
{
    for (float releaseMs : { 20.0f, 100.0f, 400.0f })
    {
        SCOPED_TRACE (releaseMs);
        auto limiter = prepared (0.0f, releaseMs, 0.0f);
        const auto x = steadyLevels ({ { 2.0, 0.5 }, { 0.25, 6.0 * releaseMs * 0.001 + 0.05 } }); // 6 dB over, then under
        const auto y = runBoth (*limiter, x);
        const auto reduction = reductionsFrom (*limiter, x, y, static_cast<int> (0.5 * fs));
        const double start = 20.0 * std::log10 (2.0);
        const double measured = fallTime (reduction, start * std::exp (-1.0), start * std::exp (-3.0)) / 2.0;
        EXPECT_NEAR (measured, releaseMs * 0.001, 0.02 * releaseMs * 0.001);
    }
}

// With li_adapt, stage 1 releases towards a share of its slow envelope rather
// than to 0 dB. The slow envelope (published, times li_adapt, as the release
// target) rises over max(release / 2, 20 ms) and falls over max(5 x release,
// 400 ms).
TEST (LimiterTiming, SlowEnvelopeRisesAndFallsOnItsTimeConstants)
{
    struct Case
    {
        float releaseMs;
        double riseSeconds, fallSeconds;
    };
    for (const Case c : { Case { 10.0f, 0.02, 0.4 }, Case { 100.0f, 0.05, 0.5 }, Case { 300.0f, 0.15, 1.5 } })
    {
        SCOPED_TRACE (c.releaseMs);
        auto limiter = prepared (0.0f, c.releaseMs, 100.0f);
        const double required = 20.0 * std::log10 (2.0);
        const double loud = 5.0 * c.riseSeconds;
        // Plain DC steps: the slow envelope is far slower than the detectors' ringing.
        std::vector<float> x (static_cast<size_t> (std::lround (loud * fs)), 2.0f);
        x.resize (x.size() + static_cast<size_t> (std::lround (2.0 * c.fallSeconds * fs)), 0.25f);
        double t = 0.0, worstRise = 0.0, worstFall = 0.0, from = 0.0;
        runBoth (*limiter, x, [&] (const Limiter& l) {
            t += 0.01;
            const double target = l.releaseTargetDb.load();
            if (t < loud + 0.005)
            {
                worstRise = std::max (worstRise, std::abs (target - required * (1.0 - std::exp (-t / c.riseSeconds))));
                from = target;
            }
            else
                worstFall = std::max (worstFall, std::abs (target - from * std::exp (-(t - loud) / c.fallSeconds)));
        });
        EXPECT_LT (worstRise, 0.03 * required);
        EXPECT_LT (worstFall, 0.03 * required);
    }
}

// What li_adapt does to the sound: after a long loud passage the reduction
// first releases on li_rel towards li_adapt times the slow envelope, then
// follows that envelope down. e' = (a s - e) / rel with s = s0 exp(-t / fall)
// gives e = A exp(-t / fall) + (e0 - A) exp(-t / rel), A = a s0 fall / (fall - rel).
TEST (LimiterTiming, AdaptiveReleaseHoldsAShareOfTheSlowEnvelope)
{
    for (float adaptive : { 50.0f, 100.0f })
    {
        SCOPED_TRACE (adaptive);
        const double rel = 0.02, fall = 0.4, a = adaptive / 100.0;
        auto limiter = prepared (0.0f, 20.0f, adaptive);
        const auto x = steadyLevels ({ { 2.0, 1.5 }, { 0.25, 0.6 } });
        double s0 = 0.0;
        int blocks = 0;
        const auto y = runBoth (*limiter, x, [&] (const Limiter& l) {
            if (++blocks == 150)
                s0 = l.releaseTargetDb.load() / a; // the slow envelope at the end of the loud part
        });
        const auto reduction = reductionsFrom (*limiter, x, y, static_cast<int> (1.5 * fs));
        const double e0 = 20.0 * std::log10 (2.0);
        const double A = a * s0 * fall / (fall - rel);
        for (double t : { 0.05, 0.1, 0.2, 0.4 })
        {
            const double expected = A * std::exp (-t / fall) + (e0 - A) * std::exp (-t / rel);
            EXPECT_NEAR (reduction[static_cast<size_t> (t * fs)], expected, 0.03 * e0) << t;
        }
    }
}

// Stage 2 alone: a DC between 0.9977 of the ceiling and the ceiling needs no
// stage-1 reduction but a few hundredths of a dB from stage 2, which then
// releases on its fixed 10 ms.
TEST (LimiterTiming, StageTwoAimsJustUnderTheCeilingAndReleasesInTenMilliseconds)
{
    auto limiter = prepared (0.0f, 5.0f, 0.0f);
    const auto x = steadyLevels ({ { 0.999, 0.2 }, { 0.5, 0.1 } });
    const auto y = runBoth (*limiter, x);
    const double stage2 = 20.0 * std::log10 (0.999 / 0.9977);
    const auto reduction = reductionsFrom (*limiter, x, y, 0);
    EXPECT_NEAR (reduction[static_cast<size_t> (0.19 * fs)], stage2, 1e-4);
    const std::vector<double> after (reduction.begin() + static_cast<int> (0.2 * fs), reduction.end());
    EXPECT_NEAR (fallTime (after, stage2 * std::exp (-1.0), stage2 * std::exp (-3.0)) / 2.0, 0.01, 0.0004);
}

// The ceiling glides too (20 ms). Lowered by 6 dB under a full-scale steady
// level, which stage 2 holds just under the ceiling, the gain planned against
// the higher ceiling arrives too late for the samples already inside the
// limiter: the final clip takes them, and no sample ever exceeds the ceiling
// in force when it leaves.
TEST (LimiterCeiling, FinalClipHoldsTheGlidingCeilingWhenItIsLowered)
{
    Limiter limiter;
    limiter.settings.ceilingDb = -1.0f;
    limiter.prepare (fs, 512);
    const int n = static_cast<int> (0.6 * fs), change = static_cast<int> (0.3 * fs) / 512 * 512;
    auto l = fadedIn (std::vector<float> (static_cast<size_t> (n), 1.0f), 2400), r = l;
    for (int start = 0; start < n; start += 512)
    {
        limiter.settings.ceilingDb = start < change ? -1.0f : -7.0f;
        limiter.process (l.data() + start, r.data() + start, std::min (512, n - start));
    }

    const double c = std::exp (-1.0 / (0.02 * fs)), target = std::pow (10.0, -7.0 / 20.0);
    double ceiling = std::pow (10.0, -1.0 / 20.0);
    int clipped = 0;
    for (int i = 0; i < n; ++i)
    {
        if (i >= change)
            ceiling = (ceiling - target) * c + target;
        const double peak = std::max (std::abs (l[static_cast<size_t> (i)]), std::abs (r[static_cast<size_t> (i)]));
        ASSERT_LE (peak, ceiling * (1.0 + 1e-6)) << i;
        clipped += peak >= ceiling * (1.0 - 1e-6) ? 1 : 0;
    }
    EXPECT_GT (clipped, 50) << "the clip never acted";
}

// The slow envelope hears the true peak, not the samples: a quarter-rate sine
// at 45 degrees has its crests between samples, 3 dB above them. Every sample
// borders a crest on one side, so every sample asks for the crest's reduction,
// and the release target settles there.
TEST (LimiterTiming, SlowEnvelopeSettlesAtTheTruePeakReduction)
{
    auto limiter = prepared (0.0f, 10.0f, 100.0f);
    const int n = static_cast<int> (1.5 * fs);
    auto x = sine (fs / 4.0, fs, n, 2.0, 3.14159265358979 / 4.0); // crests at 2.0, samples at +-1.41
    for (int i = 0; i < 480; ++i)
        x[static_cast<size_t> (i)] *= static_cast<float> (0.5 - 0.5 * std::cos (3.14159265358979 * i / 480.0));
    runBoth (*limiter, x);
    EXPECT_NEAR (limiter->releaseTargetDb.load(), 20.0 * std::log10 (2.0), 0.1);
}
