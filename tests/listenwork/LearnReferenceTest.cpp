/*
 * Tests learning a reference from captured audio. Each test plays a programme in learnReference
 * mode and ticks until the work is idle. The choices, curve and notes are then compared with
 * analyseTrack run directly on the same audio. A capture too short to measure must keep the
 * earlier reference and put its failure note first. With a LISTEN analysis already kept, learning
 * triggers one rebuild whose notes include the reference note once.
 */
#include "listen/AnalyseTrack.h"
#include "listenwork/ListenRig.h"

#include <gtest/gtest.h>

using namespace qh::test;

namespace
{
// Runs the analysis directly on the programme, giving expected values that do not depend on the
// worker thread.
qh::TrackAnalysis analysisOf (const StereoProgramme& programme, bool forReference)
{
    qh::ListenCapture capture;
    capture.left = programme.left;
    capture.right = programme.right;
    capture.sampleRate = programme.sampleRate;
    return qh::analyseTrack (capture, forReference);
}

// The exact note expected, with seconds, LUFS and dBTP each printed to one decimal.
juce::String learnedNote (const qh::TrackAnalysis& a)
{
    return "Reference learned from " + juce::String (a.secondsHeard, 1) + " s: " + juce::String (a.integratedLufs, 1)
           + " LUFS, peaks " + juce::String (a.truePeakDbtp, 1)
           + " dBTP. TONE now follows its balance; choose REFERENCE under LOUDNESS to match its level too.";
}
} // namespace

TEST (LearnReference, TheBalanceAndLoudnessOfWhatPlayed)
{
    ListenRig rig;
    auto& p = rig.p();
    const auto firstNote = rig.notes()[0].text;
    const auto reference = movingProgramme (48000.0, 6.0, -4.0, 23);
    const int counter = p.report.changeCounter.load();

    rig.listenTo (reference, qh::ListenMode::learnReference);
    ASSERT_TRUE (rig.tickUntilIdle());
    EXPECT_EQ (rig.states, (std::vector<int> { 1, 2, 0 })); // nothing to build without an analysis
    EXPECT_FALSE (p.listenWork.hasAnalysis.load());
    // The note change must bump the report's change counter.
    EXPECT_GT (p.report.changeCounter.load(), counter);

    const auto expected = analysisOf (reference, true);
    ASSERT_TRUE (expected.measured);
    const auto c = p.listenWork.getChoices();
    EXPECT_TRUE (c.referenceLearned);
    EXPECT_TRUE (c.useReference);
    EXPECT_EQ (c.referenceLufs, expected.integratedLufs);

    // 0 dB at the mean of the seven bands from 500 Hz to 2 kHz.
    double mean = 0.0;
    for (int band = 14; band <= 20; ++band)
        mean += expected.bandLevelDb[band] / 7.0;
    // Each curve band is its level minus the mean of bands 14 to 20, so those seven bands average
    // 0 dB in the curve.
    for (int band = 0; band < qh::thirdOctaveBandCount; ++band)
        EXPECT_NEAR (c.referenceCurveDb[band], expected.bandLevelDb[band] - mean, 1.0e-4) << band;

    const auto notes = rig.notes();
    ASSERT_EQ (notes.size(), 2u);
    // The learned note comes first, unattached to any module (-1), and the note that headed the
    // report before follows it.
    EXPECT_EQ (notes[0].text, learnedNote (expected));
    EXPECT_EQ (notes[0].module, -1);
    EXPECT_EQ (notes[1].text, firstNote);
}

TEST (LearnReference, TooLittleSignalKeepsTheReferenceAndSaysSoFirst)
{
    ListenRig rig;
    auto& p = rig.p();
    rig.listenTo (movingProgramme (48000.0, 6.0, -4.0, 23), qh::ListenMode::learnReference);
    ASSERT_TRUE (rig.tickUntilIdle());
    const auto learned = p.listenWork.getChoices();

    p.listenWork.armCapture (qh::ListenMode::learnReference);
    rig.playSeconds (2.5, -20.0);
    // Marks 2 s (96000 frames) as captured and complete, under the 6 s minimum, so learning must
    // fail.
    p.engine.captureCount.store (2 * 48000);
    p.engine.captureComplete.store (true);
    ASSERT_TRUE (rig.tickUntilIdle());

    const auto notes = rig.notes();
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[0].text, "Not enough signal to learn a reference. Play at least 6 seconds.");
    // The earlier reference note stays, now second.
    EXPECT_TRUE (notes[1].text.startsWith ("Reference learned from 6.0 s: "));
    const auto kept = p.listenWork.getChoices();
    EXPECT_EQ (kept.referenceLufs, learned.referenceLufs);
    // Compared byte for byte: the kept curve must be exactly unchanged.
    EXPECT_EQ (std::memcmp (kept.referenceCurveDb, learned.referenceCurveDb, sizeof (kept.referenceCurveDb)), 0);
}

// With an analysis kept, learning a reference rebuilds the master, and the
// build's notes keep the reference's note first.
TEST (LearnReference, WithAnAnalysisKeptTheMasterIsRebuilt)
{
    ListenRig rig;
    auto& p = rig.p();
    rig.listenTo (movingProgramme (48000.0, 6.0, -6.0));
    ASSERT_TRUE (rig.tickUntilIdle());

    rig.listenTo (movingProgramme (48000.0, 6.0, -2.0, 31), qh::ListenMode::learnReference);
    ASSERT_TRUE (rig.tickUntilIdle());
    // Unlike a reference learned alone, this run passes through a third state before idle, because
    // an analysis is kept.
    EXPECT_EQ (rig.states, (std::vector<int> { 1, 2, 3, 0 }));

    const auto notes = rig.notes();
    ASSERT_GE (notes.size(), 3u);
    EXPECT_TRUE (notes[0].text.startsWith ("Reference learned from 6.0 s: ")) << notes[0].text;
    EXPECT_TRUE (notes[1].text.startsWith ("Heard 6.0 s: ")) << notes[1].text; // the kept LISTEN's analysis
    int referenceNotes = 0;
    for (const auto& note : notes)
        referenceNotes += note.text.startsWith ("Reference learned") ? 1 : 0;
    EXPECT_EQ (referenceNotes, 1);

    // Once: the next rebuild writes the builder's notes alone.
    p.requestRebuild();
    ASSERT_TRUE (rig.tickUntilIdle());
    EXPECT_TRUE (rig.notes()[0].text.startsWith ("Heard 6.0 s: "));
}
