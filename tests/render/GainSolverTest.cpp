#include "RenderFixtures.h"

#include "dsp/Limiter.h"
#include "listen/GainSolver.h"
#include "support/LoudnessReference.h"
#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

namespace
{
namespace test = qh::test;

qh::ListenCapture captureOf (const test::StereoProgramme& p)
{
    qh::ListenCapture c;
    c.left = p.left;
    c.right = p.right;
    c.sampleRate = p.sampleRate;
    return c;
}

qh::BuildInputs aiming (float target, float ceiling = -1.0f)
{
    qh::BuildInputs in;
    in.targetLufs = target;
    in.ceilingDbtp = ceiling;
    return in;
}

bool same (const qh::GainSolution& a, const qh::GainSolution& b)
{
    return a.gainDb == b.gainDb && a.resultLufs == b.resultLufs && a.resultTruePeakDbtp == b.resultTruePeakDbtp
        && a.averageReductionDb == b.averageReductionDb && a.maxReductionDb == b.maxReductionDb && a.rendered == b.rendered
        && a.zeroGainLufs == b.zeroGainLufs;
}

// The limiter alone at the solved gain, run here module by module (not by
// the render under test), aligned by its latency.
test::StereoProgramme limitedAt (const test::StereoProgramme& in, const qh::dsp::LimiterSettings& settings, float gainDb)
{
    qh::dsp::Limiter limiter;
    limiter.settings = settings;
    limiter.settings.gainDb = gainDb;
    limiter.prepare (in.sampleRate, 512);
    const auto latency = static_cast<size_t> (limiter.getLatencySamples());
    auto out = in;
    out.left.resize (in.left.size() + latency, 0.0f);
    out.right.resize (in.right.size() + latency, 0.0f);
    test::processInBlocks (limiter, out.left, out.right);
    out.left.erase (out.left.begin(), out.left.begin() + static_cast<long> (latency));
    out.right.erase (out.right.begin(), out.right.begin() + static_cast<long> (latency));
    return out;
}

// What libebur128 reads on the result, over the part the solver measures
// (the momentary windows after the warm-up reach 300 ms back into it).
double referenceLufs (const test::StereoProgramme& p)
{
    const int warmUp = std::min (p.size() / 4, static_cast<int> (0.5 * p.sampleRate));
    return test::ebuIntegratedLufs (p.left, p.right, p.sampleRate, std::max (0, warmUp - static_cast<int> (0.3 * p.sampleRate)));
}

class GainSolverOnProgramme : public testing::TestWithParam<float>
{
};

// The result meets any reachable target within 0.1 LU by an independent
// meter, with the true peak under the ceiling.
TEST_P (GainSolverOnProgramme, MeetsTheTargetUnderTheCeiling)
{
    const float target = GetParam();
    const auto programme = test::movingProgramme (48000.0, 6.0);
    const auto capture = captureOf (programme);
    const auto settings = test::limiterOnly (0.0f);
    ASSERT_GT (referenceLufs (limitedAt (programme, settings.limiter, 24.0f)), target + 0.5) << "reachable";
    int renders = 0;
    const auto s = qh::solveLimiterGain (settings, qh::defaultModuleOrder, qh::TrackAnalysis {}, &capture, aiming (target), {}, &renders);

    EXPECT_TRUE (s.rendered);
    EXPECT_EQ (s.gainDb, std::round (10.0f * s.gainDb) / 10.0f);
    EXPECT_LE (renders, 16);
    const auto result = limitedAt (programme, settings.limiter, s.gainDb);
    EXPECT_NEAR (referenceLufs (result), target, 0.1);
    EXPECT_NEAR (referenceLufs (result), s.resultLufs, 0.02);
    EXPECT_LE (test::ebuTruePeakDbtp (result.left, result.right, 48000.0), -1.0 + 0.02);
    EXPECT_LE (s.resultTruePeakDbtp, -1.0f);
    EXPECT_GE (s.maxReductionDb, s.averageReductionDb);
}

INSTANTIATE_TEST_SUITE_P (Targets, GainSolverOnProgramme, testing::Values (-20.0f, -14.0f, -11.0f, -9.0f));

// A master already limited loud, asked for -14 LUFS: the cut is solved by
// renders too, so the result is not left louder than asked.
TEST (GainSolver, ALoudLimitedMasterIsTurnedDownToTheTarget)
{
    const auto mix = test::movingProgramme (48000.0, 6.0);
    auto loudSettings = test::limiterOnly (0.0f);
    const auto loud = limitedAt (mix, loudSettings.limiter, 18.0f);
    const auto capture = captureOf (loud);
    ASSERT_GT (referenceLufs (loud), -9.0);

    const auto s = qh::solveLimiterGain (loudSettings, qh::defaultModuleOrder, qh::TrackAnalysis {}, &capture, aiming (-14.0f));
    EXPECT_LT (s.gainDb, -0.05f);
    EXPECT_NEAR (referenceLufs (limitedAt (loud, loudSettings.limiter, s.gainDb)), -14.0, 0.1);
}

TEST (GainSolver, AVeryQuietInputGetsTheFullGain)
{
    const auto quiet = captureOf (test::movingProgramme (48000.0, 3.0, -60.0));
    const auto s = qh::solveLimiterGain (test::limiterOnly (0.0f), qh::defaultModuleOrder, qh::TrackAnalysis {}, &quiet, aiming (-9.0f));
    EXPECT_EQ (s.gainDb, 24.0f);
    EXPECT_TRUE (s.rendered);
    EXPECT_LT (s.resultLufs, -20.0f);
}

// What the notes weigh +24 dB against: the loudness the limiter gives at 0 dB.
TEST (GainSolver, ReportsTheLoudnessAtZeroGain)
{
    const auto mix = test::movingProgramme (48000.0, 3.0, -30.0);
    const auto capture = captureOf (mix);
    const auto settings = test::limiterOnly (0.0f);
    const auto s = qh::solveLimiterGain (settings, qh::defaultModuleOrder, qh::TrackAnalysis {}, &capture, aiming (-9.0f));
    EXPECT_NEAR (s.zeroGainLufs, referenceLufs (limitedAt (mix, settings.limiter, 0.0f)), 0.02);
    EXPECT_LT (s.zeroGainLufs, s.resultLufs);
}

// The limiter is switched on and the dither off for the solve, whatever the
// settings say; the modules before the limiter shape what it is fed.
TEST (GainSolver, SolvesOnTheChainBeforeTheLimiterWithTheLimiterOn)
{
    const auto capture = captureOf (test::movingProgramme (48000.0, 4.0, -12.0));
    auto settings = test::everyModuleWorking();
    settings.moduleOn[qh::limiterIndex] = false;
    const auto s = qh::solveLimiterGain (settings, qh::defaultModuleOrder, qh::TrackAnalysis {}, &capture, aiming (-10.0f));

    auto check = settings;
    check.moduleOn[qh::limiterIndex] = true;
    check.moduleOn[qh::ditherIndex] = false;
    check.limiter.gainDb = s.gainDb;
    std::vector<float> l, r;
    qh::RenderStats stats;
    qh::renderChainOffline (check, capture.left.data(), capture.right.data(), static_cast<int> (capture.left.size()),
                            capture.sampleRate, l, r, stats, 0, 7);
    EXPECT_EQ (stats.integratedLufs, s.resultLufs);
    EXPECT_EQ (stats.truePeakDbtp, s.resultTruePeakDbtp);
    EXPECT_EQ (stats.limiterAverageReductionDb, s.averageReductionDb);
    EXPECT_EQ (stats.limiterMaxReductionDb, s.maxReductionDb);
    EXPECT_NEAR (s.resultLufs, -10.0f, 0.1f);
}

TEST (GainSolver, TwoSolvesAreIdentical)
{
    const auto capture = captureOf (test::movingProgramme (48000.0, 4.0, -10.0));
    const auto a = qh::solveLimiterGain (test::limiterOnly (0.0f), qh::defaultModuleOrder, qh::TrackAnalysis {}, &capture, aiming (-8.0f));
    const auto b = qh::solveLimiterGain (test::limiterOnly (0.0f), qh::defaultModuleOrder, qh::TrackAnalysis {}, &capture, aiming (-8.0f));
    EXPECT_TRUE (same (a, b));
}

// The right channel shorter than the left: only the common length is read.
TEST (GainSolver, AShortRightChannelLimitsWhatIsRead)
{
    auto capture = captureOf (test::movingProgramme (48000.0, 3.0, -12.0));
    auto trimmed = capture;
    capture.right.resize (capture.right.size() - 20000);
    trimmed.left.resize (trimmed.right.size() - 20000);
    trimmed.right.resize (trimmed.right.size() - 20000);
    const auto s = qh::solveLimiterGain (test::limiterOnly (0.0f), qh::defaultModuleOrder, qh::TrackAnalysis {}, &capture, aiming (-10.0f));
    EXPECT_TRUE (same (s, qh::solveLimiterGain (test::limiterOnly (0.0f), qh::defaultModuleOrder, qh::TrackAnalysis {}, &trimmed, aiming (-10.0f))));

    capture.right.clear();
    EXPECT_FALSE (qh::solveLimiterGain (test::limiterOnly (0.0f), qh::defaultModuleOrder, qh::TrackAnalysis {}, &capture, aiming (-10.0f)).rendered);
}

qh::TrackAnalysis analysed (float lufs, float truePeak)
{
    qh::TrackAnalysis a;
    a.measured = 1;
    a.integratedLufs = lufs;
    a.truePeakDbtp = truePeak;
    return a;
}

TEST (GainSolver, EstimateModeWithoutHeardAudio)
{
    const auto s = qh::solveLimiterGain (test::limiterOnly (0.0f), qh::defaultModuleOrder, analysed (-14.0f, -1.0f), nullptr, aiming (-9.0f));
    EXPECT_FALSE (s.rendered);
    EXPECT_FLOAT_EQ (s.zeroGainLufs, -14.0f);
    EXPECT_FLOAT_EQ (s.gainDb, 6.3f);
    EXPECT_FLOAT_EQ (s.resultLufs, -9.0f);
    EXPECT_FLOAT_EQ (s.resultTruePeakDbtp, -1.0f);
    EXPECT_FLOAT_EQ (s.averageReductionDb, 3.78f);
    EXPECT_FLOAT_EQ (s.maxReductionDb, 6.3f);

    // Within the headroom the gain is the need alone.
    const auto gentle = qh::estimateLimiterGain (analysed (-14.0f, -6.0f), -11.0f, -1.0f);
    EXPECT_FLOAT_EQ (gentle.gainDb, 3.0f);
    EXPECT_FLOAT_EQ (gentle.resultTruePeakDbtp, -3.0f);
    EXPECT_FLOAT_EQ (gentle.averageReductionDb, 0.0f);

    // An empty capture is no capture.
    const qh::ListenCapture empty;
    EXPECT_TRUE (same (qh::solveLimiterGain (test::limiterOnly (0.0f), qh::defaultModuleOrder, analysed (-14.0f, -1.0f), &empty, aiming (-9.0f)), s));
}

// A clamped gain cannot reach the target: the estimate reports what it gives.
TEST (GainSolver, EstimateModeReportsWhatAClampedGainReaches)
{
    const auto quiet = qh::estimateLimiterGain (analysed (-40.0f, -20.0f), -9.0f, -1.0f);
    EXPECT_FLOAT_EQ (quiet.gainDb, 24.0f);
    EXPECT_FLOAT_EQ (quiet.resultLufs, -40.0f + 19.0f + 5.0f / 1.25f);
    EXPECT_LT (quiet.resultLufs, -9.0f);

    const auto loud = qh::estimateLimiterGain (analysed (-4.0f, 0.0f), -20.0f, -1.0f);
    EXPECT_FLOAT_EQ (loud.gainDb, -12.0f);
    EXPECT_FLOAT_EQ (loud.resultLufs, -16.0f);
    EXPECT_FLOAT_EQ (loud.resultTruePeakDbtp, -12.0f);
}

TEST (GainSolver, ARenderAtAGainIsTheLimiterAloneOverThePreLimiterAudio)
{
    const auto p = test::movingProgramme (48000.0, 2.0, -6.0);
    const auto capture = captureOf (p);
    qh::LimiterRenderContext context;
    context.settings = test::limiterOnly (0.0f);
    context.preLimiterLeft = p.left;
    context.preLimiterRight = p.right;
    context.capture = &capture;
    qh::RenderStats stats;
    const float lufs = qh::renderLimiterAtGain (context, 8.0f, stats);
    EXPECT_EQ (lufs, stats.integratedLufs);

    std::vector<float> l, r;
    qh::RenderStats direct;
    qh::renderChainOffline (test::limiterOnly (8.0f), p.left.data(), p.right.data(), p.size(), 48000.0, l, r, direct, 5, 6);
    EXPECT_EQ (context.outLeft, l);
    EXPECT_EQ (context.outRight, r);
    EXPECT_EQ (std::memcmp (&stats, &direct, sizeof (stats)), 0);
}

// The builder hands over the audio entering the limiter itself.
TEST (GainSolver, SolvesOnPreparedPreLimiterAudio)
{
    const auto p = test::movingProgramme (48000.0, 3.0, -8.0);
    const auto capture = captureOf (p);
    qh::LimiterRenderContext context;
    context.settings = test::limiterOnly (0.0f);
    context.settings.moduleOn[qh::limiterIndex] = false;
    context.preLimiterLeft = p.left;
    context.preLimiterRight = p.right;
    context.capture = &capture;
    int renders = 0;
    const auto s = qh::solveLimiterGainOn (context, aiming (-10.0f), &renders);
    EXPECT_GE (renders, 3);
    EXPECT_TRUE (same (s, qh::solveLimiterGain (test::limiterOnly (0.0f), qh::defaultModuleOrder, qh::TrackAnalysis {}, &capture, aiming (-10.0f))));
}

// The modules before the limiter render in the order given, as the chain
// plays them; a limiter that is off is solved as if on, for the gain it will
// play when switched on.
TEST (GainSolver, SolvesTheChainInTheOrderItPlays)
{
    const auto p = test::movingProgramme (48000.0, 3.0, -8.0);
    const auto capture = captureOf (p);
    const auto settings = test::everyModuleWorking();
    const qh::ModuleOrder order { 4, 2, 1, 0, 3, 5, 6 };
    const auto inOrder = qh::solveLimiterGain (settings, order, qh::TrackAnalysis {}, &capture, aiming (-9.0f));

    // The pre-limiter audio made here module by module, each alone.
    qh::LimiterRenderContext context;
    context.settings = settings;
    context.settings.moduleOn[qh::ditherIndex] = false;
    context.preLimiterLeft = p.left;
    context.preLimiterRight = p.right;
    context.capture = &capture;
    qh::RenderStats stats;
    for (int slot = 0; slot < qh::limiterIndex; ++slot)
        qh::renderChainOffline (settings, context.preLimiterLeft.data(), context.preLimiterRight.data(), p.size(),
                                48000.0, context.preLimiterLeft, context.preLimiterRight, stats, order[(size_t) slot],
                                order[(size_t) slot] + 1);
    EXPECT_TRUE (same (inOrder, qh::solveLimiterGainOn (context, aiming (-9.0f))));

    // The order matters on this chain.
    const auto inIndexOrder = qh::solveLimiterGain (settings, qh::defaultModuleOrder, qh::TrackAnalysis {}, &capture, aiming (-9.0f));
    EXPECT_NE (inOrder.gainDb, inIndexOrder.gainDb);

    auto off = settings;
    off.moduleOn[qh::limiterIndex] = false;
    EXPECT_TRUE (same (inOrder, qh::solveLimiterGain (off, order, qh::TrackAnalysis {}, &capture, aiming (-9.0f))));
}

TEST (GainSolver, AStopRequestEndsTheSolveAtOnce)
{
    const auto capture = captureOf (test::movingProgramme (48000.0, 4.0, -12.0));
    int asked = 0, askedAfterStop = 0;
    const qh::StopCheck stop ([&] {
        ++asked;
        if (asked > 500)
            ++askedAfterStop;
        return asked > 500;
    });
    const auto s = qh::solveLimiterGain (test::limiterOnly (0.0f), qh::defaultModuleOrder, qh::TrackAnalysis {}, &capture, aiming (-9.0f), stop);
    EXPECT_TRUE (same (s, qh::GainSolution {}));
    EXPECT_LE (askedAfterStop, 20);
}

// Helpers render ahead and change nothing: the solution, its loudness at 0 dB
// and the renders it used are those of a solve on one thread, on bracket
// searches of several lengths and the loud mix's cuts. Where the path is plain, so is what was made ahead:
// +24 dB unreachable leaves the first estimate and its final render unused,
// an enough first cut leaves -12 dB unused, a cut from -12 dB uses it.
TEST (GainSolver, HelpersRenderAheadAndChangeNothing)
{
    const auto mix = test::movingProgramme (48000.0, 4.0);
    const auto overTheCeiling = captureOf (test::movingProgramme (48000.0, 4.0, 12.0));
    const auto plain = captureOf (mix);
    const auto quiet = captureOf (test::movingProgramme (48000.0, 4.0, -60.0));
    constexpr int any = -1;
    struct Case
    {
        const char* name;
        const qh::ListenCapture& capture;
        qh::ChainSettings settings;
        float target;
        int used, dropped;
    };
    const Case cases[] = {
        { "bracket", plain, test::limiterOnly (0.0f), -9.0f, any, any },
        { "bracket, every module", plain, test::everyModuleWorking(), -12.0f, any, any },
        { "bracket, loud target", plain, test::limiterOnly (0.0f), -8.0f, any, any },
        { "unreachable", quiet, test::limiterOnly (0.0f), -9.0f, 0, 2 },
        { "held at 0 dB, cut again from -12 dB", overTheCeiling, test::limiterOnly (0.0f), -14.0f, any, any },
        { "cut is enough", plain, test::limiterOnly (0.0f), -20.0f, 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int rendersAlone = 0, rendersWithHelpers = 0, droppedAlone = -1, dropped = -1, usedAlone = -1, used = -1;
        const auto alone = qh::solveLimiterGain (c.settings, qh::defaultModuleOrder, qh::TrackAnalysis {}, &c.capture,
                                                 aiming (c.target), {}, &rendersAlone, qh::RenderHelpers::none(),
                                                 &droppedAlone, &usedAlone);
        // Enough helpers for every render the search names.
        qh::RenderHelpers helpers (6);
        const auto helped = qh::solveLimiterGain (c.settings, qh::defaultModuleOrder, qh::TrackAnalysis {}, &c.capture,
                                                  aiming (c.target), {}, &rendersWithHelpers, helpers, &dropped, &used);
        EXPECT_TRUE (same (alone, helped));
        EXPECT_EQ (alone.zeroGainLufs, helped.zeroGainLufs);
        EXPECT_EQ (rendersAlone, rendersWithHelpers);
        EXPECT_EQ (droppedAlone, 0);
        EXPECT_EQ (usedAlone, 0);
        EXPECT_TRUE (helped.rendered);
        if (c.used == any)
        {
            EXPECT_GE (used, 1) << "the first estimate or -12 dB";
        }
        else
        {
            EXPECT_EQ (used, c.used);
        }
        if (c.dropped != any)
        {
            EXPECT_EQ (dropped, c.dropped);
        }
        EXPECT_LT (used, rendersAlone);
    }
}

// Stopped while renders made ahead run beside the search's: all end, and the
// solve returns the default solution with its helpers given back.
TEST (GainSolver, AStopRequestEndsTheSolveAndTheRendersMadeAhead)
{
    const auto capture = captureOf (test::movingProgramme (48000.0, 4.0, -12.0));
    std::atomic<int> asked { 0 };
    // A 4 s render asks about 380 times: the stop comes during the +24 dB
    // render, beside the first estimate and its final render.
    const qh::StopCheck stop ([&] { return ++asked > 600; });
    qh::RenderHelpers helpers (2);
    int dropped = -1;
    const auto s = qh::solveLimiterGain (test::limiterOnly (0.0f), qh::defaultModuleOrder, qh::TrackAnalysis {}, &capture,
                                         aiming (-9.0f), stop, nullptr, helpers, &dropped);
    EXPECT_TRUE (same (s, qh::GainSolution {}));
    EXPECT_EQ (dropped, 2);
    EXPECT_LE (asked.load(), 600 + 3 * 20);

    qh::HelperJob a, b;
    EXPECT_TRUE (a.start (helpers, [] {}) && b.start (helpers, [] {})) << "the solve gave its helpers back";
}

} // namespace

namespace
{
// Streamed renders of the limiter alone: without stage-1 levels exactly the
// buffered render's measurements, with them within float rounding of it.
TEST (GainSolverRenders, StreamedRendersMeasureWhatTheBufferedRenderMeasures)
{
    const auto p = test::movingProgramme (48000.0, 4.0, -4.0);
    qh::dsp::Limiter probe;
    probe.prepare (p.sampleRate, 512);
    const int total = p.size() + probe.getLatencySamples();
    std::vector<float> linked (static_cast<size_t> (total)), levelsLeft (linked.size()), levelsRight (linked.size());
    qh::dsp::Limiter::measureStage1Levels (p.left.data(), p.right.data(), p.size(), total, true, linked.data(), nullptr);
    qh::dsp::Limiter::measureStage1Levels (p.left.data(), p.right.data(), p.size(), total, false, levelsLeft.data(), levelsRight.data());

    for (float gainDb : { -6.0f, 0.0f, 7.3f, 15.0f, 24.0f })
        for (float link : { 100.0f, 40.0f })
        {
            SCOPED_TRACE (std::to_string (gainDb) + " dB, link " + std::to_string (link));
            auto settings = test::limiterOnly (gainDb);
            settings.limiter.linkPercent = link;
            std::vector<float> l, r;
            qh::RenderStats buffered, streamed, searched;
            qh::renderChainOffline (settings, p.left.data(), p.right.data(), p.size(), p.sampleRate, l, r, buffered, 5, 6);
            ASSERT_TRUE (qh::renderLimiterStreamed (settings.limiter, p.left.data(), p.right.data(), p.size(), p.sampleRate,
                                                    qh::RenderMeasures {}, streamed, {}));
            EXPECT_EQ (std::memcmp (&streamed, &buffered, sizeof (streamed)), 0);

            const bool full = link == 100.0f;
            ASSERT_TRUE (qh::renderLimiterStreamed (settings.limiter, p.left.data(), p.right.data(), p.size(), p.sampleRate,
                                                    qh::RenderMeasures { true, false }, searched, {},
                                                    full ? linked.data() : levelsLeft.data(), full ? nullptr : levelsRight.data()));
            EXPECT_NEAR (searched.integratedLufs, buffered.integratedLufs, 1e-4f);
            EXPECT_NEAR (searched.limiterAverageReductionDb, buffered.limiterAverageReductionDb, 1e-4f);
            EXPECT_NEAR (searched.limiterMaxReductionDb, buffered.limiterMaxReductionDb, 1e-4f);
        }
}

// The solve with its search renders finds what the same search over full
// renders finds, and reports the full render at that gain.
TEST (GainSolverRenders, SearchRendersLeadToTheSolutionOfFullRenders)
{
    const auto p = test::movingProgramme (48000.0, 6.0);
    const auto capture = captureOf (p);
    for (float target : { -20.0f, -12.0f, -9.5f, -8.0f, -3.0f })
    {
        SCOPED_TRACE (target);
        qh::LimiterRenderContext context;
        context.settings = test::limiterOnly (0.0f);
        context.preLimiterLeft = p.left;
        context.preLimiterRight = p.right;
        context.capture = &capture;
        const auto s = qh::solveLimiterGainOn (context, aiming (target));

        qh::RenderStats reported;
        const float gainDb = qh::searchLimiterGain (target, [&] (float g, bool final) {
            qh::RenderStats stats;
            const float lufs = qh::renderLimiterAtGain (context, g, stats);
            if (final)
                reported = stats;
            return lufs;
        });
        EXPECT_EQ (s.gainDb, gainDb);
        EXPECT_EQ (s.resultLufs, reported.integratedLufs);
        EXPECT_EQ (s.resultTruePeakDbtp, reported.truePeakDbtp);
        EXPECT_EQ (s.averageReductionDb, reported.limiterAverageReductionDb);
        EXPECT_EQ (s.maxReductionDb, reported.limiterMaxReductionDb);
    }
}
} // namespace
