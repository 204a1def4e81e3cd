#include "listenwork/ListenRig.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace qh::test;

namespace
{
// A rig that has listened once (6 s) with genre and style set, and is idle.
void listenOnce (ListenRig& rig, int genre = 0, int style = 0, uint32_t seed = 11)
{
    rig.p().listenWork.changeChoices ([=] (qh::BuildInputs& c) {
        c.genre = genre;
        c.style = style;
    });
    rig.listenTo (movingProgramme (rig.sampleRate, 6.0, -6.0, seed));
    ASSERT_TRUE (rig.tickUntilIdle());
}
} // namespace

// Unloading mid-build: the build gives up at its next stop check, so the
// destructor neither waits long nor has to kill the thread.
TEST (ListenMends, DestroyingTheProcessorMidBuildReturnsPromptly)
{
    LogCapture log;
    ListenRig rig (192000.0);
    rig.listenTo (movingProgramme (192000.0, 6.0, -6.0));
    rig.tick(); // hand-over: the analysis, then the build
    ASSERT_TRUE (rig.waitForWorker ([&] { return rig.state() == qh::WorkState::building; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (30));

    const auto start = std::chrono::steady_clock::now();
    rig.processor.reset();
    const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    std::cout << "destroyed mid-build at 192 kHz in " << ms << " ms\n";
    // Tens of milliseconds in a release build (bench_listen measures it); the
    // bound only tells a prompt stop from the 5 s wait and kill, with room for
    // sanitizer builds that run many times slower.
    EXPECT_LT (ms, 4000.0);
    EXPECT_FALSE (log.mentionsAKilledThread()) << log.messages.joinIntoString ("\n");
}

// A state or a snapshot loaded while a build runs is what stays.
TEST (ListenMends, WhatWasLoadedWinsOverABuildInFlight)
{
    ListenRig rig;
    auto& p = rig.p();
    listenOnce (rig);

    juce::MemoryBlock saved;
    p.setParameterValue ("li_gain", 7.5f);
    p.setParameterValue ("eq_on", 0.0f);
    p.getStateInformation (saved);

    p.listenWork.changeChoices ([] (qh::BuildInputs& c) { c.genre = 5; });
    p.requestRebuild();
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (rig.tickUntilIdle());
    EXPECT_EQ (rig.raw ("li_gain"), 7.5f);
    EXPECT_EQ (rig.raw ("eq_on"), 0.0f);
    EXPECT_FALSE (rig.headline().startsWith ("Electronica"));

    p.storeSnapshot (1);
    p.requestRebuild();
    p.recallSnapshot (1);
    ASSERT_TRUE (rig.tickUntilIdle());
    EXPECT_EQ (rig.raw ("li_gain"), 7.5f);
    EXPECT_EQ (p.activeSnapshot(), 1);

    // Work asked for after the load lands as usual.
    p.listenWork.changeChoices ([] (qh::BuildInputs& c) { c.genre = 5; });
    p.requestRebuild();
    ASSERT_TRUE (rig.tickUntilIdle());
    EXPECT_TRUE (rig.headline().startsWith ("Electronica"));
    EXPECT_EQ (p.activeSnapshot(), -1);
}

// A target moved while the first capture is analysed goes to the limiter-only
// setup, but the build still aimed at the old target: the gain is solved again
// once the build is applied, so the master reaches the target shown.
TEST (ListenMends, ATargetMovedDuringTheFirstAnalysisIsReached)
{
    ListenRig rig;
    auto& p = rig.p();
    rig.listenTo (movingProgramme (48000.0, 8.0, -6.0));
    rig.tick(); // hand-over
    ASSERT_EQ (rig.state(), qh::WorkState::analysing);
    p.setParameterValue ("tgt_lufs", -13.0f);
    rig.tick();
    rig.tick (700);
    ASSERT_TRUE (rig.tickUntilIdle());
    EXPECT_EQ (rig.headline(), "House / Clean / -13.0 LUFS");

    // The same master built for -13 from the start has the same gain.
    ListenRig direct;
    direct.p().listenWork.chooseLoudness (7, -13.0f);
    direct.p().setParameterValue ("tgt_lufs", -13.0f);
    direct.listenTo (movingProgramme (48000.0, 8.0, -6.0));
    ASSERT_TRUE (direct.tickUntilIdle());
    EXPECT_NEAR (rig.raw ("li_gain"), direct.raw ("li_gain"), 0.051f);
}

// A re-solve and a build asked for in one wake of the worker: the gain that
// lands belongs to the built chain, not to the chain before the build.
TEST (ListenMends, AReSolveBesideABuildIsNotStale)
{
    ListenRig rig;
    auto& p = rig.p();
    listenOnce (rig, 2, 3);

    // A chain far louder than any build: a gain solved on it would be low.
    p.setParameterValue ("sa_on", 1.0f);
    p.setParameterValue ("sa_drive", 18.0f);
    p.setParameterValue ("mb_on", 1.0f);
    for (const char* id : { "mb_lo_g", "mb_mi_g", "mb_hi_g" })
        p.setParameterValue (id, 12.0f);

    p.listenWork.changeChoices ([] (qh::BuildInputs& c) { c.genre = 0; });
    p.requestRebuild(); // the worker is busy with this one
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    p.setParameterValue ("tgt_lufs", -11.0f);
    rig.tick();
    rig.tick (700); // the re-solve is asked for while the worker builds
    p.listenWork.changeChoices ([] (qh::BuildInputs& c) { c.genre = 1; });
    p.requestRebuild(); // and the next build in the same wake as the re-solve
    ASSERT_TRUE (rig.tickUntilIdle());
    EXPECT_EQ (rig.headline(), "Deep House / Dense / -11.0 LUFS");

    ListenRig direct;
    direct.p().listenWork.chooseLoudness (2, -11.0f);
    direct.p().setParameterValue ("tgt_lufs", -11.0f);
    listenOnce (direct, 1, 3);
    EXPECT_NEAR (rig.raw ("li_gain"), direct.raw ("li_gain"), 0.051f);
}

// Building lasts until the last thing asked for is applied; meanwhile a new
// capture cannot be armed, and nothing else overwrites the state.
TEST (ListenMends, BuildingLastsUntilTheLastResultLands)
{
    ListenRig rig;
    auto& p = rig.p();
    listenOnce (rig);

    p.listenWork.changeChoices ([] (qh::BuildInputs& c) { c.genre = 4; });
    p.requestRebuild();
    ASSERT_TRUE (rig.waitForWorker ([&] { return true; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (20)); // the worker has taken it
    p.listenWork.changeChoices ([] (qh::BuildInputs& c) { c.genre = 7; });
    p.requestRebuild();
    EXPECT_FALSE (p.listenWork.armCapture (qh::ListenMode::listen));

    bool sawFirst = false;
    ASSERT_TRUE (rig.waitForWorker ([&] {
        rig.tick();
        if (rig.headline().startsWith ("Minimal"))
        {
            sawFirst = true;
            EXPECT_EQ (rig.state(), qh::WorkState::building); // the second build still runs
        }
        return rig.state() == qh::WorkState::idle;
    }));
    EXPECT_TRUE (sawFirst);
    EXPECT_TRUE (rig.headline().startsWith ("Ambient"));
    EXPECT_TRUE (p.listenWork.armCapture (qh::ListenMode::listen));

    // Preparation drops a capture in progress; finishing it then does nothing.
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (rig.state(), qh::WorkState::idle);
    p.finishListening();
    EXPECT_EQ (rig.state(), qh::WorkState::idle);
}

// The host may prepare again while the timer hands a finished capture over
// (run under the thread sanitizer): the capture is either taken whole or
// dropped, never copied while it is reallocated.
TEST (ListenMends, PreparationBesideTheHandOver)
{
    for (int round = 0; round < 4; ++round)
    {
        ListenRig rig;
        auto& p = rig.p();
        rig.listenTo (movingProgramme (48000.0, 6.0, -6.0));
        ASSERT_TRUE (p.engine.captureComplete.load());

        std::atomic<bool> go { false };
        std::thread host ([&] {
            while (! go.load())
                std::this_thread::yield();
            for (int i = 0; i < 3; ++i)
                p.prepareToPlay (i == 1 ? 96000.0 : 48000.0, 512);
        });
        go.store (true);
        for (int i = 0; i < 20; ++i)
            rig.tick();
        host.join();
        ASSERT_TRUE (rig.tickUntilIdle());
        EXPECT_EQ (p.engine.captureCapacity.load(), 20 * 48000);
    }
}
