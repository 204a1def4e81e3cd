/*
 * Checks how the processor rebuilds its master setup when choices, recipes or the loudness target
 * change. Without a held analysis, a rebuild applies the limiter-only setup at once on the calling
 * thread. With an analysis, ListenRig ticks the worker from building back to idle, and the
 * headline and notes show the new result. A target move reaches the build only through the timer,
 * which waits out a quiet spell before one re-solve. A running LISTEN capture drops or holds back
 * such work.
 */
#include "listen/MasterBuilder.h"
#include "listenwork/ListenRig.h"
#include "plugin/LoudnessTargets.h"

#include <gtest/gtest.h>

using namespace qh::test;

namespace
{
// Keeps the notes whose loud flag is clear, in order, so that the notes a re-solve leaves alone
// can be compared before and after.
std::vector<qh::ReportNote> quietNotes (const std::vector<qh::ReportNote>& notes)
{
    std::vector<qh::ReportNote> out;
    for (const auto& n : notes)
        if (! n.loud)
            out.push_back (n);
    return out;
}
} // namespace

TEST (Rebuild, WithoutAnAnalysisTheLimiterOnlySetupAtOnce)
{
    QuellhavenProcessor p;
    // Reads the parameter's stored atomic value in plain units, not in the host's 0..1 form.
    const auto raw = [&p] (const char* id) { return p.parameters.getRawParameterValue (id)->load(); };
    // The limiter starts off, and the ceiling and EQ switch are set first. The checks below then
    // show that the rebuild turns the limiter on but keeps the user's ceiling, EQ switch and
    // module order.
    p.setParameterValue ("li_on", 0.0f);
    p.setParameterValue ("li_ceil", -2.0f);
    p.setParameterValue ("eq_on", 1.0f);
    p.engine.requestedOrder.store (qh::packModuleOrder (qh::ModuleOrder { 1, 0, 2, 3, 4, 5, 6 }));
    p.engine.inputLoudness.shortTerm.store (-23.3f);
    // Built from the same inputs before the rebuild, so the applied limiter values and the
    // headline must match it.
    const auto expected = qh::buildNotListenedResult (p.makeBuildInputs());
    // Taken now, so the check below proves the report changed exactly once.
    const int counter = p.report.changeCounter.load();

    p.requestRebuild();
    // No analysis means no worker job: the setup lands during the call, and the state never leaves
    // idle.
    EXPECT_EQ (p.listenWork.workState.load(), qh::WorkState::idle);
    EXPECT_EQ (raw ("li_on"), 1.0f);
    // Within a float step: the host's 0..1 form of a value is not exact.
    const auto& limiter = expected.settings.limiter;
    EXPECT_NEAR (raw ("li_gain"), limiter.gainDb, 1.0e-5f);
    EXPECT_NEAR (raw ("li_rel"), limiter.releaseMs, 1.0e-4f);
    EXPECT_NEAR (raw ("li_look"), limiter.lookaheadMs, 1.0e-6f);
    EXPECT_NEAR (raw ("li_adapt"), limiter.adaptivePercent, 1.0e-4f);
    EXPECT_NEAR (raw ("li_link"), limiter.linkPercent, 1.0e-4f);
    EXPECT_EQ (raw ("li_ceil"), -2.0f);
    EXPECT_EQ (raw ("eq_on"), 1.0f);
    EXPECT_EQ (p.getModuleOrder(), (qh::ModuleOrder { 1, 0, 2, 3, 4, 5, 6 }));
    EXPECT_EQ (p.report.changeCounter.load(), counter + 1);
    const juce::ScopedLock sl (p.report.lock);
    EXPECT_EQ (p.report.headline, "Limiter only, not listened yet");
    EXPECT_EQ (p.report.headline, expected.headline);
}

TEST (Rebuild, AChangedChoiceBuildsAgainFromTheKeptAnalysis)
{
    ListenRig rig;
    auto& p = rig.p();
    rig.listenTo (movingProgramme (48000.0, 6.0, -6.0));
    ASSERT_TRUE (rig.tickUntilIdle());
    // The first build comes from the capture. The rebuilds below reuse its analysis without
    // listening again.
    EXPECT_EQ (rig.headline(), "House / Clean / -9.0 LUFS");

    p.listenWork.changeChoices ([] (qh::BuildInputs& c) {
        c.genre = 3;
        c.style = 2;
    });
    // Goes to the worker because an analysis is held, unlike the synchronous limiter-only case.
    p.requestRebuild();
    EXPECT_EQ (rig.state(), qh::WorkState::building);
    ASSERT_TRUE (rig.tickUntilIdle());
    EXPECT_EQ (rig.headline(), "Dub Techno / Punchy / -9.0 LUFS");
    // The first note still reports the 6.0 s heard in the original capture, which shows that the
    // kept analysis was used.
    EXPECT_TRUE (rig.notes()[0].text.startsWith ("Heard 6.0 s: "));

    // A recipe with an analysis rebuilds, and ends a fit request.
    p.setFitBasisFromCurrent();
    p.setRecipe (3, true);
    EXPECT_FALSE (p.snapshotStore.isFitPending());
    EXPECT_EQ (rig.state(), qh::WorkState::building);
    ASSERT_TRUE (rig.tickUntilIdle());
    EXPECT_EQ (p.listenWork.getChoices().recipes, 1u << 3);

    // While LISTEN captures, a rebuild is dropped.
    p.listenWork.armCapture (qh::ListenMode::listen);
    p.requestRebuild();
    EXPECT_EQ (rig.state(), qh::WorkState::listening);
}

TEST (Rebuild, RecipeSwitchesAndTheirNote)
{
    QuellhavenProcessor p;
    // Recipes are kept as a bit mask, where recipe k sets bit k.
    const auto recipes = [&p] { return p.listenWork.getChoices().recipes; };
    const auto notes = [&p] {
        const juce::ScopedLock sl (p.report.lock);
        return p.report.notes;
    };
    // The note present before any recipe is set. It is kept to prove that later recipe changes
    // leave it alone.
    const auto firstNote = notes()[0].text;
    p.setFitBasisFromCurrent();

    int counter = p.report.changeCounter.load();
    // With no analysis the recipe is only recorded, yet it still ends a pending fit and bumps the
    // counter once.
    p.setRecipe (5, true);
    EXPECT_EQ (recipes(), 1u << 5);
    EXPECT_FALSE (p.snapshotStore.isFitPending());
    EXPECT_EQ (p.report.changeCounter.load(), ++counter);
    p.setRecipe (6, true); // Loud and dense clears Keep dynamics
    EXPECT_EQ (recipes(), 1u << 6);
    p.setRecipe (5, true); // and the other way round
    EXPECT_EQ (recipes(), 1u << 5);
    p.setRecipe (0, true);
    EXPECT_EQ (recipes(), (1u << 5) | 1u);

    counter = p.report.changeCounter.load();
    // Indices 8 and -1 are ignored: the mask and the change counter both stay as they were.
    p.setRecipe (8, true);
    p.setRecipe (-1, true);
    EXPECT_EQ (recipes(), (1u << 5) | 1u);
    EXPECT_EQ (p.report.changeCounter.load(), counter);

    auto n = notes();
    ASSERT_EQ (n.size(), 2u);
    EXPECT_EQ (n[0].text, firstNote);
    EXPECT_EQ (n[1].text, "Recipes take effect when LISTEN builds the master.");

    p.setRecipe (5, false);
    p.setRecipe (0, false);
    EXPECT_EQ (recipes(), 0u);
    n = notes();
    ASSERT_EQ (n.size(), 1u); // the last recipe off removes the note and adds none
    EXPECT_EQ (n[0].text, firstNote);
}

TEST (LoudnessChoice, TheRowShownForTheTarget)
{
    QuellhavenProcessor p;
    struct Case
    {
        int choice;
        float target;
        bool referenceLearned;
        float referenceLufs;
        int shown;
    };
    const Case cases[] {
        { 3, -9.04f, false, -100.0f, 3 },  { 3, -9.06f, false, -100.0f, 7 }, { 0, -14.0f, false, -100.0f, 0 },
        { 5, -12.0f, false, -100.0f, 5 },  { 4, -9.0f, false, -100.0f, 7 },  { 6, -9.0f, true, -8.96f, 6 },
        { 6, -9.0f, false, -8.96f, 7 },    { 6, -8.9f, true, -8.96f, 7 },    { 6, -9.1f, true, -9.05f, 6 },
        { 7, -9.0f, false, -100.0f, 7 },   { 11, -9.0f, false, -100.0f, 7 }, { -1, -14.0f, false, -100.0f, 7 },
    };
    for (const auto& c : cases)
    {
        // Each case sets the stored choice, the target and the learned reference, then reads the
        // row shown. A choice keeps its row only when the target sits within about 0.05 LU of that
        // row's level; for row 6 the level is the learned reference, and a reference must be
        // learned. Otherwise row 7 is shown. So choice 3 keeps its row at -9.04 but not at -9.06,
        // and row 6 with reference -8.96 falls to 7 at -8.9.
        p.listenWork.loudnessChoice.store (c.choice);
        p.setParameterValue ("tgt_lufs", c.target);
        p.listenWork.changeChoices ([&c] (qh::BuildInputs& ch) {
            ch.referenceLearned = c.referenceLearned;
            ch.referenceLufs = c.referenceLufs;
        });
        EXPECT_EQ (p.getLoudnessTargetIndex(), c.shown) << c.choice << " " << c.target;
        // The vinyl input is set exactly when row 5 is the row shown.
        EXPECT_EQ (p.makeBuildInputs().vinyl, c.shown == 5);
    }
    EXPECT_STREQ (qh::loudnessTargets[1].longLabel, "Apple Music  -16 LUFS");
    EXPECT_EQ (qh::loudnessTargets[4].lufs, -7.0f);
}

TEST (TargetWatch, OneReSolve600MillisecondsAfterTheLastMove)
{
    ListenRig rig;
    auto& p = rig.p();
    p.listenWork.changeChoices ([] (qh::BuildInputs& c) {
        c.genre = 2;
        c.style = 2;
    });
    rig.listenTo (movingProgramme (48000.0, 6.0, -6.0));
    ASSERT_TRUE (rig.tickUntilIdle());
    const auto quietBefore = quietNotes (rig.notes());
    const float gainBefore = rig.raw ("li_gain");
    // Sets the rig's clock and runs the timer once, so the watch sees each move at a chosen time.
    const auto tickAt = [&] (uint32_t t) {
        rig.now = t;
        p.timerCallback();
    };

    const uint32_t t0 = rig.now + 1000;
    p.setParameterValue ("tgt_lufs", -8.995f); // 0.005 from the last seen: not a move
    tickAt (t0);
    EXPECT_EQ (p.listenWork.loudnessChoice.load(), 3);
    p.setParameterValue ("tgt_lufs", -8.5f);
    tickAt (t0 + 66);
    // A real move switches the choice to custom at once; only the re-solve waits.
    EXPECT_EQ (p.listenWork.loudnessChoice.load(), qh::customLoudnessChoice);
    p.setParameterValue ("tgt_lufs", -8.0f);
    tickAt (t0 + 466);
    tickAt (t0 + 1066); // 600 ms after the tick that saw the second move: not yet
    EXPECT_EQ (rig.state(), qh::WorkState::idle);
    // More than 600 ms have now passed since the tick at t0 + 466 saw -8.0, so the re-solve
    // starts.
    tickAt (t0 + 1067);
    EXPECT_EQ (rig.state(), qh::WorkState::building);
    ASSERT_TRUE (rig.tickUntilIdle());
    tickAt (rig.now + 5000);
    EXPECT_EQ (rig.state(), qh::WorkState::idle); // one re-solve only

    EXPECT_EQ (rig.headline(), "Techno / Punchy / -8.0 LUFS");
    EXPECT_NE (rig.raw ("li_gain"), gainBefore);
    const auto notes = rig.notes();
    const auto quietAfter = quietNotes (notes);
    // A re-solve redoes only the loud group. The quiet notes survive unchanged and keep their
    // places at the front.
    ASSERT_EQ (quietAfter.size(), quietBefore.size());
    for (size_t i = 0; i < quietBefore.size(); ++i)
    {
        EXPECT_EQ (quietAfter[i].text, quietBefore[i].text);
        EXPECT_EQ (notes[i].text, quietBefore[i].text); // in place: the loud group comes last
    }
    EXPECT_TRUE (notes.back().loud);
}

TEST (TargetWatch, DuringACapture)
{
    ListenRig rig;
    auto& p = rig.p();
    const auto tickAt = [&] (uint32_t t) {
        rig.now = t;
        p.timerCallback();
    };

    // Nothing analysed yet: the limiter-only setup, even while capturing.
    p.listenWork.armCapture (qh::ListenMode::listen);
    p.setParameterValue ("tgt_lufs", -12.0f);
    tickAt (rig.now + 66);
    // With no analysis held, even a running capture doesn't stop the limiter-only setup, and the
    // state stays listening.
    tickAt (rig.now + 601);
    EXPECT_EQ (rig.headline(), "Limiter only, not listened yet");
    EXPECT_EQ (rig.state(), qh::WorkState::listening);
    rig.playSeconds (6.0);
    p.finishListening();
    ASSERT_TRUE (rig.tickUntilIdle());
    // The capture finished after the move is built for the new -12 target.
    EXPECT_EQ (rig.headline(), "House / Clean / -12.0 LUFS");

    // With an analysis held, a move during a capture is not acted on.
    const float gain = rig.raw ("li_gain");
    p.listenWork.armCapture (qh::ListenMode::listen);
    p.setParameterValue ("tgt_lufs", -10.0f);
    tickAt (rig.now + 66);
    EXPECT_EQ (p.listenWork.loudnessChoice.load(), qh::customLoudnessChoice);
    tickAt (rig.now + 601);
    // During the capture the watch clears its pending move time instead of re-solving, so the
    // later tick at 2000 ms changes nothing.
    EXPECT_EQ (p.listenWork.targetChangedAtMs.load(), 0u);
    EXPECT_EQ (rig.state(), qh::WorkState::listening);
    tickAt (rig.now + 2000);
    EXPECT_EQ (rig.raw ("li_gain"), gain);
    EXPECT_EQ (rig.headline(), "House / Clean / -12.0 LUFS");
}
