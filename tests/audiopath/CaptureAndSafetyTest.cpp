/*
 * Checks the LISTEN capture and the audio callback's behaviour after preparation. arm puts the
 * processor into the capturing state by resetting the capture count and completion flag and
 * setting the listen work state to 1. The capture tests check that only audible chunks are stored,
 * that filling stops at 20 s of the prepared rate, and that a new prepareToPlay clears and resizes
 * the capture. The real-time tests count allocations across many block sizes and state changes,
 * and check that subnormal input comes out as exact zeros.
 */
#include "AudioPathFixture.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace qh::test;

namespace
{
void arm (QuellhavenProcessor& p)
{
    // Order matters little here, but all four must be reset or the capture would continue from an
    // earlier run.
    p.listenWork.listenMode = 0;
    p.engine.captureCount = 0;
    p.engine.captureComplete = false;
    p.listenWork.workState = 1;
}
} // namespace

// LISTEN holds exactly 20 s at the prepared rate, skipping silent chunks
// however long the pauses, and stops appending once full.
TEST (Capture, HoldsExactlyTwentySecondsOfAudibleChunks)
{
    for (double fs : { 44100.0, 48000.0 })
    {
        auto p = makePrepared (fs);
        p->setParameterValue ("li_on", 0.0f);
        const int capacity = static_cast<int> (fs * 20.0);
        EXPECT_EQ (p->engine.captureCapacity.load(), capacity);
        arm (*p);

        const int second = static_cast<int> (fs);
        const Stereo loud { whiteNoise (second, 0.2, 41), whiteNoise (second, 0.2, 42) };
        const Stereo silence = constant (second / 2, 0.0f, 0.0f);
        const Stereo whisper = constant (second / 4, 5e-5f, -5e-5f); // below the threshold
        // Each round adds 1 s of noise, 0.5 s of silence and 0.25 s below the threshold; only the
        // noise is captured, so after round s the count is s + 1 seconds.
        for (int s = 0; s < 22; ++s)
        {
            run (*p, loud);
            run (*p, silence);
            run (*p, whisper);
            // Rounds 0 to 18 reach 19 s; round 19 fills the 20 s capacity, and rounds 20 and 21
            // add nothing.
            if (s < 19)
            {
                EXPECT_EQ (p->engine.captureCount.load(), (s + 1) * second) << "silent chunks are skipped";
            }
        }
        EXPECT_EQ (p->engine.captureCount.load(), capacity);
        EXPECT_TRUE (p->engine.captureComplete.load());
        // Completion leaves workState at 1; the timer, not the callback, moves it on.
        EXPECT_EQ (p->listenWork.workState.load(), 1) << "the timer hands the capture over";
        // The capture is the input after the input gain (0 dB here).
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (p->engine.captureLeft[static_cast<size_t> (i)], loud.left[static_cast<size_t> (i)]);
    }
}

TEST (Capture, NewPreparationCancelsIt)
{
    auto p = makePrepared();
    arm (*p);
    run (*p, Stereo { whiteNoise (48000, 0.2, 43), whiteNoise (48000, 0.2, 44) });
    EXPECT_EQ (p->engine.captureCount.load(), 48000);
    // Re-preparing at a new rate drops the partial capture and sizes the buffer for 96000 × 20 =
    // 1,920,000 frames.
    p->prepareToPlay (96000.0, 512);
    EXPECT_EQ (p->listenWork.workState.load(), 0);
    EXPECT_EQ (p->engine.captureCount.load(), 0);
    EXPECT_FALSE (p->engine.captureComplete.load());
    EXPECT_EQ (p->engine.captureCapacity.load(), 96000 * 20);
    EXPECT_EQ (p->engine.captureLeft.size(), static_cast<size_t> (96000 * 20));
}

// After preparation the callback neither allocates nor locks, with every
// module and every aid on, through switching, reordering, a phase change,
// COMPARE, LISTEN and bypass.
TEST (RealtimeSafety, WholeRunWithEveryModuleOnAllocatesNothing)
{
    auto p = makePrepared();
    for (const char* id : { "eq_on", "mb_on", "sa_on", "st_on", "cl_on", "li_on", "di_on", "eq_hp_on", "eq_lp_on" })
        p->setParameterValue (id, 1.0f);
    p->setParameterValue ("eq_b2_g", 4.0f);
    p->setParameterValue ("mb_mi_rat", 3.0f);
    p->setParameterValue ("in", 9.0f);
    p->engine.compareOn = true;
    p->engine.monitoring.monoOn = true;
    p->engine.monitoring.smallOn = true;
    p->engine.deltaOn = true;
    p->engine.monitoring.bandSolo = 2;
    p->engine.monitoring.streamPreview = 1;
    p->engine.snapshotMatchDb = -1.5f;
    arm (*p);

    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    juce::Random random (7);
    auto fill = [&] (int n) {
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);
    };
    // The limiter's detector tables are built at their first use.
    fill (512);
    // This first block builds the detector tables, so it is run before allocations are counted.
    p->processBlock (buffer, midi);

    // The EQ design for linear phase is made by the timer, off the audio thread.
    p->setParameterValue ("eq_phase", 1.0f);
    // The timer builds the linear-phase design off the audio thread, so the later blocks only
    // switch to it.
    p->timerCallback();

    int64_t allocations = 0;
    const int sizes[] { 1, 17, 64, 512, 1300, 4096 };
    for (int round = 0; round < 60; ++round)
    {
        // Block sizes cycle through six values, from 1 to 4096 frames.
        fill (sizes[round % 6]);
        if (round == 20)
            p->engine.requestedOrder.store (qh::packModuleOrder (qh::ModuleOrder { 4, 3, 2, 1, 0, 5, 6 }));
        if (round == 30)
            p->engine.monitoring.bandSolo = 5;
        if (round == 40)
            p->resetMeters();
        // The scope covers only the processing call and the checks after it; filling and the state
        // changes above happen before it starts.
        AllocationScope scope;
        // Rounds 12, 25, 38 and 51 run the bypassed path.
        if (round % 13 == 12)
            p->processBlockBypassed (buffer, midi);
        else
            p->processBlock (buffer, midi);
        allocations += scope.allocations();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
    EXPECT_EQ (allocations, 0);
    // Linear phase must have taken effect within those rounds, not merely been requested.
    EXPECT_TRUE (p->engine.linearPhaseActive.load());
}

TEST (RealtimeSafety, DenormalsAreFlushed)
{
    auto p = makePrepared();
    p->setParameterValue ("eq_on", 1.0f);
    // 1e-39 is below the smallest normal float, about 1.18e-38, so every input sample is subnormal
    // and the output must be exactly zero.
    const auto out = run (*p, constant (9600, 1e-39f, -1e-39f));
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_EQ (out.left[i], 0.0f) << i;
        ASSERT_EQ (out.right[i], 0.0f) << i;
    }
}
