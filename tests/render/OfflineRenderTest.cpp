/*
 * Checks that renderChainOffline and renderChainInOrder return audio aligned to the input, and
 * bit-identical to running fresh modules one after another, with meter and module figures counted
 * from a warm-up point on. The local render wraps renderChainOffline into a Rendered value.
 * plainRender is the reference the equality tests compare against, and it builds each module
 * through freshModule from a module index and the matching part of the settings. Further tests
 * cover rendering in place, empty input or a bad sample rate, and stop requests polled once per
 * block, including one raised from another thread.
 */
#include "RenderFixtures.h"

#include "dsp/Clipper.h"
#include "dsp/Dither.h"
#include "dsp/Eq.h"
#include "dsp/Limiter.h"
#include "dsp/Multiband.h"
#include "dsp/Saturation.h"
#include "dsp/Stereo.h"
#include "listen/OfflineRender.h"
#include "support/LoudnessReference.h"
#include "support/ModuleHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
using qh::RenderStats;
using qh::renderChainOffline;
namespace test = qh::test;

// The output of one render: both channels and the statistics the render filled in.
struct Rendered
{
    std::vector<float> left, right;
    RenderStats stats;
};

// Renders module indices first up to but not including end over the programme; the default empty
// stop check is passed when no stop is wanted.
Rendered render (const qh::ChainSettings& s, const test::StereoProgramme& p, int first, int end,
                 const qh::StopCheck& stop = {})
{
    Rendered r;
    renderChainOffline (s, p.left.data(), p.right.data(), p.size(), p.sampleRate, r.left, r.right, r.stats, first, end, stop);
    return r;
}

// Compares raw bytes, so every float field must match bit for bit rather than within a tolerance.
bool sameStats (const RenderStats& a, const RenderStats& b) { return std::memcmp (&a, &b, sizeof (RenderStats)) == 0; }

std::unique_ptr<qh::dsp::Module> freshModule (int index, const qh::ChainSettings& s)
{
    // Index 4 is the clipper and 5 the limiter, matching the ranges the tests pass when only those
    // modules are on.
    switch (index)
    {
        case 0: { auto m = std::make_unique<qh::dsp::Eq>(); m->settings = s.eq; return m; }
        case 1: { auto m = std::make_unique<qh::dsp::Multiband>(); m->settings = s.multiband; return m; }
        case 2: { auto m = std::make_unique<qh::dsp::Saturation>(); m->settings = s.saturation; return m; }
        case 3: { auto m = std::make_unique<qh::dsp::Stereo>(); m->settings = s.stereo; return m; }
        case 4: { auto m = std::make_unique<qh::dsp::Clipper>(); m->settings = s.clipper; return m; }
        case 5: { auto m = std::make_unique<qh::dsp::Limiter>(); m->settings = s.limiter; return m; }
        default: { auto m = std::make_unique<qh::dsp::Dither>(); m->settings = s.dither; return m; }
    }
}

// The render written the plain way: per module a scratch copy extended by
// the latency in zeros, processed in 512-sample blocks, then sliced.
void plainRender (const qh::ChainSettings& s, std::vector<float>& left, std::vector<float>& right, double fs, int first, int end)
{
    const size_t count = left.size();
    for (int m = first; m < end; ++m)
    {
        // A module that is off is skipped entirely rather than run in bypass.
        if (! s.moduleOn[m])
            continue;
        // A new module for each index, so no filter or envelope state carries over from an earlier
        // range.
        auto module = freshModule (m, s);
        module->prepare (fs, 512);
        // Padding by the latency in zeros and copying from that offset drops the module's delay
        // and flushes its tail; with latency 64 and 1000 samples, 1064 are processed and samples
        // 64 to 1063 are kept.
        const auto latency = static_cast<size_t> (module->getLatencySamples());
        std::vector<float> l (left), r (right);
        l.resize (count + latency, 0.0f);
        r.resize (count + latency, 0.0f);
        test::processInBlocks (*module, l, r, 512);
        std::copy (l.begin() + static_cast<long> (latency), l.begin() + static_cast<long> (latency + count), left.begin());
        std::copy (r.begin() + static_cast<long> (latency), r.begin() + static_cast<long> (latency + count), right.begin());
    }
}

TEST (OfflineRender, WithNothingOnInTheRangeTheInputComesBackMeasured)
{
    const auto p = test::movingProgramme (48000.0, 5.0, -4.0);
    // Half a second at 48 kHz: the point from which loudness and true peak count on this 5 s
    // capture.
    const int warmUp = 24000;

    // Three ways to have nothing running: all modules off over the whole range, an empty range 2
    // to 2, and a range 7 to 9 past the seventh module.
    for (auto [settings, first, end] : { std::tuple { qh::ChainSettings {}, 0, 7 },
                                         std::tuple { test::everyModuleWorking(), 2, 2 },
                                         std::tuple { test::everyModuleWorking(), 7, 9 } })
    {
        const auto r = render (settings, p, first, end);
        EXPECT_EQ (r.left, p.left);
        EXPECT_EQ (r.right, p.right);
        // The first readings after the warm-up reach 300 ms back into it.
        EXPECT_NEAR (r.stats.integratedLufs, test::ebuIntegratedLufs (p.left, p.right, 48000.0, warmUp - 14400), 0.01);
        EXPECT_NEAR (r.stats.truePeakDbtp, test::ebuTruePeakDbtp (p.left, p.right, 48000.0, warmUp), 0.1);
        for (float reduction : r.stats.multibandReductionDb)
            EXPECT_EQ (reduction, 0.0f);
        EXPECT_EQ (r.stats.clippedFraction, 0.0f);
        EXPECT_EQ (r.stats.limiterAverageReductionDb, 0.0f);
        EXPECT_EQ (r.stats.limiterMaxReductionDb, 0.0f);
    }
}

// The limiter passes audio under its ceiling untouched, so its render is the
// input sample for sample: the latency is removed and the tail flushed.
TEST (OfflineRender, ALimiterUnderItsCeilingReturnsTheInputExactly)
{
    // Rates up to 192 kHz, since a module's latency in samples can depend on the rate.
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto p = test::movingProgramme (fs, 1.0, -20.0);
        // 12345 samples is not a multiple of the 512-sample block, so a partial last block and the
        // tail flush are exercised.
        p.left.resize (12345);
        p.right.resize (12345);
        // A gain of 0 dB adds nothing, so the programme stays under the ceiling and the limiter
        // should never reduce.
        const auto r = render (test::limiterOnly (0.0f), p, 5, 6);
        EXPECT_EQ (r.left, p.left) << fs;
        EXPECT_EQ (r.right, p.right) << fs;
        EXPECT_EQ (r.stats.limiterMaxReductionDb, 0.0f);
    }
}

// An oversampled module is aligned too: its output matches its input best
// at lag 0.
TEST (OfflineRender, OversampledModulesComeBackAligned)
{
    const auto p = test::movingProgramme (48000.0, 1.0, -12.0);
    qh::ChainSettings s;
    s.moduleOn[qh::clipperIndex] = true;
    s.clipper.ceilingDb = 0.0f;
    const auto r = render (s, p, 4, 5);
    ASSERT_EQ (r.left.size(), p.left.size());

    // Sums input times output at the given lag; skipping 1000 samples at each end keeps i + lag
    // inside both vectors for lags up to 3.
    auto correlation = [&] (int lag) {
        double sum = 0.0;
        for (int i = 1000; i < p.size() - 1000; ++i)
            sum += static_cast<double> (p.left[static_cast<size_t> (i)]) * r.left[static_cast<size_t> (i + lag)];
        return sum;
    };
    // Any delay left in the render would move the best match to a nonzero lag.
    for (int lag : { -3, -2, -1, 1, 2, 3 })
        EXPECT_GT (correlation (0), correlation (lag)) << lag;
}

TEST (OfflineRender, EqualsTheModulesRunOneAfterAnotherOnScratchCopies)
{
    auto p = test::movingProgramme (48000.0, 1.5, -6.0);
    // An odd length, so the last block is partial.
    p.left.resize (60001);
    p.right.resize (60001);
    const auto s = test::everyModuleWorking();

    // The whole chain, a run in the middle, the clipper alone and the limiter alone.
    for (auto [first, end] : { std::pair { 0, 7 }, std::pair { 1, 4 }, std::pair { 4, 5 }, std::pair { 5, 6 } })
    {
        auto l = p.left, r = p.right;
        plainRender (s, l, r, p.sampleRate, first, end);
        const auto rendered = render (s, p, first, end);
        EXPECT_EQ (rendered.left, l) << first << " " << end;
        EXPECT_EQ (rendered.right, r) << first << " " << end;
    }
}

// A render in a chain order runs the modules of its slots in that order; an
// order that is not valid runs the slots as module indices.
TEST (OfflineRender, InAChainOrderTheSlotsRunInThatOrder)
{
    auto p = test::movingProgramme (48000.0, 1.5, -6.0);
    p.left.resize (60001);
    p.right.resize (60001);
    const auto s = test::everyModuleWorking();
    const qh::ModuleOrder reordered { 4, 2, 1, 0, 3, 5, 6 };
    // Slot 2 appears twice, so this order is not valid; the last case expects slots 0 to 5 to run
    // modules 0 to 4 as plain indices.
    const qh::ModuleOrder repeated { 2, 2, 1, 0, 3, 5, 6 };

    struct Case
    {
        qh::ModuleOrder order;
        int firstSlot, endSlot;
        std::vector<int> modules; // run in this order
    };
    for (const auto& c : { Case { reordered, 0, 5, { 4, 2, 1, 0, 3 } }, Case { reordered, 1, 3, { 2, 1 } },
                           Case { reordered, 0, 7, { 4, 2, 1, 0, 3, 5, 6 } }, Case { repeated, 0, 5, { 0, 1, 2, 3, 4 } } })
    {
        auto l = p.left, r = p.right;
        for (const int m : c.modules)
            plainRender (s, l, r, p.sampleRate, m, m + 1);
        Rendered rendered;
        // The trailing arguments are default measures and an empty stop check; with them the
        // render reports success.
        ASSERT_TRUE (qh::renderChainInOrder (s, c.order, p.left.data(), p.right.data(), p.size(), p.sampleRate,
                                             rendered.left, rendered.right, rendered.stats, c.firstSlot, c.endSlot,
                                             qh::RenderMeasures {}, {}));
        EXPECT_EQ (rendered.left, l) << c.firstSlot << " " << c.endSlot;
        EXPECT_EQ (rendered.right, r) << c.firstSlot << " " << c.endSlot;
    }
}

// Renders use the natural-phase EQ whatever the phase setting: no latency,
// the same audio.
TEST (OfflineRender, TheEqRendersInNaturalPhase)
{
    const auto p = test::movingProgramme (48000.0, 1.0, -6.0);
    auto natural = test::everyModuleWorking();
    auto linear = natural;
    // Phase 1 selects the other phase mode, yet the render must give the same samples.
    linear.eq.phase = 1;
    const auto a = render (natural, p, 0, 1), b = render (linear, p, 0, 1);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    // Guards against an EQ that changes nothing, which would make the equality above trivial.
    EXPECT_NE (a.left, p.left);
}

TEST (OfflineRender, TwoRendersAreBitIdentical)
{
    const auto p = test::movingProgramme (48000.0, 3.0);
    const auto s = test::everyModuleWorking();
    const auto a = render (s, p, 0, 7);
    const auto b = render (s, p, 0, 7);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    EXPECT_TRUE (sameStats (a.stats, b.stats));
    // Nonzero figures show that the compared statistics were actually filled in, not left at their
    // defaults.
    EXPECT_GT (a.stats.multibandReductionDb[0], 0.0f);
    EXPECT_GT (a.stats.clippedFraction, 0.0f);
    EXPECT_GT (a.stats.limiterAverageReductionDb, 0.0f);
}

// The output may be rendered into the very vectors that hold the input.
TEST (OfflineRender, RendersInPlace)
{
    const auto p = test::movingProgramme (48000.0, 1.0, -3.0);
    const auto s = test::everyModuleWorking();
    const auto apart = render (s, p, 0, 7);
    auto l = p.left, r = p.right;
    RenderStats stats;
    // The input pointers alias the output vectors, so writing the output must not disturb input
    // still to be read.
    renderChainOffline (s, l.data(), r.data(), p.size(), p.sampleRate, l, r, stats, 0, 7);
    EXPECT_EQ (l, apart.left);
    EXPECT_EQ (r, apart.right);
    EXPECT_TRUE (sameStats (stats, apart.stats));
}

// Loudness, true peak and the limiter's figures count from the warm-up point
// on; the multiband and the clipper count over the whole render.
TEST (OfflineRender, TheWarmUpIsHeardButNotCountedByMetersAndLimiter)
{
    const double fs = 48000.0;
    const int warmUp = 24000;
    auto quiet = test::movingProgramme (fs, 4.0, -30.0);
    // 4800 samples is 100 ms of 80 Hz at amplitude 1.4, above full scale, so the limiter has to
    // reduce it.
    const auto burst = test::sine (80.0, fs, 4800, 1.4);
    auto withBurstAt = [&] (int position) {
        auto p = quiet;
        std::copy (burst.begin(), burst.end(), p.left.begin() + position);
        std::copy (burst.begin(), burst.end(), p.right.begin() + position);
        return p;
    };
    // A burst at 0 lies inside the 24000-sample warm-up; one at 96000, 2 s in, lies after it.
    const auto early = withBurstAt (0), later = withBurstAt (96000);

    auto s = test::limiterOnly (0.0f);
    s.limiter.releaseMs = 5.0f;
    s.limiter.adaptivePercent = 0.0f;
    s.moduleOn[qh::multibandIndex] = true;
    s.multiband.band[0].ratio = 4.0f;
    s.multiband.band[0].thresholdDb = -20.0f;
    s.moduleOn[qh::clipperIndex] = true;

    const auto limited = render (s, early, 5, 6);
    // The limiter did reduce the burst, but that reduction falls inside the warm-up and is not
    // counted.
    EXPECT_LT (limited.stats.limiterMaxReductionDb, 0.1f);
    EXPECT_LT (limited.stats.limiterAverageReductionDb, 0.01f);
    EXPECT_LT (limited.stats.truePeakDbtp, -20.0f);
    EXPECT_NEAR (limited.stats.integratedLufs, test::ebuIntegratedLufs (limited.left, limited.right, fs, warmUp - 14400), 0.01);
    // Measured over the whole output, burst included, the audio is over 1 LU louder, which shows
    // the burst was heard.
    EXPECT_GT (test::ebuIntegratedLufs (limited.left, limited.right, fs), limited.stats.integratedLufs + 1.0);
    // The multiband and the clipper count the early burst, since they count over the whole render.
    EXPECT_GT (render (s, early, 1, 2).stats.multibandReductionDb[0], 0.5f);
    EXPECT_GT (render (s, early, 4, 5).stats.clippedFraction, 0.0f);

    const auto counted = render (s, later, 5, 6);
    EXPECT_GT (counted.stats.limiterMaxReductionDb, 3.0f);
    EXPECT_GT (counted.stats.limiterAverageReductionDb, 0.0f);
    EXPECT_GT (counted.stats.truePeakDbtp, -1.2f);
}

TEST (OfflineRender, EmptyInputOrNoSampleRateRendersNothing)
{
    const auto s = test::everyModuleWorking();
    std::vector<float> l { 0.5f }, r { 0.5f };
    RenderStats stats;
    // Null pointers with a count of zero clear the outputs, even though they held a sample.
    renderChainOffline (s, nullptr, nullptr, 0, 48000.0, l, r, stats, 0, 7);
    EXPECT_TRUE (l.empty() && r.empty());
    EXPECT_TRUE (sameStats (stats, RenderStats {}));
    // These are the values of a default-built RenderStats.
    EXPECT_EQ (stats.integratedLufs, -100.0f);
    EXPECT_EQ (stats.truePeakDbtp, -240.0f);

    const auto p = test::movingProgramme (48000.0, 0.5);
    // A zero, negative or NaN rate copies the input through unchanged and resets the reused stats
    // to their defaults.
    for (double rate : { 0.0, -48000.0, std::nan ("") })
    {
        renderChainOffline (s, p.left.data(), p.right.data(), p.size(), rate, l, r, stats, 0, 7);
        EXPECT_EQ (l, p.left);
        EXPECT_TRUE (sameStats (stats, RenderStats {}));
    }
}

// Asked to stop, a render returns at its next block without asking again.
TEST (OfflineRender, AStopRequestEndsTheRenderAtTheNextBlock)
{
    const auto p = test::movingProgramme (48000.0, 2.0);
    int asked = 0;
    // Counts the calls and asks to stop on the third.
    const qh::StopCheck stop ([&asked] { return ++asked >= 3; });
    const auto r = render (test::everyModuleWorking(), p, 0, 7, stop);
    // Still three, so the check is not called again once it has answered yes.
    EXPECT_EQ (asked, 3);
    // A stopped render still returns full-length channels.
    EXPECT_EQ (r.left.size(), p.left.size());

    std::atomic<bool> flag { true };
    const auto flagged = render (test::everyModuleWorking(), p, 0, 7, qh::StopCheck (&flag));
    // With the flag already set, the stopped render leaves its statistics at their defaults.
    EXPECT_TRUE (sameStats (flagged.stats, RenderStats {}));
}

// Long buffers are sized a slice at a time, so a stop is not held up by the
// page faults of a whole capture.
TEST (OfflineRender, LongBuffersAreSizedSoAStopIsHeardMidway)
{
    std::vector<float> buffer { 1.0f, 2.0f };
    int asked = 0;
    // 4,000,000 floats are grown in slices with the check asked between them; the third ask stops
    // the resize, which returns false part way.
    EXPECT_FALSE (qh::resizeUnlessStopped (buffer, 4000000, qh::StopCheck ([&asked] { return ++asked > 2; })));
    EXPECT_EQ (asked, 3);
    EXPECT_LT (buffer.size(), 4000000u);
    EXPECT_TRUE (qh::resizeUnlessStopped (buffer, 4000000, {}));
    EXPECT_EQ (buffer.size(), 4000000u);
    // Existing contents are kept and new samples are zero.
    EXPECT_EQ (buffer[1], 2.0f);
    EXPECT_EQ (buffer.back(), 0.0f);
    // Shrinking returns true even with a check that always says stop.
    EXPECT_TRUE (qh::resizeUnlessStopped (buffer, 3, qh::StopCheck ([] { return true; })));
    EXPECT_EQ (buffer.size(), 3u);
}

// The worker's way: another thread raises the flag while the render runs.
TEST (OfflineRender, AFlagRaisedByAnotherThreadStopsTheRender)
{
    // 20 s is long enough that the render is still running when the flag goes up.
    const auto p = test::movingProgramme (48000.0, 20.0);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    const qh::StopCheck check ([&] {
        blocks.fetch_add (1);
        return stop.load();
    });
    Rendered r;
    std::thread worker ([&] { r = render (test::everyModuleWorking(), p, 0, 7, check); });
    // Waits until at least ten blocks have been polled, so the render is under way.
    while (blocks.load() < 10)
        std::this_thread::yield();
    stop = true;
    worker.join();
    EXPECT_TRUE (sameStats (r.stats, RenderStats {}));
    // Fewer polls than 7 modules times the 1875 full blocks of 960000 samples, so the render ended
    // early.
    EXPECT_LT (blocks.load(), 7 * (p.size() / 512));
}

} // namespace
