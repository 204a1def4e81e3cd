#include "dsp/LookaheadGainComputer.h"
#include "dsp/TruePeakDetector.h"
#include "QueueGainComputer.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

using qh::dsp::LookaheadGainComputer;
using qh::dsp::TruePeakDetector;

namespace
{
template <int T>
void expectUnityPhasesMirrored()
{
    const auto& t = TruePeakDetector<T>::table();
    for (int p = 0; p < 8; ++p)
    {
        double sum = 0.0;
        for (int i = 0; i < T; ++i)
        {
            sum += t.rows[i][p];
            // A symmetric prototype: phase 7 - p is phase p backwards in time.
            EXPECT_NEAR (t.rows[i][p], t.rows[T - 1 - i][7 - p], 1e-7f);
        }
        EXPECT_NEAR (sum, 1.0, 1e-6) << "phase " << p;
    }
}

// Largest estimate over a steady sine, against its known amplitude, in dB.
template <int T>
double worstSineErrorDb (double frequencyOverRate, double amplitude)
{
    double worst = 0.0;
    for (double phase : { 0.0, 0.4, 1.3, 2.2 })
    {
        TruePeakDetector<T> detector;
        float aligned = 0.0f, peak = 0.0f;
        for (int i = 0; i < 4000; ++i)
        {
            const float x = static_cast<float> (amplitude * std::sin (2.0 * 3.14159265358979 * frequencyOverRate * i + phase));
            const float estimate = detector.push (x, aligned);
            if (i > 2 * T)
                peak = std::max (peak, estimate);
        }
        worst = std::max (worst, std::abs (20.0 * std::log10 (peak / amplitude)));
    }
    return worst;
}
} // namespace

TEST (TruePeakDetector, TablesHaveUnityGainPhasesInMirroredPairs)
{
    expectUnityPhasesMirrored<16>();
    expectUnityPhasesMirrored<48>();
}

TEST (TruePeakDetector, HandsBackTheSampleHalfItsLengthOld)
{
    TruePeakDetector<16> d16;
    TruePeakDetector<48> d48;
    for (int i = 0; i < 200; ++i)
    {
        float a16 = 0.0f, a48 = 0.0f;
        d16.push (static_cast<float> (i), a16);
        d48.push (static_cast<float> (i), a48);
        EXPECT_EQ (a16, static_cast<float> (std::max (i - 8, 0)));
        EXPECT_EQ (a48, static_cast<float> (std::max (i - 24, 0)));
    }
}

TEST (TruePeakDetector, FindsSinePeaksBetweenSamples)
{
    // Steady sines: the estimate meets the amplitude closely up to well past
    // 0.4 of the rate for the long detector; the short one is looser near the top.
    for (double f : { 0.01, 0.1, 0.23, 0.3, 0.37, 0.41 })
        EXPECT_LT (worstSineErrorDb<48> (f, 0.8), 0.02) << f;
    for (double f : { 0.01, 0.1, 0.23, 0.3 })
        EXPECT_LT (worstSineErrorDb<16> (f, 0.8), 0.05) << f;

    // The classic inter-sample over: fs/4 at 45 degrees samples at 0.707 of the crest.
    TruePeakDetector<48> detector;
    float aligned = 0.0f, peak = 0.0f;
    for (int i = 0; i < 400; ++i)
    {
        const float estimate = detector.push (static_cast<float> (std::sin (3.14159265358979 * (0.5 * i + 0.25))), aligned);
        if (i > 100) // past the ringing of the abrupt start
            peak = std::max (peak, estimate);
    }
    EXPECT_NEAR (peak, 1.0f, 0.003f);
}

namespace
{
// Blocks of every length up to the largest, against one push per sample.
template <int T>
void expectBlocksEqualPushes (const std::vector<float>& x, qh::dsp::CpuKernel kernel)
{
    TruePeakDetector<T> single, blocked;
    blocked.useKernel (kernel);
    ASSERT_EQ (blocked.kernelInUse(), kernel);
    std::vector<float> estimates ((size_t) TruePeakDetector<T>::maxBlock), aligned (estimates.size());
    size_t position = 0;
    for (int length = 1; position < x.size(); length = length % TruePeakDetector<T>::maxBlock + 1)
    {
        const int n = (int) std::min (x.size() - position, (size_t) length);
        blocked.process (x.data() + position, n, estimates.data(), aligned.data());
        for (int i = 0; i < n; ++i)
        {
            float a = 0.0f;
            const float e = single.push (x[position + (size_t) i], a);
            ASSERT_EQ (e, estimates[(size_t) i]) << T << " taps, sample " << position + (size_t) i;
            ASSERT_EQ (a, aligned[(size_t) i]) << T << " taps, sample " << position + (size_t) i;
        }
        position += (size_t) n;
    }
}
} // namespace

// Every block kernel this CPU runs (portable, AVX2, AVX-512): the lanes of
// each must round exactly as push() does.
TEST (TruePeakDetector, BlocksGiveExactlyWhatSinglePushesGive)
{
    // Noise, a near-Nyquist sine and an impulse train, with silence between.
    std::vector<float> x = qh::test::whiteNoise (3000, 0.9, 7);
    for (int i = 0; i < 3000; ++i)
        x.push_back (i < 2000 ? static_cast<float> (0.95 * std::sin (2.8 * i + 0.3)) : 0.0f);
    for (int i = 0; i < 1500; ++i)
        x.push_back (i % 97 == 0 ? -1.0f : 0.0f);
    using qh::dsp::CpuKernel;
    for (auto kernel : { CpuKernel::portable, CpuKernel::avx2, CpuKernel::avx512 })
    {
        if (! qh::dsp::cpuRuns (kernel))
        {
            std::printf ("kernel %d: not run by this CPU, not tested\n", static_cast<int> (kernel));
            continue;
        }
        SCOPED_TRACE (static_cast<int> (kernel));
        expectBlocksEqualPushes<16> (x, kernel);
        expectBlocksEqualPushes<48> (x, kernel);
    }
    // Detectors take the widest kernel the CPU runs.
    EXPECT_EQ (TruePeakDetector<48>().kernelInUse(), qh::dsp::widestCpuKernel());
}

TEST (LookaheadGainComputer, RampReachesTheReductionExactlyAtTheDelay)
{
    // Window 49 with a 240-sample delay (2 ms at 48 kHz in a 5 ms frame): the
    // ramp begins 96 samples early and the gain meets the spike on time.
    LookaheadGainComputer c;
    c.prepare (121, 240);
    c.configure (49, 240, 1.0f);
    EXPECT_EQ (c.getExtraDelay(), 144);
    c.releaseCoefficient = 0.0; // instant release: only the ramp shapes the gain

    const int spike = 500;
    const float target = static_cast<float> (std::pow (10.0, -6.0 / 20.0));
    std::vector<float> g (1200);
    for (int t = 0; t < 1200; ++t)
        g[static_cast<size_t> (t)] = c.process (t == spike ? 6.0 : 0.0);

    for (int t = 0; t < spike + 144; ++t)
        ASSERT_EQ (g[static_cast<size_t> (t)], 1.0f) << t;
    EXPECT_LT (g[spike + 144], 1.0f);
    EXPECT_NEAR (g[spike + 240], target, 1e-6f);
    for (int t = spike + 144; t < spike + 240; ++t)
        EXPECT_GE (g[static_cast<size_t> (t)], g[static_cast<size_t> (t + 1)]) << t;
    EXPECT_GT (g[spike + 239], g[spike + 240]);
    EXPECT_GT (g[spike + 241], g[spike + 240]);
    EXPECT_NEAR (g[spike + 340], 1.0f, 1e-6f);
}

TEST (LookaheadGainComputer, ReleaseFollowsItsTimeConstantAndAdaptiveHolds)
{
    const double fs = 48000.0, rel = 0.05;
    auto run = [&] (double adaptive, int holdSamples, int probe) {
        LookaheadGainComputer c;
        c.prepare (2, 0);
        c.configure (1, 0, 1.0f); // no ramp, no delay: the envelope itself
        c.releaseCoefficient = std::exp (-1.0 / (rel * fs));
        c.riseCoefficient = 1.0 - std::exp (-1.0 / (0.025 * fs));
        c.fallCoefficient = 1.0 - std::exp (-1.0 / (0.4 * fs));
        c.adaptiveFactor = adaptive;
        for (int i = 0; i < holdSamples; ++i)
            c.process (12.0);
        float g = 1.0f;
        for (int i = 0; i < probe; ++i)
            g = c.process (0.0);
        return -20.0 * std::log10 (g);
    };
    // Without adaptation 12 dB of reduction falls to 12/e after one release time.
    EXPECT_NEAR (run (0.0, 4800, static_cast<int> (rel * fs)), 12.0 / std::exp (1.0), 0.05);
    EXPECT_LT (run (0.0, 48000, static_cast<int> (5 * rel * fs)), 0.1);
    // Fully adaptive after a long loud stretch: the release heads for the slow
    // envelope (falling over 400 ms) instead of 0 dB.
    EXPECT_GT (run (1.0, 48000, static_cast<int> (5 * rel * fs)), 6.0);
    // A short burst leaves the slow envelope low, so little is held.
    EXPECT_LT (run (1.0, 48, static_cast<int> (5 * rel * fs)), 0.5);
}

TEST (LookaheadGainComputer, CurrentMinimumSeesEveryGainInFlight)
{
    LookaheadGainComputer c;
    c.prepare (121, 240);
    c.configure (10, 240, 1.0f);
    c.releaseCoefficient = 0.0;
    EXPECT_EQ (c.currentMinimum(), 1.0f);
    c.process (20.0);
    const float spike = static_cast<float> (std::pow (10.0, -1.0));
    // Still in the minimum queue, then the averages, then the extra delay.
    for (int t = 1; t < 240; ++t)
    {
        EXPECT_LE (c.currentMinimum(), 0.9999f) << t;
        c.process (0.0);
    }
    EXPECT_GE (c.currentMinimum(), spike * 0.99999f);
    for (int t = 0; t < 300; ++t)
        c.process (0.0);
    EXPECT_NEAR (c.currentMinimum(), 1.0f, 1e-6f);
}

// The sliding minimum in blocks against the monotonic queue it replaced, over
// every window a limiter uses (1 up to its largest), blocks of every length,
// reconfigurations that start from the current minimum, and an endless
// reduction that turns the gains to NaN until the envelopes are cleared: the
// same gains, slow envelopes and current minima, bit for bit.
TEST (LookaheadGainComputer, BlockMinimumGivesWhatTheQueueGave)
{
    const auto noise = qh::test::whiteNoise (30000, 1.0, 7);
    std::vector<double> reductions (noise.size());
    for (size_t i = 0; i < noise.size(); ++i)
    {
        const double burst = (i / 2500) % 4 == 1 ? 0.0 : 24.0 * noise[i] * noise[i];
        reductions[i] = burst > 3.0 ? burst : 0.0;
    }
    const size_t poisoned = 17000;
    reductions[poisoned] = std::numeric_limits<double>::infinity();

    auto bits = [] (auto x) {
        uint64_t u = 0;
        std::memcpy (&u, &x, sizeof x);
        return u;
    };
    for (const int firstWindow : { 1, 2, 3, 12, 49, 121 })
        for (const bool stage2 : { false, true })
        {
            SCOPED_TRACE (std::to_string (firstWindow) + (stage2 ? " stage 2" : " stage 1"));
            LookaheadGainComputer blocks;
            qh::test::QueueGainComputer queue;
            blocks.prepare (121, 240);
            queue.prepare (121, 240);
            blocks.configure (firstWindow, 240, 1.0f);
            queue.configure (firstWindow, 240, 1.0f);
            blocks.releaseCoefficient = queue.releaseCoefficient = std::exp (-1.0 / (0.03 * 48000.0));
            blocks.riseCoefficient = queue.riseCoefficient = stage2 ? 1.0 : 1.0 - std::exp (-1.0 / (0.025 * 48000.0));
            blocks.fallCoefficient = queue.fallCoefficient = stage2 ? 1.0 : 1.0 - std::exp (-1.0 / (0.4 * 48000.0));
            blocks.adaptiveFactor = queue.adaptiveFactor = stage2 ? 0.0 : 0.6;

            std::vector<float> a (200), b (200);
            std::vector<double> slowA (200), slowB (200);
            size_t position = 0;
            int nans = 0;
            for (int block = 0; position < reductions.size(); ++block)
            {
                const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (1 + (block * 53) % 200), reductions.size() - position));
                if (block % 17 == 16)
                {
                    const int window = 1 + (block * 11 + firstWindow) % 121;
                    ASSERT_EQ (bits (blocks.currentMinimum()), bits (queue.currentMinimum()));
                    const float g0 = queue.currentMinimum();
                    blocks.configure (window, 240, g0);
                    queue.configure (window, 240, g0);
                }
                if (position > poisoned + 300 && position < poisoned + 800)
                {
                    // The owner clears the envelopes; the gains already in flight stay.
                    blocks.releaseEnvelope = queue.releaseEnvelope = 0.0;
                    blocks.slowEnvelope = queue.slowEnvelope = 0.0;
                }
                blocks.process (reductions.data() + position, a.data(), slowA.data(), n);
                queue.process (reductions.data() + position, b.data(), slowB.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    nans += std::isnan (b[(size_t) i]) ? 1 : 0;
                    ASSERT_EQ (bits (a[(size_t) i]), bits (b[(size_t) i])) << "sample " << position + (size_t) i;
                    ASSERT_EQ (bits (slowA[(size_t) i]), bits (slowB[(size_t) i])) << "sample " << position + (size_t) i;
                }
                ASSERT_EQ (bits (blocks.currentMinimum()), bits (queue.currentMinimum())) << "after sample " << position + (size_t) n;
                position += static_cast<size_t> (n);
            }
            EXPECT_GT (nans, 0) << "the poisoned stretch reached the output";
        }

    // NaN gains followed at once by finite ones, in one configuration: the
    // minima just after them (seen in the current minimum and, once the
    // running sums are re-summed at sample 65536, in the averages) hold
    // nothing from before the NaNs, as the queue's did.
    LookaheadGainComputer blocks;
    qh::test::QueueGainComputer queue;
    blocks.prepare (121, 240);
    queue.prepare (121, 240);
    blocks.configure (49, 240, 1.0f);
    queue.configure (49, 240, 1.0f);
    blocks.releaseCoefficient = queue.releaseCoefficient = std::exp (-1.0 / (0.03 * 48000.0));
    std::vector<double> steady (70000, 2.0);
    steady[65440] = std::numeric_limits<double>::infinity();
    float a[16], b[16];
    for (size_t position = 0; position < steady.size(); position += 16)
    {
        if (position == 65456)
        {
            blocks.releaseEnvelope = queue.releaseEnvelope = 0.0;
            blocks.slowEnvelope = queue.slowEnvelope = 0.0;
        }
        blocks.process (steady.data() + position, a, nullptr, 16);
        queue.process (steady.data() + position, b, nullptr, 16);
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ (bits (a[i]), bits (b[i])) << "sample " << position + (size_t) i;
        ASSERT_EQ (bits (blocks.currentMinimum()), bits (queue.currentMinimum())) << "after sample " << position + 16;
    }
}

// The block process() against one call per sample, through reconfigurations
// and a release that moves between blocks: the same gains and slow
// envelopes, bit for bit.
TEST (LookaheadGainComputer, BlocksGiveExactlyWhatSingleSamplesGive)
{
    LookaheadGainComputer single, blocked;
    for (auto* c : { &single, &blocked })
    {
        c->prepare (121, 240);
        c->configure (49, 240, 1.0f);
        c->riseCoefficient = 1.0 - std::exp (-1.0 / (0.025 * 48000.0));
        c->fallCoefficient = 1.0 - std::exp (-1.0 / (0.4 * 48000.0));
        c->adaptiveFactor = 0.7;
    }
    const auto noise = qh::test::whiteNoise (40000, 1.0, 3);
    std::vector<double> reductions (noise.size());
    for (size_t i = 0; i < noise.size(); ++i)
    {
        // Bursts of reduction up to 18 dB, with stretches of none at all.
        const double burst = (i / 3000) % 3 == 1 ? 0.0 : 18.0 * std::abs (noise[i]) * std::abs (noise[i]);
        reductions[i] = burst > 6.0 ? burst : 0.0;
    }

    std::vector<float> gains (200);
    std::vector<double> slow (200);
    size_t position = 0;
    float lowest = 1.0f;
    for (int block = 0; position < reductions.size(); ++block)
    {
        const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (1 + (block * 37) % 200), reductions.size() - position));
        const double release = std::exp (-1.0 / ((block % 5 == 0 ? 0.005 : 0.08) * 48000.0));
        single.releaseCoefficient = blocked.releaseCoefficient = release;
        if (block % 23 == 22)
        {
            const int window = 10 + (block * 7) % 111;
            const float g0 = std::min (single.currentMinimum(), blocked.currentMinimum());
            single.configure (window, 240, g0);
            blocked.configure (window, 240, g0);
        }
        blocked.process (reductions.data() + position, gains.data(), slow.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const float g = single.process (reductions[position + static_cast<size_t> (i)]);
            ASSERT_EQ (g, gains[static_cast<size_t> (i)]) << "sample " << position + static_cast<size_t> (i);
            lowest = std::min (lowest, g);
            ASSERT_EQ (single.slowEnvelope, slow[static_cast<size_t> (i)]) << "sample " << position + static_cast<size_t> (i);
        }
        position += static_cast<size_t> (n);
    }
    EXPECT_TRUE (single.sameStateAs (blocked));
    EXPECT_LT (lowest, 0.5f); // the bursts did reduce
}
