#include "listenwork/ListenRig.h"
#include "listen/GainSolver.h"
#include "listen/OfflineRender.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qh::test;

namespace
{
const qh::ModuleOrder clipperSaturationMultibandFirst { 4, 2, 1, 0, 3, 5, 6 };

StereoProgramme heardProgramme() { return movingProgramme (48000.0, 6.0, -6.0, 23); }

// The capture LISTEN takes of heardProgramme at 0 dB input gain.
qh::ListenCapture heardCapture()
{
    const auto p = heardProgramme();
    qh::ListenCapture c;
    c.left = p.left;
    c.right = p.right;
    c.sampleRate = p.sampleRate;
    return c;
}

// Listened once to heardProgramme as Techno / Dense, with the clipper, the
// saturation and the multiband on, whose order changes how loud the limiter
// can make the chain; idle.
void listenOnce (ListenRig& rig)
{
    auto& p = rig.p();
    p.listenWork.changeChoices ([] (qh::BuildInputs& c) {
        c.genre = 2;
        c.style = 3;
    });
    rig.listenTo (heardProgramme());
    ASSERT_TRUE (rig.tickUntilIdle());
    p.setParameterValue ("cl_on", 1.0f);
    p.setParameterValue ("sa_on", 1.0f);
    p.setParameterValue ("sa_drive", 12.0f);
    p.setParameterValue ("mb_on", 1.0f);
}

// One target move the watch acts on 600 ms later, then the re-solve lands.
void moveTarget (ListenRig& rig, float target)
{
    auto& p = rig.p();
    const int counter = p.report.changeCounter.load();
    p.setParameterValue ("tgt_lufs", target);
    rig.tick();
    rig.tick (700);
    ASSERT_EQ (rig.state(), qh::WorkState::building);
    ASSERT_TRUE (rig.tickUntilIdle());
    ASSERT_NE (p.report.changeCounter.load(), counter);
}

// The target moved and moved back before the watch acts: a re-solve at the
// target it started from.
void reSolveAtTheSameTarget (ListenRig& rig)
{
    const float target = rig.raw ("tgt_lufs");
    rig.p().setParameterValue ("tgt_lufs", target + 0.5f);
    rig.tick();
    moveTarget (rig, target);
}

std::vector<qh::ReportNote> loudNotes (const std::vector<qh::ReportNote>& notes)
{
    std::vector<qh::ReportNote> out;
    std::copy_if (notes.begin(), notes.end(), std::back_inserter (out), [] (const qh::ReportNote& n) { return n.loud; });
    return out;
}

juce::String loudNoteStarting (ListenRig& rig, const juce::String& start)
{
    for (const auto& n : loudNotes (rig.notes()))
        if (n.text.startsWith (start))
            return n.text;
    return {};
}

// What the chain plays on the heard audio: every module rendered alone on
// fresh instances, one after the other in the order given.
float playedLufs (qh::ChainSettings s, const qh::ModuleOrder& order)
{
    const auto audio = heardProgramme();
    s.moduleOn[qh::ditherIndex] = false;
    auto left = audio.left, right = audio.right;
    qh::RenderStats stats;
    for (const int module : order)
        qh::renderChainOffline (s, left.data(), right.data(), audio.size(), audio.sampleRate, left, right, stats,
                                module, module + 1);
    return stats.integratedLufs;
}

// The loudness the result note reports is what the chain plays, in the order
// it plays.
void expectTheResultNoteTellsWhatPlays (ListenRig& rig)
{
    const auto note = loudNoteStarting (rig, "Target ");
    ASSERT_TRUE (note.contains ("heard: ")) << note;
    const float reported = note.fromFirstOccurrenceOf ("heard: ", false, false).getFloatValue();
    EXPECT_NEAR (playedLufs (rig.p().captureSettings(), rig.p().getModuleOrder()), reported, 0.051f) << note;
}
} // namespace

// A fit solves in its basis' order; a re-solve at the target it was built
// for solves that same chain and finds the same gain.
TEST (GainReSolve, AFitInANonDefaultOrderKeepsTheBuildsGain)
{
    ListenRig rig;
    auto& p = rig.p();
    listenOnce (rig);
    p.engine.requestedOrder.store (qh::packModuleOrder (clipperSaturationMultibandFirst));
    p.setFitBasisFromCurrent();
    p.requestRebuild();
    ASSERT_TRUE (rig.tickUntilIdle());
    ASSERT_EQ (p.getModuleOrder(), clipperSaturationMultibandFirst);
    const float built = rig.raw ("li_gain");
    const auto builtNotes = loudNotes (rig.notes());

    reSolveAtTheSameTarget (rig);
    EXPECT_EQ (rig.raw ("li_gain"), built);
    const auto notes = loudNotes (rig.notes());
    ASSERT_EQ (notes.size(), builtNotes.size());
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ (notes[i].text, builtNotes[i].text);
    expectTheResultNoteTellsWhatPlays (rig);
}

// The user dragged a strip after the build: the re-solve solves the chain in
// the order it plays now.
TEST (GainReSolve, AfterADraggedStripTheChainAsItPlaysIsSolved)
{
    ListenRig rig;
    auto& p = rig.p();
    listenOnce (rig);
    p.engine.requestedOrder.store (qh::packModuleOrder (clipperSaturationMultibandFirst));

    reSolveAtTheSameTarget (rig);
    const auto analysis = p.listenWork.getAnalysis();
    ASSERT_TRUE (analysis.has_value());
    const auto capture = heardCapture();
    const auto direct = qh::solveLimiterGain (p.captureSettings(), clipperSaturationMultibandFirst, *analysis, &capture,
                                              p.makeBuildInputs());
    EXPECT_EQ (rig.raw ("li_gain"), direct.gainDb);
    expectTheResultNoteTellsWhatPlays (rig);
}

// A target moved while the limiter is off: its GAIN is solved for the new
// target, so switching it on plays the target; the headline and the notes
// name the new target and claim no limiting.
TEST (GainReSolve, WithTheLimiterOffTheNewTargetIsSolvedAndNamed)
{
    ListenRig rig;
    auto& p = rig.p();
    listenOnce (rig);
    p.setParameterValue ("li_on", 0.0f);

    moveTarget (rig, -12.0f);
    EXPECT_EQ (rig.raw ("li_on"), 0.0f);
    EXPECT_EQ (rig.headline(), "Techno / Dense / -12.0 LUFS");
    EXPECT_TRUE (loudNoteStarting (rig, "Target -12.0 LUFS, peaks at most -1.0 dBTP.").isNotEmpty());
    EXPECT_TRUE (loudNoteStarting (rig, "The limiter is off, so GAIN does nothing now.").isNotEmpty());
    for (const auto& n : loudNotes (rig.notes()))
    {
        EXPECT_FALSE (n.text.contains ("average reduction")) << n.text;
        EXPECT_FALSE (n.text.contains ("heavy limiting") || n.text.contains ("average limiting")) << n.text;
    }

    const auto analysis = p.listenWork.getAnalysis();
    ASSERT_TRUE (analysis.has_value());
    const auto capture = heardCapture();
    const auto direct = qh::solveLimiterGain (p.captureSettings(), p.getModuleOrder(), *analysis, &capture,
                                              p.makeBuildInputs());
    EXPECT_EQ (rig.raw ("li_gain"), direct.gainDb);

    p.setParameterValue ("li_on", 1.0f);
    EXPECT_NEAR (playedLufs (p.captureSettings(), p.getModuleOrder()), -12.0f, 0.1f);
}
