/*
 * Runs the multiband, stereo and dither modules through realtime checks: no allocation and zero
 * latency across odd block sizes and a mid-run settings change, identical output however the
 * stream is cut into blocks, and recovery from a non-finite input sample. moduleCases is shared by
 * all three tests and hands out factories, so each test builds and prepares its own instances
 * before any process call. noise gives reproducible stereo input from fixed seeds.
 */
#include "dsp/Dither.h"
#include "dsp/Multiband.h"
#include "dsp/Stereo.h"
#include "modules_a/ModuleHarness.h"
#include "support/AllocationCounter.h"
#include "support/ModuleHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <random>

using namespace qh;
using qh::test::Stereo;

namespace
{

// Each module with settings that keep every part of its path busy, and a
// second set of settings to switch to mid-run (glides, new coefficients).
struct ModuleCase
{
    const char* name;
    // Each call returns a new, unprepared module, which lets a test hold two independent instances
    // of the same case.
    std::function<std::unique_ptr<dsp::Module>()> make;
    // Changes settings in place between process calls, so the module has to pick them up on its
    // next block.
    std::function<void (dsp::Module&)> change;
};

std::vector<ModuleCase> moduleCases()
{
    std::vector<ModuleCase> cases;
    cases.push_back ({ "multiband",
                       [] {
                           auto m = std::make_unique<dsp::Multiband>();
                           for (auto& b : m->settings.band)
                           {
                               b.thresholdDb = -30.0f;
                               b.ratio = 4.0f;
                           }
                           return std::unique_ptr<dsp::Module> (std::move (m));
                       },
                       [] (dsp::Module& module) {
                           // The static_cast is valid only because each change function is paired
                           // with the make function of the same case.
                           auto& m = static_cast<dsp::Multiband&> (module);
                           // Moving both crossovers forces new coefficients while the test is
                           // counting allocations.
                           m.settings.crossoverLow = 400.0f;
                           m.settings.crossoverHigh = 3000.0f;
                           m.settings.band[1].attackMs = 1.0f;
                           m.settings.band[2].gainDb = 4.0f;
                       } });
    cases.push_back ({ "stereo",
                       [] {
                           auto m = std::make_unique<dsp::Stereo>();
                           m->settings.monoBelowHz = 150.0f;
                           m->settings.widthLow = 40.0f;
                           m->settings.widthHigh = 180.0f;
                           m->settings.balance = 30.0f;
                           return std::unique_ptr<dsp::Module> (std::move (m));
                       },
                       [] (dsp::Module& module) {
                           auto& m = static_cast<dsp::Stereo&> (module);
                           m.settings.monoBelowHz = 60.0f;
                           // 900 is above 0.6 x 1200 = 720, so the low crossover is held at the
                           // limit rather than followed.
                           m.settings.crossoverLow = 900.0f;
                           m.settings.crossoverHigh = 1200.0f;
                           m.settings.widthMid = 0.0f;
                           m.settings.balance = -100.0f;
                       } });
    cases.push_back ({ "dither",
                       [] { return std::unique_ptr<dsp::Module> (std::make_unique<dsp::Dither>()); },
                       [] (dsp::Module& module) {
                           auto& m = static_cast<dsp::Dither&> (module);
                           m.settings.bits = 1;
                           m.settings.shape = 0;
                       } });
    return cases;
}

Stereo noise (int length)
{
    // Different seeds give the two channels different noise, so the side signal is not zero.
    return { test::whiteNoise (length, 0.8, 11), test::whiteNoise (length, 0.8, 12) };
}

} // namespace

// process() never allocates, at either rate, for any block size up to the
// prepared one, while settings change; the latency stays 0 and the output
// finite.
TEST (ModulesRealtime, ProcessDoesNotAllocateAndLatencyStaysZero)
{
    for (const auto& c : moduleCases())
    {
        for (double fs : { 48000.0, 96000.0 })
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << fs);
            auto module = c.make();
            module->prepare (fs, 512);
            EXPECT_EQ (module->getLatencySamples(), 0);
            auto audio = noise (20000);
            // The largest size equals the prepared 512; sizes 1 and 17 cut blocks at odd places.
            const int sizes[] { 512, 1, 17, 300, 512, 64 };
            int position = 0;
            int64_t allocations = 0;
            // The loop stops while a full 512 block still fits, so no block runs past the 20000
            // samples. One cycle of sizes covers 1406 samples, so the change comes at position
            // 1342, before the 64-sample block.
            for (int round = 0; position + 512 <= 20000; ++round)
            {
                if (round == 5)
                    c.change (*module);
                const int n = sizes[round % 6];
                // The scope is opened after change(), so only allocations inside process are
                // counted.
                test::AllocationScope scope;
                module->process (audio.left.data() + position, audio.right.data() + position, n);
                allocations += scope.allocations();
                position += n;
            }
            EXPECT_EQ (allocations, 0);
            EXPECT_EQ (module->getLatencySamples(), 0);
            // Only processed samples are checked; the tail past position was never run.
            for (int i = 0; i < position; ++i)
            {
                ASSERT_TRUE (std::isfinite (audio.left[static_cast<size_t> (i)]));
                ASSERT_TRUE (std::isfinite (audio.right[static_cast<size_t> (i)]));
            }
        }
    }
}

// With settings held still, the output does not depend on how the host cuts
// the stream into blocks.
TEST (ModulesRealtime, OutputDoesNotDependOnBlockSize)
{
    for (const auto& c : moduleCases())
    {
        SCOPED_TRACE (c.name);
        auto a = c.make();
        auto b = c.make();
        a->prepare (48000.0, 512);
        b->prepare (48000.0, 512);
        auto even = noise (24000);
        auto uneven = even;
        test::runBlocks (*a, even, 512);
        // A fixed seed makes the random cuts reproducible; each block has 1 to 512 samples.
        std::mt19937 random (3);
        for (int start = 0; start < 24000;)
        {
            const int n = std::min (24000 - start, static_cast<int> (random() % 512) + 1);
            b->process (uneven.left.data() + start, uneven.right.data() + start, n);
            start += n;
        }
        // Vector equality demands exactly the same floats, with no tolerance.
        EXPECT_EQ (even.left, uneven.left);
        EXPECT_EQ (even.right, uneven.right);
    }
}

// One NaN or infinity spoils the filter states of a recursive module for good
// unless the module starts afresh: the output is finite again from the next
// block on, at its normal level.
TEST (ModulesRealtime, NonFiniteSampleCostsAtMostItsBlock)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const auto& c : moduleCases())
        for (float bad : { nan, inf, -inf })
            for (int position : { 5000, 5119 })
            {
                SCOPED_TRACE (testing::Message() << c.name << ", " << bad << " at " << position);
                const auto run = test::runWithBadSample ([&] {
                    auto m = c.make();
                    m->prepare (48000.0, 512);
                    return m;
                },
                                                         bad, position);
                ASSERT_GE (run.firstFiniteBlock, 0) << "never finite again";
                // Allows the bad sample's own block and at most the next one to be non-finite.
                EXPECT_LE (run.firstFiniteBlock, run.badBlock + 1);
                // The level after recovery must be within 0.1 dB of a run that never saw the bad
                // sample.
                EXPECT_NEAR (run.tailDb, run.cleanTailDb, 0.1);
            }
}
