#include "snapshots/SnapshotFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qh::test;

TEST (SnapshotLabel, TimeOfDayThenTheHeadline)
{
    const juce::Time at (2024, 2, 9, 14, 5, 31, 0, true);
    EXPECT_EQ (qh::snapshotLabel (at, "House / Warm / -9.0 LUFS"), "14:05  House / Warm / -9.0 LUFS");
    EXPECT_EQ (qh::snapshotLabel (juce::Time (2024, 0, 1, 7, 0, 0, 0, true), ""), "07:00  ");
    EXPECT_EQ (qh::snapshotSourceName (0), "snapshot A");
    EXPECT_EQ (qh::snapshotSourceName (3), "snapshot D");
}

TEST (Snapshots, StoreRecallClear)
{
    QuellhavenProcessor p;
    setReport (p, "House / Warm / -9.0 LUFS", { { -1, "Stored note", false } });
    p.setParameterValue ("li_gain", 4.0f);
    int counter = p.report.changeCounter.load();

    p.storeSnapshot (1);
    EXPECT_EQ (p.report.changeCounter.load(), ++counter);
    EXPECT_EQ (p.activeSnapshot(), 1);
    auto slot = p.getSnapshot (1);
    EXPECT_TRUE (slot.used);
    EXPECT_TRUE (slot.label.endsWith ("  House / Warm / -9.0 LUFS")) << slot.label;
    EXPECT_TRUE (slot.label.substring (0, 5).matchesWildcard ("??:??", false)) << slot.label;
    EXPECT_EQ (slot.snap["label"].toString(), slot.label);
    EXPECT_FALSE (slot.chainGainKnown);
    EXPECT_FALSE (p.snapshotStore.getFitSource().valid); // storing names no source

    // A handed-out slot is a copy: changing it leaves the store's alone.
    slot.snap.getChildWithName ("P").setProperty ("li_gain", -7.0, nullptr);
    EXPECT_EQ ((double) p.getSnapshot (1).snap.getChildWithName ("P")["li_gain"], 4.0);

    p.setParameterValue ("li_gain", -2.0f);
    setReport (p, "Changed", {});
    p.snapshotStore.setPresetName ("Loaded preset");
    p.storeSnapshot (0);
    EXPECT_EQ (p.activeSnapshot(), 0);
    EXPECT_EQ (p.getPresetName(), "Loaded preset"); // storing leaves the preset name

    p.recallSnapshot (1);
    EXPECT_EQ (raw (p, "li_gain"), 4.0f);
    EXPECT_EQ (headlineOf (p), "House / Warm / -9.0 LUFS");
    ASSERT_EQ (notesOf (p).size(), 1u);
    EXPECT_EQ (notesOf (p)[0].text, "Stored note");
    EXPECT_EQ (p.activeSnapshot(), 1);
    EXPECT_EQ (p.getPresetName(), "");
    EXPECT_EQ (p.getBasisName(), "snapshot B");

    counter = p.report.changeCounter.load();
    p.clearSnapshot (0);
    EXPECT_EQ (p.report.changeCounter.load(), ++counter);
    EXPECT_FALSE (p.getSnapshot (0).used);
    EXPECT_EQ (p.activeSnapshot(), 1); // clearing another slot keeps the active one
    p.clearSnapshot (1);
    EXPECT_EQ (p.activeSnapshot(), -1);

    // Empty slots and numbers outside 0-3 do nothing.
    p.setParameterValue ("li_gain", 1.0f);
    counter = p.report.changeCounter.load();
    for (int slotNumber : { -1, 4, 1, 2 })
    {
        p.recallSnapshot (slotNumber);
        p.clearSnapshot (slotNumber);
    }
    p.storeSnapshot (4);
    p.storeSnapshot (-1);
    EXPECT_EQ (p.report.changeCounter.load(), counter);
    EXPECT_EQ (raw (p, "li_gain"), 1.0f);
    EXPECT_FALSE (p.getSnapshot (4).used);
}

TEST (Snapshots, BasisNameFollowsTheParameters)
{
    QuellhavenProcessor p;
    EXPECT_EQ (p.getBasisName(), "the current settings");

    p.setParameterValue ("eq_b2_f", 1234.5f);
    p.storeSnapshot (1);
    p.setParameterValue ("eq_b2_f", 300.0f);
    p.recallSnapshot (1);
    EXPECT_EQ (p.getBasisName(), "snapshot B");

    const float stored = raw (p, "eq_b2_f");
    p.setParameterValue ("eq_b2_f", 2000.0f);
    EXPECT_EQ (p.getBasisName(), "the current settings");
    p.setParameterValue ("eq_b2_f", stored);
    EXPECT_EQ (p.getBasisName(), "snapshot B");

    // A built master replaces the source.
    p.snapshotStore.forgetAppliedMaster();
    EXPECT_EQ (p.getBasisName(), "the current settings");
    EXPECT_EQ (p.activeSnapshot(), -1);
}

TEST (Snapshots, FitBasisFromTheSourceOrFromWhatPlaysNow)
{
    QuellhavenProcessor p;
    p.setParameterValue ("mb_on", 1.0f);
    p.engine.requestedOrder.store (qh::packModuleOrder (qh::ModuleOrder { 2, 1, 0, 3, 4, 5, 6 }));
    auto snap = p.writeSnapTree();
    snap.setProperty ("amKnown", true, nullptr);
    snap.setProperty ("amMb0", 2.5, nullptr);
    snap.setProperty ("amClip", 1.5, nullptr);
    p.applySnapTree (snap, "snapshot C");

    qh::BuildInputs inputs;
    p.snapshotStore.fillFitInputs (inputs);
    EXPECT_FALSE (inputs.fit);

    p.setFitBasisFromCurrent();
    p.snapshotStore.fillFitInputs (inputs);
    EXPECT_TRUE (inputs.fit);
    EXPECT_EQ (inputs.basisName, "snapshot C");
    EXPECT_TRUE (inputs.basisAmounts.known);
    EXPECT_EQ (inputs.basisAmounts.multibandReduction[0], 2.5f);
    EXPECT_EQ (inputs.basisAmounts.clipperPeak, 1.5f);
    EXPECT_EQ (qh::ChainSettings::fingerprint (inputs.basis), qh::ChainSettings::fingerprint (p.captureSettings()));
    EXPECT_EQ (p.snapshotStore.getFitBasisOrder(), (qh::ModuleOrder { 2, 1, 0, 3, 4, 5, 6 }));
    EXPECT_EQ (inputs.basisOrder, (qh::ModuleOrder { 2, 1, 0, 3, 4, 5, 6 }));

    // After an edit the basis is what plays now, with what it does now.
    p.engine.multibandModule.averageReductionDb[0].store (4.0f);
    p.setParameterValue ("li_gain", 3.0f);
    p.setFitBasisFromCurrent();
    p.snapshotStore.fillFitInputs (inputs);
    EXPECT_EQ (inputs.basisName, "the current settings");
    EXPECT_FALSE (inputs.basisAmounts.known);
    EXPECT_EQ (inputs.basisAmounts.multibandReduction[0], 4.0f);
    EXPECT_EQ (inputs.basis.limiter.gainDb, 3.0f);

    p.snapshotStore.cancelFit();
    p.snapshotStore.fillFitInputs (inputs);
    EXPECT_FALSE (inputs.fit);
}

TEST (Snapshots, CurrentAmountsOnlyFromModulesThatAreOn)
{
    QuellhavenProcessor p;
    for (int band = 0; band < 3; ++band)
        p.engine.multibandModule.averageReductionDb[band].store (1.0f + (float) band);
    p.engine.clipperModule.clipHistory.push (2.0f);
    p.engine.clipperModule.clipHistory.push (3.5f);

    auto amounts = p.currentAmounts();
    EXPECT_FALSE (amounts.known);
    for (float reduction : amounts.multibandReduction)
        EXPECT_EQ (reduction, 0.0f);
    EXPECT_EQ (amounts.clipperPeak, 0.0f);

    p.setParameterValue ("mb_on", 1.0f);
    p.setParameterValue ("cl_on", 1.0f);
    amounts = p.currentAmounts();
    EXPECT_EQ (amounts.multibandReduction[0], 1.0f);
    EXPECT_EQ (amounts.multibandReduction[2], 3.0f);
    EXPECT_EQ (amounts.clipperPeak, 3.5f);

    p.engine.clipperModule.clipHistory.fill (-1.0f); // the largest of 0 and the history
    EXPECT_EQ (p.currentAmounts().clipperPeak, 0.0f);
}

// The match gain learns from readings the test hands in, one tick at a time.
TEST (SnapshotLevelMatch, LearnsTheActiveSlotAndMatchesTheFirstUsed)
{
    QuellhavenProcessor p;
    auto& store = p.snapshotStore;
    const double fs = 48000.0;
    const auto tick = [&] (int64_t samples, float chainGain, float in = -20.0f, float out = -20.0f, bool compare = false) {
        return store.updateLevelMatch ({ samples, fs, compare, in, out, chainGain });
    };
    const auto wait = (int64_t) (3.5 * fs); // samples after activation before anything is learned

    p.storeSnapshot (0); // A, active
    EXPECT_EQ (tick (wait, 3.0f), 0.0f);        // exactly 3.5 s: not yet
    EXPECT_FALSE (p.getSnapshot (0).chainGainKnown);
    EXPECT_EQ (tick (wait + 10, 1.0f), 0.0f);   // learned, but A is the only slot
    EXPECT_EQ (p.getSnapshot (0).chainGainDb, 1.0f);

    p.storeSnapshot (2); // C, active; activation at processedSamples 0
    EXPECT_EQ (tick (wait + 20, 5.0f, -20.0f, -20.0f, true), 0.0f); // COMPARE on: nothing learned
    EXPECT_EQ (tick (wait + 30, 5.0f, -51.0f), 0.0f);               // quiet input: nothing learned
    EXPECT_EQ (tick (wait + 40, 5.0f, -20.0f, -50.0f), 0.0f);       // quiet output: nothing learned
    EXPECT_FALSE (p.getSnapshot (2).chainGainKnown);

    EXPECT_FLOAT_EQ (tick (wait + 50, 5.0f), 1.0f - 5.0f);
    EXPECT_FLOAT_EQ (tick (wait + 60, 7.0f), 1.0f - (5.0f + 0.05f * 2.0f));
    // No new samples: nothing learned, the match stays.
    EXPECT_FLOAT_EQ (tick (wait + 60, 20.0f), 1.0f - 5.1f);
    EXPECT_FLOAT_EQ (p.engine.snapshotMatchDb.load(), 0.0f); // the store only returns it; the timer stores it

    // Clamped to 18 dB.
    p.storeSnapshot (2);
    tick (wait + 70, 24.0f);
    EXPECT_FLOAT_EQ (tick (wait + 80, 24.0f), -18.0f);

    // The first used slot active: no match.
    p.recallSnapshot (0);
    EXPECT_EQ (tick (wait + 90, 0.0f), 0.0f);
    EXPECT_TRUE (p.getSnapshot (0).chainGainKnown); // recalling keeps what was learned

    p.clearSnapshot (0);
    p.recallSnapshot (2);
    EXPECT_EQ (tick (wait + 100, 24.0f), 0.0f); // one slot left
}

// The timer's step with real audio: A learns a chain gain of 0 dB, C with the
// input 6 dB up learns +6 dB, so C is heard 6 dB down.
TEST (SnapshotLevelMatch, ThroughTheTimerWithPlayingAudio)
{
    const double fs = 48000.0;
    QuellhavenProcessor p;
    p.setRateAndBufferSizeDetails (fs, 512);
    p.prepareToPlay (fs, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (7);
    const auto play = [&] (double seconds) {
        for (int n = 0; n < (int) (seconds * fs / 512); ++n)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.05f * (2.0f * random.nextFloat() - 1.0f));
            p.processBlock (buffer, midi);
        }
    };

    p.storeSnapshot (0);
    play (4.0);
    p.timerCallback();
    ASSERT_TRUE (p.getSnapshot (0).chainGainKnown);
    EXPECT_NEAR (p.getSnapshot (0).chainGainDb, 0.0f, 0.1f);

    p.setParameterValue ("in", 6.0f);
    p.storeSnapshot (2);
    play (4.0);
    p.timerCallback();
    ASSERT_TRUE (p.getSnapshot (2).chainGainKnown);
    EXPECT_NEAR (p.getSnapshot (2).chainGainDb, 6.0f, 0.1f);
    EXPECT_NEAR (p.engine.snapshotMatchDb.load(), -6.0f, 0.2f);

    // The level moves: the next tick learns a little of it, ticks without
    // new audio learn nothing more.
    p.setParameterValue ("in", 0.0f);
    play (0.5);
    p.timerCallback();
    const float learned = p.getSnapshot (2).chainGainDb;
    EXPECT_LT (learned, 6.0f - 0.01f);
    for (int i = 0; i < 5; ++i)
        p.timerCallback();
    EXPECT_EQ (p.getSnapshot (2).chainGainDb, learned);

    p.recallSnapshot (0);
    p.timerCallback();
    EXPECT_EQ (p.engine.snapshotMatchDb.load(), 0.0f);
}

// On Linux the processor timer may run on JUCE's own thread while the host
// saves and loads the state on its UI thread: the store's records must stand
// being read and written from both at once (run under the thread sanitizer).
TEST (Snapshots, TimerAndStateCallsAtOnce)
{
    QuellhavenProcessor p;
    p.storeSnapshot (0);

    std::atomic<bool> go { false };
    std::thread timer ([&] {
        while (! go.load())
            std::this_thread::yield();
        for (int i = 0; i < 300; ++i)
        {
            p.updateSnapshotLevelMatch();
            p.setFitBasisFromCurrent();
            qh::BuildInputs inputs;
            p.snapshotStore.fillFitInputs (inputs);
            (void) p.getBasisName();
        }
    });

    go.store (true);
    for (int i = 0; i < 300; ++i)
    {
        p.storeSnapshot (i % 4);
        p.recallSnapshot ((i + 1) % 4);
        auto contents = p.snapshotStore.getContents();
        contents.slots[3] = {};
        p.snapshotStore.restoreContents (contents);
        p.snapshotStore.setPresetName ("Preset " + juce::String (i));
        (void) p.getSnapshot (i % 4).label;
    }
    timer.join();

    const auto contents = p.snapshotStore.getContents();
    EXPECT_TRUE (contents.slots[0].used);
    EXPECT_EQ (contents.presetName, "Preset 299");
}
