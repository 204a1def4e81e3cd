/*
 * Exercises the EQ's linear-phase path, both through Eq and directly on LinearPhaseEngine. Impulse
 * responses from impulseResponse are checked for symmetry about the latency, and for magnitude
 * against eqMagnitudeDb's natural-phase curve. The design hand-over is driven by hand:
 * designIntoIdleSet marks a design pending, and the audio side takes it up at its next partition
 * boundary, clearing designPending and changing currentSet, then crossfades into it over one
 * partition. Further tests run that hand-over from a second thread and under an allocation
 * counter.
 */
#include "EqRun.h"

#include "dsp/Eq.h"
#include "dsp/EqResponse.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

using qh::dsp::Eq;
using qh::dsp::EqSettings;
using namespace qh::test;

namespace
{
// Impulse response of the linear EQ, on mid (left = right) or on side.
void impulseResponse (const EqSettings& settings, double fs, bool side, std::vector<float>& left,
                      std::vector<float>& right)
{
    Eq eq;
    prepareLinear (eq, settings, fs);
    // This length reaches past the last tap: the response is centred on the latency and extends
    // half the FIR length on either side.
    const int n = eq.getLatencySamples() + eq.engine.getFirLength();
    left = impulse (n, 0, 1.0f);
    // Opposite impulses make a pure side signal with zero mid; equal ones make a pure mid signal.
    right = impulse (n, 0, side ? -1.0f : 1.0f);
    runEq (eq, left, right);
}
} // namespace

TEST (LinearPhase, LatencyAndFirLengthFollowTheRate)
{
    struct Row
    {
        double fs;
        int fir, latency;
    };
    for (auto row : { Row { 44100.0, 8192, 4608 }, Row { 48000.0, 8192, 4608 }, Row { 88200.0, 16384, 9216 },
                      Row { 96000.0, 16384, 9216 }, Row { 176400.0, 32768, 18432 }, Row { 192000.0, 32768, 18432 } })
    {
        Eq eq;
        eq.prepare (row.fs, 512);
        // Latency is reported only in linear-phase mode, and the flag takes effect without
        // preparing again. In every row the latency is 9/16 of the FIR length, so 8192 taps give
        // 4096 + 512 = 4608.
        EXPECT_EQ (eq.getLatencySamples(), 0);
        eq.linearActive = true;
        EXPECT_EQ (eq.engine.getFirLength(), row.fir) << row.fs;
        EXPECT_EQ (eq.getLatencySamples(), row.latency) << row.fs;
    }
}

TEST (LinearPhase, FlatSettingsAreAnExactDelay)
{
    for (double fs : { 48000.0, 96000.0 })
    {
        Eq eq;
        prepareLinear (eq, EqSettings {}, fs);
        const int latency = eq.getLatencySamples();
        const int n = latency + 6000;
        auto left = whiteNoise (n, 0.5, 5), right = whiteNoise (n, 0.5, 6);
        const auto l0 = left, r0 = right;
        // A block size of 333 does not divide 512, so the run includes blocks that straddle
        // multiples of the size the Eq was prepared with.
        runEq (eq, left, right, 333);

        double err = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<size_t> (i);
            // The expected output is the input shifted by the latency, with silence before it.
            const float wl = i >= latency ? l0[k - static_cast<size_t> (latency)] : 0.0f;
            const float wr = i >= latency ? r0[k - static_cast<size_t> (latency)] : 0.0f;
            err = std::max ({ err, std::abs (static_cast<double> (left[k]) - wl), std::abs (static_cast<double> (right[k]) - wr) });
        }
        // The FFT convolution in single precision leaves rounding noise only.
        EXPECT_LT (err, 2e-6) << fs;
    }
}

TEST (LinearPhase, ImpulseResponseIsSymmetricAboutItsCentre)
{
    EqSettings s = responseCases()[0].settings;
    EqSettings ms = responseCases()[5].settings; // needs the cross filter
    for (const auto& [settings, side] : { std::pair { s, false }, std::pair { ms, false }, std::pair { ms, true } })
    {
        std::vector<float> left, right;
        impulseResponse (settings, 48000.0, side, left, right);
        // At 48 kHz the centre is the latency (4608) and half is half of the 8192-tap FIR, so the
        // taps run from sample 512 to sample 8703.
        const int centre = 4608, half = 4096;
        // The peak is taken from left and is used as the scale for both channels.
        const double peak = peakAbs (left);
        for (const auto* h : { &left, &right })
        {
            double asymmetry = 0.0;
            for (int k = 1; k < half; ++k)
                asymmetry = std::max (asymmetry, std::abs (static_cast<double> ((*h)[static_cast<size_t> (centre - k)])
                                                           - (*h)[static_cast<size_t> (centre + k)]));
            EXPECT_LT (asymmetry, 1e-5 * peak);
            // Nothing before the filter's first tap or after its last.
            EXPECT_LT (peakAbs (std::vector<float> (h->begin(), h->begin() + centre - half)), 1e-6 * peak);
            EXPECT_LT (peakAbs (std::vector<float> (h->begin() + centre + half, h->end())), 1e-6 * peak);
        }
        // The centre tap carries a large share of the response, which pins the symmetry point to
        // the latency rather than to some other sample.
        EXPECT_GT (std::abs (left[centre]), 0.5 * peak);
    }
}

// Above 100 Hz the FIR follows the natural-phase magnitude within 0.5 dB. Below,
// the taps (about 6 Hz of resolution at every rate, widened by the window)
// smooth the response: moderate settings still follow within 1 dB down to
// 40 Hz, but steep low features lose depth. A +12 dB bell of Q 4 at 40 Hz peaks
// 2 to 5 dB short, and a 48 dB/oct high-pass at 30 Hz cuts less far below its
// corner (-19 dB instead of -27 dB at 20 Hz).
TEST (LinearPhase, MagnitudeFollowsNaturalPhase)
{
    // A 65536-point FFT: bins are fs/65536 apart, about 0.73 Hz at 48 kHz.
    const int order = 16, fftSize = 1 << order;
    auto cases = responseCases();
    // Cases from this index on are steep low-frequency designs that get only the check above 100
    // Hz.
    const size_t moderate = cases.size();
    cases.push_back ({ "steepHighPassAt100", every ([] (EqSettings& s) { s.hpOn = true, s.hpFreq = 100.0f, s.hpSlope = 3; }) });
    cases.push_back ({ "narrowLowBell", every ([] (EqSettings& s) {
                          s.hpOn = true, s.hpFreq = 30.0f, s.hpSlope = 3;
                          s.bellGain[0] = 12.0f, s.bellFreq[0] = 40.0f, s.bellQ[0] = 4.0f;
                      }) });

    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (size_t i = 0; i < cases.size(); ++i)
            for (bool side : { false, true })
            {
                const auto& c = cases[i];
                SCOPED_TRACE (std::string (c.name) + (side ? " side" : " mid") + " at " + std::to_string (fs));
                std::vector<float> left, right;
                impulseResponse (c.settings, fs, side, left, right);
                const auto measured = fftMagnitudeDb (left, order); // the delay does not change the magnitude
                // The side response is compared with the plain formula by folding side bands into
                // stereo and dropping mid ones.
                const auto reference = side ? sideAsMid (c.settings) : c.settings;
                auto at = [&] (double f)
                {
                    // The reference is evaluated at the bin's own frequency rather than at f, so
                    // both values describe one frequency: 1000 Hz at 48 kHz falls in bin 1365,
                    // about 999.76 Hz.
                    const int bin = static_cast<int> (std::lround (f * fftSize / fs));
                    const double fb = bin * fs / fftSize;
                    return std::pair { measured[static_cast<size_t> (bin)], qh::dsp::eqMagnitudeDb (reference, fb, fs) };
                };

                double worstHigh = 0.0, worstLow = 0.0, worstHighF = 0.0, worstLowF = 0.0;
                // Steps of 0.5% give about 1385 points over the ten octaves.
                for (double f = 20.0; f <= 20000.0; f *= 1.005)
                {
                    const auto [got, expected] = at (f);
                    const double err = std::abs (got - expected);
                    // Deep stop-band points are left out of both error measures: those below -60
                    // dB here, and those below -30 dB in the 40 to 100 Hz range.
                    if (f >= 100.0 && expected > -60.0 && err > worstHigh)
                        worstHigh = err, worstHighF = f;
                    if (f < 100.0 && f >= 40.0 && expected > -30.0 && err > worstLow)
                        worstLow = err, worstLowF = f;
                }
                EXPECT_LT (worstHigh, 0.5) << "at " << worstHighF << " Hz";
                if (i < moderate)
                {
                    EXPECT_LT (worstLow, 1.0) << "at " << worstLowF << " Hz";
                }
                // The narrowLowBell case puts bell 0 at 40 Hz; these limits check its loss of
                // depth in place of the 1 dB low-range bound.
                if (c.settings.bellFreq[0] == 40.0f)
                {
                    const auto [peak, naturalPeak] = at (40.0);
                    EXPECT_LT (peak, naturalPeak - 2.0);
                    EXPECT_GT (peak, naturalPeak - 5.0);
                    const auto [deep, naturalDeep] = at (20.0);
                    // At 20 Hz the 48 dB/oct high-pass at 30 Hz must cut at least 4 dB less than
                    // the natural-phase curve.
                    EXPECT_GT (deep, naturalDeep + 4.0);
                }
            }
}

// The timer's part of the hand-over, played by the test between blocks.
TEST (LinearPhase, NewDesignIsTakenUpWithoutAClick)
{
    const double fs = 48000.0, f = 1000.0;
    Eq eq;
    prepareLinear (eq, EqSettings {}, fs);
    const int latency = eq.getLatencySamples();
    // Each of the six stages is 4800 samples, 0.1 s at 48 kHz. The run adds the latency so that
    // the last stage's output fully leaves the filter.
    const int stage = 4800, stages = 6, n = latency + stage * stages;
    auto left = sine (f, fs, n, 0.25), right = sine (f, fs, n, 0.2, 1.0);

    void (*changes[stages]) (EqSettings&) = {
        [] (EqSettings&) {},
        [] (EqSettings& s) { s.bellGain[1] = 6.0f, s.bellFreq[1] = 1000.0f, s.bellQ[1] = 1.0f; },
        [] (EqSettings& s) { s.bellGain[1] = -6.0f; },
        [] (EqSettings& s) { s.bellGain[1] = 6.0f, s.bellMode[1] = 2; },
        [] (EqSettings& s) { s.highShelfGain = 8.0f, s.highShelfFreq = 800.0f, s.bellMode[1] = 1; },
        [] (EqSettings& s) { s = EqSettings {}; },
    };
    EqSettings s;
    int done = 0, partitionsSeen = 0;
    for (int k = 0; k < stages; ++k)
    {
        // Changes accumulate: each stage edits the settings left by the one before, and the last
        // returns to flat.
        changes[k] (s);
        eq.settings = s;
        const int taken = eq.engine.currentSet.load();
        // designIntoIdleSet succeeds once, then refuses while that design is still pending.
        ASSERT_TRUE (eq.engine.designIntoIdleSet (s));
        EXPECT_FALSE (eq.engine.designIntoIdleSet (s)) << "a second design while one is pending";
        // The pending design is taken up at the next partition boundary, once.
        runEq (eq, left, right, 512, done, done + 512);
        EXPECT_EQ (eq.engine.designPending.load(), 0);
        EXPECT_NE (eq.engine.currentSet.load(), taken);
        // The rest of the stage runs up to the point where the next stage's change is made; the
        // last stage runs to the end.
        runEq (eq, left, right, 512, done + 512, k + 1 < stages ? latency + stage * (k + 1) : n);
        done = latency + stage * (k + 1);
        ++partitionsSeen;
    }
    EXPECT_FLOAT_EQ (eq.meter.load(), 0.0f);

    // From where the sine's own onset has left the filter.
    const int settled = latency + eq.engine.getFirLength() / 2;
    for (const auto* channel : { &left, &right })
        EXPECT_LT (largestStep (*channel, settled), 1.2 * sineStep (f, fs, peakAbs (*channel)));
    // The +6 dB stereo bell stage really played: about twice the level.
    EXPECT_NEAR (rms (left, latency + 2 * stage - 1200, latency + 2 * stage) / (0.25 / std::sqrt (2.0)), 2.0, 0.05);
}

// The output moves to a new design at a partition boundary, crossfades over
// that partition and from then on is exactly the new filter's output.
TEST (LinearPhase, SwitchesAtAPartitionBoundary)
{
    const double fs = 48000.0;
    EqSettings next;
    next.bellGain[0] = -9.0f, next.bellFreq[0] = 400.0f, next.bellMode[0] = 2;
    next.hpOn = true, next.hpFreq = 60.0f;

    // All three engines get the same noise. Switching takes the new design mid-run, fresh has it
    // from the start, and old keeps the flat default, so each phase of the switch has an exact
    // reference.
    qh::dsp::LinearPhaseEngine switching, fresh, old;
    for (auto* e : { &switching, &fresh, &old })
        e->prepare (fs);
    fresh.designIntoCurrentSet (next);

    // The design arrives 100 samples into the fourth partition and is taken up at the start of the
    // fifth.
    const int p = switching.getPartitionSize(), n = 12 * p, designAt = 3 * p + 100, boundary = 4 * p;
    const auto inL = whiteNoise (n, 0.5, 7), inR = whiteNoise (n, 0.5, 8);
    std::vector<float> out[3][2];
    qh::dsp::LinearPhaseEngine* engines[3] = { &switching, &fresh, &old };
    for (int e = 0; e < 3; ++e)
        for (int i = 0; i < n; ++i)
        {
            if (e == 0 && i == designAt)
            {
                ASSERT_TRUE (switching.designIntoIdleSet (next));
            }
            float l = inL[static_cast<size_t> (i)], r = inR[static_cast<size_t> (i)];
            // pushSample filters the pair in place, one sample at a time.
            engines[e]->pushSample (l, r);
            out[e][0].push_back (l);
            out[e][1].push_back (r);
        }

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < boundary; ++i)
            ASSERT_EQ (out[0][c][static_cast<size_t> (i)], out[2][c][static_cast<size_t> (i)]) << i;
        // At the boundary the crossfade starts, so the output still differs from the new filter.
        // By the partition's last sample it is within 1e-6, and from the next partition on it
        // equals fresh exactly.
        EXPECT_NE (out[0][c][static_cast<size_t> (boundary)], out[1][c][static_cast<size_t> (boundary)]);
        EXPECT_NEAR (out[0][c][static_cast<size_t> (boundary + p - 1)], out[1][c][static_cast<size_t> (boundary + p - 1)], 1e-6);
        for (int i = boundary + p; i < n; ++i)
            ASSERT_EQ (out[0][c][static_cast<size_t> (i)], out[1][c][static_cast<size_t> (i)]) << i;
    }
}

TEST (LinearPhase, OnlyMidOrSideBandsMakeACrossFilter)
{
    qh::dsp::LinearPhaseEngine engine;
    engine.prepare (48000.0);
    // One engine is reused: each call designs straight into the current set and reads whether that
    // set has a cross filter. Mode 0 is a stereo band; modes 1 and 2 are the mid and side modes.
    auto hasCross = [&engine] (int mode)
    {
        EqSettings s;
        s.bellGain[1] = 6.0f, s.bellMode[1] = mode;
        engine.designIntoCurrentSet (s);
        return engine.getFilterSet (engine.currentSet.load()).hasCross;
    };
    EXPECT_FALSE (hasCross (0));
    EXPECT_TRUE (hasCross (1));
    EXPECT_TRUE (hasCross (2));
}

// A designer thread hands designs over as fast as the engine takes them while
// the audio runs: every output sample stays finite and click-free.
TEST (LinearPhase, HandOverAcrossThreads)
{
    const double fs = 48000.0, f = 500.0;
    Eq eq;
    prepareLinear (eq, EqSettings {}, fs);
    const int n = static_cast<int> (fs * 6);
    auto left = sine (f, fs, n, 0.3), right = sine (f, fs, n, 0.3, 2.0);

    std::atomic<bool> stop { false };
    std::atomic<int> handed { 0 };
    // The designer alternates between +6 and -3 dB and cycles the bell through modes 0 to 2,
    // retrying without waiting whenever the engine has not yet taken up the last design.
    std::thread designer ([&]
    {
        EqSettings s;
        for (int k = 0; ! stop.load(); ++k)
        {
            s.bellGain[0] = (k % 2) ? 6.0f : -3.0f, s.bellFreq[0] = 500.0f, s.bellMode[0] = k % 3;
            if (eq.engine.designIntoIdleSet (s))
                ++handed;
            std::this_thread::yield();
        }
    });
    // The audio side processes 256-sample blocks and yields every 16 blocks, when i is a multiple
    // of 4096, giving the designer room to run.
    for (int i = 0; i < n; i += 256)
    {
        eq.process (left.data() + i, right.data() + i, std::min (256, n - i));
        if (i % 4096 == 0)
            std::this_thread::yield();
    }
    stop = true;
    designer.join();

    // More than three accepted designs show that hand-overs really happened during the run.
    EXPECT_GT (handed.load(), 3);
    const int settled = eq.getLatencySamples() + eq.engine.getFirLength() / 2;
    for (const auto* channel : { &left, &right })
    {
        for (float x : *channel)
            ASSERT_TRUE (std::isfinite (x));
        EXPECT_LT (largestStep (*channel, settled), 1.2 * sineStep (f, fs, peakAbs (*channel)));
    }
}

TEST (LinearPhase, ProcessDoesNotAllocateAndResetKeepsTheFilter)
{
    Eq eq;
    prepareLinear (eq, EqSettings {}, 96000.0);
    EqSettings s;
    s.lowShelfGain = 6.0f, s.lowShelfMode = 1;
    auto left = whiteNoise (512, 0.5, 9), right = whiteNoise (512, 0.5, 10);
    // The design is made pending before the counting scope, so taking it up inside process falls
    // under the zero-allocation check.
    ASSERT_TRUE (eq.engine.designIntoIdleSet (s));
    {
        AllocationScope scope;
        for (int i = 0; i < 100; ++i)
            eq.process (left.data(), right.data(), i % 2 ? 64 : 512);
        EXPECT_EQ (scope.allocations(), 0);
    }
    EXPECT_EQ (eq.engine.designPending.load(), 0);
    const int current = eq.engine.currentSet.load();
    // reset must not drop the design: the same set stays current, with the cross filter that the
    // mid low shelf needs.
    eq.reset();
    EXPECT_EQ (eq.engine.currentSet.load(), current);
    EXPECT_TRUE (eq.engine.getFilterSet (current).hasCross);
}
