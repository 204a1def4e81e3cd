#include "model/ListenRecords.h"
#include "plugin/ModuleSwitch.h"
#include "plugin/OnePoleSmoother.h"
#include "plugin/SampleDelay.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>

TEST (SampleDelay, DelaysByWholeSamples)
{
    qh::SampleDelay line;
    EXPECT_EQ (line.process (0.25f), 0.25f); // unsized, no delay: untouched
    EXPECT_TRUE (line.buffer.empty());

    line.resize (8);
    line.setDelay (3);
    std::vector<float> out;
    for (int i = 1; i <= 10; ++i)
        out.push_back (line.process ((float) i));
    const std::vector<float> expected { 0, 0, 0, 1, 2, 3, 4, 5, 6, 7 };
    EXPECT_EQ (out, expected);

    line.setDelay (100); // clamped to size - 1
    EXPECT_EQ (line.delay, 7);
    line.resize (4); // resizing clamps the delay and restarts
    EXPECT_EQ (line.delay, 3);
    EXPECT_EQ (line.writePos, 0);
    for (auto s : line.buffer)
        EXPECT_EQ (s, 0.0f);

    line.setDelay (0);
    EXPECT_EQ (line.process (9.0f), 9.0f);
}

// Blocks of any length, in place or not, and across the ring's wrap, come out
// as the sample-by-sample line gives them, including a block too long for the
// room (which falls back to single samples) and a delay changed midway.
TEST (SampleDelay, BlocksMatchSingleSamples)
{
    struct Case
    {
        int size, delay;
        bool inPlace;
    };
    for (const auto& c : { Case { 1, 0, false }, Case { 9, 3, false }, Case { 9, 3, true }, Case { 70, 61, true },
                           Case { 600, 61, false }, Case { 1000, 999, true } })
    {
        SCOPED_TRACE (juce::String (c.size) + " / " + juce::String (c.delay) + (c.inPlace ? " in place" : ""));
        qh::SampleDelay blockLine, sampleLine;
        for (auto* line : { &blockLine, &sampleLine })
        {
            line->resize (c.size);
            line->setDelay (c.delay);
        }
        juce::Random random (7);
        std::vector<float> in, blockOut;
        for (int round = 0; round < 40; ++round)
        {
            const int n = 1 + random.nextInt (round % 5 == 4 ? 600 : 80);
            in.resize ((size_t) n);
            for (auto& x : in)
                x = random.nextFloat() - 0.5f;
            blockOut = in;
            blockLine.process (c.inPlace ? blockOut.data() : in.data(), blockOut.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (blockOut[(size_t) i], sampleLine.process (in[(size_t) i])) << "round " << round << ", sample " << i;
            if (round == 20)
                for (auto* line : { &blockLine, &sampleLine })
                    line->setDelay (c.delay / 2);
        }
    }
}

TEST (OnePoleSmoother, ReachesOneOverEAfterItsTimeConstant)
{
    qh::OnePoleSmoother s;
    s.setTime (48000.0, 0.02);
    s.snapTo (0.0);
    s.target = 1.0;
    for (int i = 0; i < 960; ++i) // 20 ms at 48 kHz
        s.step();
    EXPECT_NEAR (1.0 - s.current, std::exp (-1.0), 1e-9);
}

// Settled means every further step returns the same value, which may rest a
// few hundred ulps beside the target rather than on it (the step is then too
// small to move current); the audio path then applies one constant gain.
TEST (OnePoleSmoother, SettlesOnAValueItKeepsReturning)
{
    qh::OnePoleSmoother s;
    s.setTime (48000.0, 0.02);
    s.snapTo (1.0);
    EXPECT_TRUE (s.isSettled());
    s.target = 0.5;
    EXPECT_FALSE (s.isSettled());
    int steps = 0;
    while (! s.isSettled() && steps < 10000000)
    {
        s.step();
        ++steps;
    }
    ASSERT_TRUE (s.isSettled());
    EXPECT_NEAR (s.current, 0.5, 1e-12);
    const double rest = s.current;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (s.step(), rest);
}

TEST (ModuleSwitch, StartsInactiveAndDry)
{
    const qh::ModuleSwitch sw;
    EXPECT_FALSE (sw.active);
    EXPECT_EQ (sw.flushCountdown, 0);
    EXPECT_EQ (sw.fade, 0.0f);
    EXPECT_EQ (sw.dryLeft.delay, 0);
}

TEST (ListenRecords, Defaults)
{
    const qh::BuildInputs inputs;
    EXPECT_EQ (inputs.genre, 0);
    EXPECT_EQ (inputs.style, 0);
    EXPECT_EQ (inputs.targetLufs, -9.0f);
    EXPECT_EQ (inputs.ceilingDbtp, -1.0f);
    EXPECT_FALSE (inputs.vinyl);
    EXPECT_FALSE (inputs.useReference);
    EXPECT_FALSE (inputs.referenceLearned);
    EXPECT_EQ (inputs.referenceLufs, -100.0f);
    for (auto band : inputs.referenceCurveDb)
        EXPECT_EQ (band, 0.0f);
    EXPECT_EQ (inputs.inputShortTermLufs, -100.0f);
    EXPECT_EQ (inputs.currentGainDb, 0.0f);
    EXPECT_EQ (inputs.recipes, 0u);
    EXPECT_FALSE (inputs.fit);
    EXPECT_FALSE (inputs.basisAmounts.known);
    EXPECT_EQ (inputs.basisAmounts.clipperPeak, 0.0f);
    for (auto r : inputs.basisAmounts.multibandReduction)
        EXPECT_EQ (r, 0.0f);
    EXPECT_TRUE (inputs.basisName.isEmpty());
    for (auto on : inputs.basis.moduleOn)
        EXPECT_FALSE (on);

    const qh::BuildResult result;
    for (auto on : result.settings.moduleOn)
        EXPECT_FALSE (on);
    EXPECT_TRUE (result.notes.empty());
    EXPECT_TRUE (result.headline.isEmpty());
    EXPECT_FALSE (result.keepBasisOrder);

    const qh::ListenCapture capture;
    EXPECT_TRUE (capture.left.empty());
    EXPECT_TRUE (capture.right.empty());
    EXPECT_EQ (capture.sampleRate, 48000.0);
    EXPECT_EQ (capture.tempoBpm, 120.0f);

    const qh::ReportNote note;
    EXPECT_EQ (note.module, -1);
    EXPECT_FALSE (note.loud);
}

TEST (ListenRecords, CopiesCarryEveryField)
{
    qh::BuildResult a;
    a.settings.limiter.gainDb = 4.5f;
    a.notes.push_back ({ 2, "drive", true });
    a.headline = "H";
    a.keepBasisOrder = true;

    const auto copy = a;
    EXPECT_EQ (copy.settings.limiter.gainDb, 4.5f);
    ASSERT_EQ (copy.notes.size(), 1u);
    EXPECT_EQ (copy.notes[0].text, "drive");
    EXPECT_TRUE (copy.keepBasisOrder);

    // Moved into a result that held a report of its own: the source is left
    // with no notes and no headline, not with the destination's old ones.
    qh::BuildResult moved;
    moved.headline = "old";
    moved.notes.push_back ({ 0, "old note", false });
    moved.notes.push_back ({ 1, "another", false });
    moved.moveFrom (a);
    EXPECT_EQ (moved.headline, "H");
    ASSERT_EQ (moved.notes.size(), 1u);
    EXPECT_TRUE (moved.notes[0].loud);
    EXPECT_EQ (moved.settings.limiter.gainDb, 4.5f);
    EXPECT_TRUE (moved.keepBasisOrder);
    EXPECT_TRUE (a.headline.isEmpty()) << a.headline;
    EXPECT_TRUE (a.notes.empty());
    EXPECT_EQ (a.settings.limiter.gainDb, 4.5f); // copied, not taken
}
