/*
 * Tests LISTEN from end to end on a processor driven the way a host drives it. Tests arm a
 * capture, play audio through processBlock and tick the timer until the work is idle. They check
 * the applied settings, the gesture balance, the notes and the capture itself. The checked rules
 * are: a build keeps the parameters the user owns, captures shorter than 6 s are ignored, an
 * unmeasured capture leaves the analysis and master alone, and non-finite samples never reach the
 * capture.
 */
#include "listenwork/ListenRig.h"
#include "model/ParameterTable.h"
#include "support/GestureCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace qh::test;

namespace
{
// The exact failure note that an unmeasured capture must leave as the report's only note.
const char* const listenFailure = "Not enough signal to listen to. Play the main part of the track for at least 6 seconds.";

// Counts every parameter's gestures and changes, as a host would see them.
struct AllGestures
{
    // One counter per parameter, so begins, ends and changes can be totalled over the whole
    // plugin.
    explicit AllGestures (QuellhavenProcessor& p)
    {
        for (auto* parameter : p.getParameters())
            counters.push_back (std::make_unique<GestureCounter> (*parameter));
    }
    int begins() const { int n = 0; for (auto& c : counters) n += c->begins; return n; }
    int ends() const { int n = 0; for (auto& c : counters) n += c->ends; return n; }
    int changes() const { int n = 0; for (auto& c : counters) n += c->changes; return n; }
    std::vector<std::unique_ptr<GestureCounter>> counters;
};

// The capture as the audio thread leaves it when full: complete with what it holds.
void completeCaptureAt (ListenRig& rig, int frames)
{
    // The count is stored before the flag, so a reader that sees the flag set and then loads the
    // count gets frames.
    rig.p().engine.captureCount.store (frames);
    rig.p().engine.captureComplete.store (true);
}
} // namespace

TEST (Listen, FromArmingToAppliedSettings)
{
    ListenRig rig;
    auto& p = rig.p();
    // These values are owned by the user: input gain, target, EQ phase and dither settings. The
    // build must leave each of them as set here.
    p.setParameterValue ("in", 1.5f);
    p.listenWork.chooseLoudness (2, -11.0f);
    p.setParameterValue ("tgt_lufs", -11.0f);
    p.setParameterValue ("eq_phase", 1.0f);
    p.setParameterValue ("di_on", 1.0f);
    p.setParameterValue ("di_bits", 1.0f);
    p.setParameterValue ("di_shape", 0.0f);
    p.listenWork.changeChoices ([] (qh::BuildInputs& c) {
        c.genre = 2;
        c.style = 1;
    });
    // Makes snapshot 0 active, so the build can be seen to end it.
    p.storeSnapshot (0);
    const int counter = p.report.changeCounter.load();

    // Attached before arming, so every gesture the build sends is counted.
    const AllGestures gestures (p);
    ASSERT_TRUE (p.listenWork.armCapture (qh::ListenMode::listen));
    EXPECT_FALSE (p.listenWork.armCapture (qh::ListenMode::listen)); // only from idle
    rig.states = { rig.state() };
    // 20.5 s played, but the capture stops at 20 s, 960000 frames.
    rig.playSeconds (20.5); // a full capture completes by itself
    EXPECT_TRUE (p.engine.captureComplete.load());
    EXPECT_EQ (p.engine.captureCount.load(), 20 * 48000);
    EXPECT_EQ (rig.state(), qh::WorkState::listening); // until the timer hands it over

    ASSERT_TRUE (rig.tickUntilIdle());
    EXPECT_EQ (rig.states, (std::vector<int> { 1, 2, 3, 0 }));

    EXPECT_TRUE (p.listenWork.hasAnalysis.load());
    // The build sends many gestures, and each begin must be matched by an end.
    EXPECT_GT (gestures.begins(), 10);
    EXPECT_EQ (gestures.begins(), gestures.ends());
    EXPECT_EQ (rig.raw ("in"), 1.5f);
    EXPECT_EQ (rig.raw ("tgt_lufs"), -11.0f);
    EXPECT_EQ (rig.raw ("eq_phase"), 1.0f);
    EXPECT_EQ (rig.raw ("di_on"), 1.0f);
    EXPECT_EQ (rig.raw ("di_bits"), 1.0f);
    EXPECT_EQ (rig.raw ("di_shape"), 0.0f);
    // Genre 2 and style 1 chosen above give Techno / Warm, with the kept -11 LUFS target.
    EXPECT_EQ (rig.headline(), "Techno / Warm / -11.0 LUFS");
    const auto notes = rig.notes();
    ASSERT_FALSE (notes.empty());
    EXPECT_TRUE (notes[0].text.startsWith ("Heard 20.0 s: ")) << notes[0].text;
    EXPECT_GT (p.report.changeCounter.load(), counter);
    EXPECT_EQ (p.activeSnapshot(), -1);                 // a build ends the active snapshot,
    EXPECT_FALSE (p.snapshotStore.getFitSource().valid); // and the fit source
    EXPECT_EQ (p.getModuleOrder(), qh::defaultModuleOrder);
}

TEST (Listen, ApplyingAResultKeepsWhatABuildNeverChanges)
{
    // A processor used without the rig: a result is applied directly, with no capture or worker.
    QuellhavenProcessor p;
    p.setParameterValue ("in", -3.0f);
    p.setParameterValue ("tgt_lufs", -14.0f);
    p.setParameterValue ("eq_phase", 1.0f);
    p.setParameterValue ("di_bits", 1.0f);
    p.engine.requestedOrder.store (qh::packModuleOrder (qh::ModuleOrder { 4, 3, 2, 1, 0, 5, 6 }));
    p.setFitBasisFromCurrent();

    qh::BuildResult r;
    // The result carries different values for the user-owned parameters; the checks below expect
    // the earlier values to win.
    r.settings.inputGainDb = 6.0f;
    r.settings.targetLufs = -7.0f;
    r.settings.eq.phase = 0;
    r.settings.moduleOn[qh::ditherIndex] = true;
    r.settings.moduleOn[qh::eqIndex] = true;
    r.settings.dither.bits = 0;
    r.settings.limiter.gainDb = 4.0f;
    r.headline = "Built";
    r.notes = { { -1, "One", false }, { 5, "Two", true } };
    r.keepBasisOrder = true;
    p.applyBuildResult (r);

    const auto raw = [&p] (const char* id) { return p.parameters.getRawParameterValue (id)->load(); };
    EXPECT_EQ (raw ("in"), -3.0f);
    EXPECT_EQ (raw ("tgt_lufs"), -14.0f);
    EXPECT_EQ (raw ("eq_phase"), 1.0f);
    // Dither stays off although the result switches it on, while the EQ switch and the limiter
    // gain follow the result.
    EXPECT_EQ (raw ("di_on"), 0.0f);
    EXPECT_EQ (raw ("di_bits"), 1.0f);
    EXPECT_EQ (raw ("eq_on"), 1.0f);
    EXPECT_EQ (raw ("li_gain"), 4.0f);
    EXPECT_EQ (p.getModuleOrder(), (qh::ModuleOrder { 4, 3, 2, 1, 0, 5, 6 })); // the basis order, kept
    EXPECT_FALSE (p.snapshotStore.isFitPending());
    // Applying a result sets a meter reset time.
    EXPECT_NE (p.engine.meterResetAtMs.load(), 0u);
    {
        const juce::ScopedLock sl (p.report.lock);
        EXPECT_EQ (p.report.headline, "Built");
        ASSERT_EQ (p.report.notes.size(), 2u);
        EXPECT_TRUE (p.report.notes[1].loud);
    }

    // A basis order that is not a valid order gives the default order.
    p.engine.requestedOrder.store (qh::packModuleOrder (qh::ModuleOrder { 0, 1, 2, 3, 4, 6, 5 }));
    p.setFitBasisFromCurrent();
    p.applyBuildResult (r);
    EXPECT_EQ (p.getModuleOrder(), qh::defaultModuleOrder);

    // Without keepBasisOrder, the default order too.
    p.engine.requestedOrder.store (qh::packModuleOrder (qh::ModuleOrder { 4, 3, 2, 1, 0, 5, 6 }));
    p.setFitBasisFromCurrent();
    r.keepBasisOrder = false;
    p.applyBuildResult (r);
    EXPECT_EQ (p.getModuleOrder(), qh::defaultModuleOrder);
}

TEST (Listen, SixSecondsIsTheShortestCapture)
{
    ListenRig rig;
    auto& p = rig.p();
    const auto programme = movingProgramme (48000.0, 6.0, -6.0);
    const auto notesBefore = rig.notes();

    p.listenWork.armCapture (qh::ListenMode::listen);
    // 283200 frames is 5.9 s at 48 kHz.
    rig.play (programme, 0, 283200); // 5.9 s
    EXPECT_EQ (p.engine.captureCount.load(), 283200);
    p.finishListening();
    // Finishing early goes straight back to idle, with no analysis and the report's notes
    // unchanged.
    EXPECT_EQ (rig.state(), qh::WorkState::idle);
    rig.tick();
    EXPECT_FALSE (p.listenWork.hasAnalysis.load());
    EXPECT_EQ (rig.notes().size(), notesBefore.size());
    EXPECT_EQ (rig.notes()[0].text, notesBefore[0].text);

    // Exactly 288000 frames, the shortest accepted capture, completes the capture by itself.
    rig.listenTo (programme); // 6.0 s
    EXPECT_TRUE (p.engine.captureComplete.load());
    ASSERT_TRUE (rig.tickUntilIdle());
    EXPECT_TRUE (p.listenWork.hasAnalysis.load());
    EXPECT_TRUE (rig.notes()[0].text.startsWith ("Heard 6.0 s: ")) << rig.notes()[0].text;
}

TEST (Listen, AnUnmeasuredCaptureKeepsTheAnalysisAndTheMaster)
{
    ListenRig rig;
    auto& p = rig.p();
    rig.listenTo (movingProgramme (48000.0, 6.0, -6.0));
    ASSERT_TRUE (rig.tickUntilIdle());
    const auto kept = p.listenWork.getAnalysis();
    ASSERT_TRUE (kept.has_value());
    const auto settings = p.captureSettings();
    const auto headline = rig.headline();

    p.listenWork.armCapture (qh::ListenMode::listen);
    rig.playSeconds (2.5);
    // Only 2 s are marked captured, after a full analysis is already kept.
    completeCaptureAt (rig, 2 * 48000);
    ASSERT_TRUE (rig.tickUntilIdle());

    const auto notes = rig.notes();
    // The failure note replaces the build's notes, while the headline, the analysis and the
    // settings stay.
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].module, -1);
    EXPECT_FALSE (notes[0].loud);
    EXPECT_EQ (notes[0].text, listenFailure);
    EXPECT_EQ (rig.headline(), headline);
    const auto after = p.listenWork.getAnalysis();
    ASSERT_TRUE (after.has_value());
    // The whole kept analysis is compared byte for byte.
    EXPECT_EQ (std::memcmp (&*after, &*kept, sizeof (qh::TrackAnalysis)), 0);
    EXPECT_EQ (qh::ChainSettings::fingerprint (p.captureSettings()), qh::ChainSettings::fingerprint (settings));
}

// NaN or infinity never reaches the analysis: the input's own are silenced
// before the chain, and a chunk that the input gain takes past the float
// range is skipped like a silent one.
TEST (Listen, TheCaptureHoldsOnlyFiniteSamples)
{
    ListenRig rig;
    auto& p = rig.p();
    p.setParameterValue ("in", 6.0f);
    auto programme = movingProgramme (48000.0, 1.0, -12.0);
    programme.left[5000] = std::numeric_limits<float>::quiet_NaN();
    programme.right[7000] = -std::numeric_limits<float>::infinity();
    // 3.0e38 times about 1.995 (6 dB) exceeds the float maximum of about 3.4e38.
    programme.right[20000] = 3.0e38f; // chunk 39: infinite after 6 dB of gain

    p.listenWork.armCapture (qh::ListenMode::listen);
    rig.play (programme);
    // One 512-frame chunk is dropped; the chunks holding the NaN and the -infinity sample are
    // kept, because those samples are silenced instead.
    EXPECT_EQ (p.engine.captureCount.load(), 48000 - 512);
    for (int i = 0; i < p.engine.captureCount.load(); ++i)
        ASSERT_TRUE (std::isfinite (p.engine.captureLeft[(size_t) i]) && std::isfinite (p.engine.captureRight[(size_t) i])) << i;
}
