// What the panel's controls do, driven by mouse events on the components a
// click at each point reaches (so the hit areas are tested with them).
#include "EditorFixture.h"

#include "model/ModuleOrder.h"
#include "ui/HelpTexts.h"
#include "ui/PanelCommands.h"
#include "ui/screen/DeliveryReport.h"

#include <cmath>

namespace
{
using qh::test::EditorTest;
using qh::test::GestureCounter;
using juce::Point;

// Points on the keys' faces, in panel units.
const Point<float> listenAt { 276, 653 }, learnRefAt { 276, 757 }, compareAt { 1076, 745 }, toTargetAt { 1193, 728 },
    overviewAt { 1044, 482 }, presetsAt { 1186, 482 }, storeAt { 1179, 41 }, monoAt { 1013, 526 }, sideAt { 1079, 526 },
    smallAt { 1145, 526 }, deltaAt { 1211, 526 };
// Snapshot keys sit in a row 30 panel units apart, starting at x 1047 on the line y 41, so slot 2
// is clicked at (1107, 41) and slot 0 is the one the help window calls SNAPSHOT A.
Point<float> snapshotAt (int slot) { return { 1047.0f + 30.0f * (float) slot, 41.0f }; }
// Chain strips are stacked 33 units apart from y 250, and the module keys in moduleKeyAt share
// those rows at x 999. Slot 3, for example, is at (1135, 349) for its strip and at (999, 349) for
// its key.
Point<float> stripAt (int slot) { return { 1135.0f, 250.0f + 33.0f * (float) slot }; }
Point<float> moduleKeyAt (int slot) { return { 999.0f, 250.0f + 33.0f * (float) slot }; }
// Band keys run along y 758, 58 units apart, so band 2 is at (504, 758).
Point<float> bandKeyAt (int band) { return { 388.0f + 58.0f * (float) band, 758.0f }; }

// A menu the panel asked to show, kept so that the test can answer it.
struct ShownMenu
{
    // The menu is held by value, built from the reference the panel passes, so items() can still
    // walk it after the panel's call has returned.
    juce::PopupMenu menu;
    juce::Component* target = nullptr;
    // The callback the panel handed over with the menu. Calling it with an item id acts as the
    // user's choice, and 0 is used as a dismissal throughout these tests.
    std::function<void (int)> answer;

    // Walks every item in order, headers included, and marks each disabled one with " (disabled)".
    // A whole menu can then be compared in one StringArray, for example { "Store the current
    // settings here", "Clear (disabled)" }.
    juce::StringArray items() const
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().text + (it.getItem().isEnabled ? "" : " (disabled)"));
        return texts;
    }
};

// A dialog's button by its text.
juce::Button* buttonOf (juce::Component& dialog, const juce::String& text)
{
    // Looks only at the dialog's direct children and returns nullptr when no button has that text.
    // Callers assert on the result before they dereference it.
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

// Replaces the panel's menu and dialog launchers so that nothing modal opens. The latest menu and
// the latest dialog answer are kept so that a test can play the user's part.
class PanelCommands : public EditorTest
{
protected:
    PanelCommands()
    {
        panel().launchMenu = [this] (const juce::PopupMenu& menu, juce::Component& target, std::function<void (int)> answer) {
            // Each new menu overwrites the last one, so a test can only ever answer the most
            // recent menu.
            shown = ShownMenu { menu, &target, std::move (answer) };
        };
        // Only the answer is kept. The AlertWindow itself stays reachable through
        // panel().saveDialog.
        panel().launchDialog = [this] (juce::AlertWindow&, std::function<void (int)> answer) { dialogAnswer = std::move (answer); };
    }

    // Empty until the panel asks for a menu, so has_value() tells whether a click showed one or
    // acted at once.
    std::optional<ShownMenu> shown;
    std::function<void (int)> dialogAnswer;
};

//==============================================================================
TEST_F (PanelCommands, ListenAndLearnRefArmTheirCaptures)
{
    // Capture state is made non-zero first, so that the click can be seen to clear both the count
    // and the completion flag.
    processor.engine.captureCount.store (5000);
    processor.engine.captureComplete.store (true);
    nowMs = 5000;
    // With no analysis and no fit basis, LISTEN arms its capture at once: workState becomes 1,
    // listenMode 0, and the press time is taken from the fixture's clock (5000).
    click (listenAt);
    EXPECT_EQ (processor.listenWork.workState.load(), 1);
    EXPECT_EQ (processor.listenWork.listenMode.load(), 0);
    EXPECT_EQ (processor.engine.captureCount.load(), 0);
    EXPECT_FALSE (processor.engine.captureComplete.load());
    EXPECT_FALSE (processor.snapshotStore.isFitPending());
    EXPECT_EQ (panel().listenPressTime, 5000u);
    EXPECT_FALSE (shown.has_value()); // nothing heard before: no menu

    // The other key does nothing while this capture runs.
    nowMs = 6000;
    // LEARN REF while LISTEN's capture runs changes neither the mode nor the press time, even
    // though the clock has moved to 6000.
    click (learnRefAt);
    EXPECT_EQ (processor.listenWork.workState.load(), 1);
    EXPECT_EQ (processor.listenWork.listenMode.load(), 0);
    EXPECT_EQ (panel().listenPressTime, 5000u);

    // Putting the worker back to idle by hand lets LEARN REF start its own capture, with
    // listenMode 1 and press time 6000.
    processor.listenWork.workState.store (0);
    click (learnRefAt);
    EXPECT_EQ (processor.listenWork.workState.load(), 1);
    EXPECT_EQ (processor.listenWork.listenMode.load(), 1);
    EXPECT_EQ (panel().listenPressTime, 6000u);

    nowMs = 7000;
    // The same rule in the other direction: LISTEN during a reference capture leaves mode 1 and
    // press time 6000 in place.
    click (listenAt);
    EXPECT_EQ (processor.listenWork.listenMode.load(), 1);
    EXPECT_EQ (panel().listenPressTime, 6000u);

    // While the worker analyses or builds, both keys wait.
    for (const auto state : { 2, 3 })
    {
        // For states 2 and 3 both keys leave the state and the press time as they found them.
        processor.listenWork.workState.store (state);
        click (listenAt);
        click (learnRefAt);
        EXPECT_EQ (processor.listenWork.workState.load(), state);
        EXPECT_EQ (panel().listenPressTime, 6000u);
    }
}

TEST_F (PanelCommands, ListenAfterAnAnalysisAsksWhetherToFitOrBuildFresh)
{
    // An analysis on hand makes LISTEN ask first. The menu is anchored on the key, and the work
    // state stays 0 until an answer arrives.
    processor.listenWork.hasAnalysis.store (true);
    nowMs = 1234;
    click (listenAt);
    ASSERT_TRUE (shown.has_value());
    EXPECT_EQ (shown->target, &panel().listenKey);
    // Entry 0 is the header. The build-fresh item names the current genre and style, which start
    // out as House and Clean.
    EXPECT_EQ (shown->items(), juce::StringArray ({ "LISTEN", "Fit the current settings to what it hears", "Build fresh for House / Clean" }));
    EXPECT_EQ (processor.listenWork.workState.load(), 0);

    // Dismissed: nothing happens.
    shown->answer (0);
    EXPECT_EQ (processor.listenWork.workState.load(), 0);
    EXPECT_EQ (panel().listenPressTime, 0u);

    // Fit: the current settings become the basis.
    shown->answer (1);
    EXPECT_EQ (processor.listenWork.workState.load(), 1);
    EXPECT_EQ (processor.listenWork.listenMode.load(), 0);
    EXPECT_TRUE (processor.snapshotStore.isFitPending());
    EXPECT_EQ (panel().listenPressTime, 1234u);

    // Build fresh: no fit.
    processor.listenWork.workState.store (0);
    nowMs = 2000;
    // Moving the clock to 2000 first shows that this answer records its own press time rather than
    // reusing 1234.
    shown->answer (2);
    EXPECT_EQ (processor.listenWork.workState.load(), 1);
    EXPECT_FALSE (processor.snapshotStore.isFitPending());
    EXPECT_EQ (panel().listenPressTime, 2000u);

    // An answer that arrives after the editor closed is dropped.
    processor.listenWork.workState.store (0);
    // The callback is copied before the editor is destroyed. Calling it afterwards must leave
    // workState at 0, so an answer arriving late starts nothing.
    auto late = shown->answer;
    editor.reset();
    late (2);
    EXPECT_EQ (processor.listenWork.workState.load(), 0);
}

TEST_F (PanelCommands, ListenWithOnlyAFitBasisAsksToo)
{
    // A recalled snapshot is the master applied last: it can be fitted.
    processor.storeSnapshot (1);
    // Storing and then recalling slot 1 leaves a valid fit source with no analysis. This alone is
    // enough for LISTEN to offer a fit, which is named after getBasisName().
    processor.recallSnapshot (1);
    ASSERT_TRUE (processor.snapshotStore.getFitSource().valid);
    ASSERT_FALSE (processor.listenWork.hasAnalysis.load());

    click (listenAt);
    ASSERT_TRUE (shown.has_value());
    EXPECT_EQ (shown->items()[1], "Fit " + processor.getBasisName() + " to what it hears");
    EXPECT_EQ (processor.listenWork.workState.load(), 0);
    shown->answer (1);
    EXPECT_EQ (processor.listenWork.workState.load(), 1);
    EXPECT_TRUE (processor.snapshotStore.isFitPending());
}

//==============================================================================
TEST_F (PanelCommands, SnapshotKeysStoreRecallAndClear)
{
    // setValueNotifyingHost takes a normalised 0..1 value, so each dB value is passed through
    // convertTo0to1 first.
    auto& gain = parameter ("li_gain");

    // An empty slot stores on a click.
    gain.setValueNotifyingHost (gain.convertTo0to1 (3.0f));
    click (snapshotAt (0));
    EXPECT_TRUE (processor.getSnapshot (0).used);
    EXPECT_EQ (helpTitle(), "SNAPSHOT A");
    EXPECT_EQ (helpValue(), "stored");

    // A used one recalls.
    gain.setValueNotifyingHost (gain.convertTo0to1 (-6.0f));
    click (snapshotAt (0));
    EXPECT_FLOAT_EQ (raw ("li_gain"), 3.0f);

    // STORE, then the used slot: overwritten, and STORE is disarmed.
    gain.setValueNotifyingHost (gain.convertTo0to1 (9.0f));
    // Once STORE is armed, a click on a used slot overwrites it instead of recalling it and also
    // disarms STORE. Setting the gain to 0 and recalling then brings back 9 dB.
    click (storeAt);
    EXPECT_TRUE (panel().storeArmed);
    click (snapshotAt (0));
    EXPECT_FALSE (panel().storeArmed);
    gain.setValueNotifyingHost (gain.convertTo0to1 (0.0f));
    click (snapshotAt (0));
    EXPECT_FLOAT_EQ (raw ("li_gain"), 9.0f);

    // Shift stores without STORE.
    gain.setValueNotifyingHost (gain.convertTo0to1 (1.5f));
    // A shift-click stores straight into a used slot without arming STORE. Recalling afterwards
    // gives 1.5 dB.
    click (snapshotAt (0), shiftClick);
    gain.setValueNotifyingHost (gain.convertTo0to1 (0.0f));
    click (snapshotAt (0));
    EXPECT_FLOAT_EQ (raw ("li_gain"), 1.5f);

    // STORE pressed twice is disarmed.
    click (storeAt);
    click (storeAt);
    EXPECT_FALSE (panel().storeArmed);
}

TEST_F (PanelCommands, SnapshotMenuOffersClearOnlyForAUsedSlot)
{
    // A right-click opens the slot's menu, aimed at that slot's key, and stores nothing by itself.
    // Clear is disabled while the slot is unused.
    click (snapshotAt (2), rightClick);
    ASSERT_TRUE (shown.has_value());
    EXPECT_EQ (shown->target, panel().snapshotKeys[2].get());
    EXPECT_EQ (shown->items(), juce::StringArray ({ "Store the current settings here", "Clear (disabled)" }));
    EXPECT_FALSE (processor.getSnapshot (2).used); // the press itself stores nothing

    panel().storeArmed = true;
    // STORE is armed on purpose before answering, to show that storing through the menu leaves it
    // armed.
    shown->answer (1);
    EXPECT_TRUE (processor.getSnapshot (2).used);
    EXPECT_TRUE (panel().storeArmed); // the menu leaves STORE alone

    click (snapshotAt (2), rightClick);
    EXPECT_EQ (shown->items(), juce::StringArray ({ "Store the current settings here", "Clear" }));
    // Answer 0 dismisses and keeps the slot; answer 2 clears it.
    shown->answer (0);
    EXPECT_TRUE (processor.getSnapshot (2).used);
    shown->answer (2);
    EXPECT_FALSE (processor.getSnapshot (2).used);
}

//==============================================================================
TEST (ToTargetGain, MovesTheGainByTheMissingLoudness)
{
    using qh::ui::toTargetGain;
    // toTargetGain(target, gain, reading) gives target + gain − reading, clamped to −12..+24 and
    // rounded to a tenth. For example −9 + 3 + 10 = 4, and −14 + 0 + 1 = −13 becomes −12.
    EXPECT_FLOAT_EQ (*toTargetGain (-9.0f, 3.0f, -10.0f), 4.0f);
    EXPECT_FLOAT_EQ (*toTargetGain (-9.0f, 0.0f, -40.0f), 24.0f); // 31 clamped
    EXPECT_FLOAT_EQ (*toTargetGain (-14.0f, 0.0f, -1.0f), -12.0f);
    // A correction of 1.04 rounds to 1.0, and 1.16 rounds to 1.2.
    EXPECT_FLOAT_EQ (*toTargetGain (-9.0f, 0.0f, -10.04f), 1.0f);
    EXPECT_FLOAT_EQ (*toTargetGain (-9.0f, 0.0f, -10.16f), 1.2f);
    EXPECT_FLOAT_EQ (*toTargetGain (-9.0f, 0.0f, -70.0f), 24.0f);
    // A reading of −70 is still used (61 clamps to 24), but −75, −infinity and NaN give no value
    // at all.
    EXPECT_FALSE (toTargetGain (-9.0f, 3.0f, -75.0f).has_value());
    EXPECT_FALSE (toTargetGain (-9.0f, 3.0f, -std::numeric_limits<float>::infinity()).has_value());
    EXPECT_FALSE (toTargetGain (-9.0f, 3.0f, std::nanf ("")).has_value());
}

TEST_F (PanelCommands, ToTargetSetsTheGainInOneGestureAndResetsTheMeters)
{
    // Nothing measured yet.
    GestureCounter gain (parameter ("li_gain"));
    click (toTargetAt);
    EXPECT_EQ (helpTitle(), "TO TARGET");
    EXPECT_EQ (helpValue(), "nothing measured");
    EXPECT_EQ (gain.total(), 0);

    // Some seconds of a steady tone give an integrated reading.
    processor.engine.outputLoudness.prepare (48000.0);
    std::vector<float> tone (48000 * 3);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.1f * std::sin (2.0f * juce::MathConstants<float>::pi * 997.0f * (float) i / 48000.0f);
    processor.engine.outputLoudness.process (tone.data(), tone.data(), (int) tone.size());
    const auto integrated = processor.engine.outputLoudness.integratedLoudness();
    ASSERT_GT (integrated, -70.0f);

    // The gain starts at 0, so the expected value is roundToTenth(−9 − reading), sent as exactly
    // one begin, one change and one end. The meter is then reset below −70.
    click (toTargetAt);
    EXPECT_FLOAT_EQ (raw ("li_gain"), qh::ui::roundToTenth (-9.0f - integrated));
    EXPECT_EQ (gain.begins, 1);
    EXPECT_EQ (gain.changes, 1);
    EXPECT_EQ (gain.ends, 1);
    EXPECT_LT (processor.engine.outputLoudness.integratedLoudness(), -70.0f); // reset

    // A very quiet track asks for more than the gain can give: +24 dB.
    for (auto& sample : tone)
        sample *= 0.02f;
    processor.engine.outputLoudness.prepare (48000.0); // as the audio thread's reset would leave it
    processor.engine.outputLoudness.process (tone.data(), tone.data(), (int) tone.size());
    ASSERT_LT (processor.engine.outputLoudness.integratedLoudness(), -9.0f - 24.0f);
    processor.setParameterValue ("li_gain", 0.0f);
    click (toTargetAt);
    EXPECT_FLOAT_EQ (raw ("li_gain"), 24.0f);
    EXPECT_EQ (gain.begins, 3);
    EXPECT_EQ (gain.ends, 3);

    // Shift resets only.
    processor.engine.outputLoudness.process (tone.data(), tone.data(), (int) tone.size());
    // Shift resets the meters but moves no gain, so the begin count stays at 3.
    click (toTargetAt, shiftClick);
    EXPECT_EQ (helpTitle(), "METERS");
    EXPECT_EQ (helpValue(), "reset");
    EXPECT_LT (processor.engine.outputLoudness.integratedLoudness(), -70.0f);
    EXPECT_EQ (gain.begins, 3);
}

TEST (ToTargetGain, IsBlockedOnlyAtTheLimitItWouldMovePast)
{
    using qh::ui::toTargetBlockedAt;
    // In each row, blockedAt is the limit the key would run into, or empty when it may act.
    struct Row
    {
        float gain, integrated;
        std::optional<float> blockedAt;
    };
    // Target -9 throughout.
    for (const auto& row : { Row { 24.0f, -10.6f, 24.0f }, Row { 23.96f, -10.6f, 24.0f }, Row { 23.9f, -10.6f, {} },
                             Row { 24.0f, -7.5f, {} }, Row { -12.0f, -7.5f, -12.0f }, Row { -11.96f, -7.5f, -12.0f },
                             Row { -12.0f, -12.5f, {} }, Row { 24.0f, -9.0f, {} }, Row { 24.0f, -75.0f, {} } })
        EXPECT_EQ (toTargetBlockedAt (-9.0f, row.gain, row.integrated), row.blockedAt) << row.gain << " " << row.integrated;
}

namespace
{
// Feeds the output meter seconds of a 997 Hz tone at an amplitude, as the
// audio thread would, after the reset the audio thread would have made.
void measureTone (qh::dsp::LoudnessMeter& meter, float amplitude)
{
    // Preparing first makes each reading come from this tone alone, as after the audio thread's
    // reset.
    meter.prepare (48000.0);
    std::vector<float> tone (48000 * 3);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = amplitude * std::sin (2.0f * juce::MathConstants<float>::pi * 997.0f * (float) i / 48000.0f);
    meter.process (tone.data(), tone.data(), (int) tone.size());
}
} // namespace

// With GAIN already at the limit the correction runs into, the key refuses in
// the help window and leaves the gain, the meters and the host alone.
TEST_F (PanelCommands, ToTargetAtTheGainLimitRefusesAndSendsNothing)
{
    GestureCounter gain (parameter ("li_gain"));
    struct Case
    {
        float gainDb, amplitude; // 0.1 reads about -23 LUFS, 0.9 about -4
        const char* text;        // nullptr: the key moves the gain
    };
    // Two cases sit at a limit the correction would pass and expect these exact refusal texts. The
    // other two are at a limit but need to move away from it.
    const Case cases[] {
        { 24.0f, 0.1f, "GAIN is at its +24.0 dB limit, so TO TARGET cannot raise it: choose a lower target, or see the "
                       "LIMITER page for what holds the level back." },
        { -12.0f, 0.9f, "GAIN is at its -12.0 dB limit, so TO TARGET cannot lower it: turn INPUT down, or the level "
                        "going into this plugin." },
        { 24.0f, 0.9f, nullptr },  // too loud: the key can lower it
        { -12.0f, 0.1f, nullptr }, // too quiet: the key can raise it
    };
    for (const auto& c : cases)
    {
        // The gain is set and the tone measured before the click. The help window is reset to its
        // default so the checks see only what the key wrote.
        processor.setParameterValue ("li_gain", c.gainDb);
        measureTone (processor.engine.outputLoudness, c.amplitude);
        const float integrated = processor.engine.outputLoudness.integratedLoudness();
        panel().showDefaultHelp();
        // Gesture counts are taken before the click, so a refusal can be shown to send nothing.
        const int begins = gain.begins, changes = gain.changes, ends = gain.ends;

        click (toTargetAt);
        if (c.text != nullptr)
        {
            EXPECT_EQ (helpTitle(), "TO TARGET") << c.gainDb;
            EXPECT_EQ (helpValue(), "at the limit") << c.gainDb;
            EXPECT_EQ (helpText(), juce::String (c.text)) << c.gainDb;
            EXPECT_EQ (gain.begins + gain.changes + gain.ends, begins + changes + ends) << c.gainDb;
            EXPECT_EQ (raw ("li_gain"), c.gainDb);
            EXPECT_EQ (processor.engine.outputLoudness.integratedLoudness(), integrated) << "the reading stays";
        }
        else
        {
            EXPECT_EQ (gain.begins, begins + 1) << c.gainDb;
            EXPECT_EQ (gain.changes, changes + 1) << c.gainDb;
            EXPECT_EQ (gain.ends, ends + 1) << c.gainDb;
            // For example, gain 24 with a reading near −4 gives −9 + 24 + 4 = 19. The same formula
            // clamped to −12..+24 covers both cases that move.
            EXPECT_FLOAT_EQ (raw ("li_gain"), qh::ui::roundToTenth (juce::jlimit (-12.0f, 24.0f, -9.0f + c.gainDb - integrated)));
            EXPECT_LT (processor.engine.outputLoudness.integratedLoudness(), -70.0f);
        }
    }
}

// At the limit with a reading that DELIVERY calls on the target (within its
// 1.0 LU), the key says so in DELIVERY's words rather than advise another
// target, and still sends nothing.
TEST_F (PanelCommands, ToTargetAtTheGainLimitOnTheTargetAgreesWithDelivery)
{
    GestureCounter gain (parameter ("li_gain"));
    // A full-scale tone gives the reading that the amplitude is later set against.
    measureTone (processor.engine.outputLoudness, 1.0f);
    const float fullScale = processor.engine.outputLoudness.integratedLoudness();
    const float target = -9.0f;

    for (const auto& [gainDb, offLu, limitText] : { std::tuple { 24.0f, -0.1f, "+24.0" }, std::tuple { 24.0f, -0.8f, "+24.0" },
                                                   std::tuple { -12.0f, 0.6f, "-12.0" } })
    {
        SCOPED_TRACE (offLu);
        processor.setParameterValue ("li_gain", gainDb);
        // The amplitude is 10^((target + off − fullScale)/20), so the reading lands near target +
        // off. For example off −0.1 reads about −9.1, still below the target.
        measureTone (processor.engine.outputLoudness, std::pow (10.0f, (target + offLu - fullScale) / 20.0f));
        const float integrated = processor.engine.outputLoudness.integratedLoudness();
        ASSERT_NEAR (integrated, target + offLu, 0.15f); // a tenth or so: the tone only has to land on its side
        const int gestures = gain.begins + gain.changes + gain.ends;

        qh::ui::DeliveryInputs in;
        in.integratedLufs = integrated;
        in.targetLufs = target;
        in.gainDb = gainDb;
        in.truePeakDb = -1.5f;
        // The report is built from the same reading, target and gain as the key sees. Entry 1 is
        // its loudness sentence, which must end in "target.".
        const auto report = qh::ui::deliveryReport (in);
        ASSERT_GE (report.size(), 2u);
        const auto& verdict = report[1].text; // the loudness sentence
        ASSERT_TRUE (verdict.endsWith ("target.")) << verdict;

        // The help text is DELIVERY's sentence followed by the limit remark, and no gesture is
        // sent. This holds both below the target at +24 and above it at −12.
        click (toTargetAt);
        EXPECT_EQ (helpTitle(), "TO TARGET");
        EXPECT_EQ (helpValue(), "on target");
        EXPECT_EQ (helpText(), verdict + " GAIN stays at its " + limitText + " dB limit.");
        EXPECT_FALSE (helpText().contains ("lower target"));
        EXPECT_EQ (gain.begins + gain.changes + gain.ends, gestures);
        EXPECT_EQ (raw ("li_gain"), gainDb);
    }
}

//==============================================================================
TEST_F (PanelCommands, MonitoringKeysToggleAndMonoAndSideExcludeEachOther)
{
    // Mono and side exclude each other: switching one on switches the other off. Switching mono
    // off again leaves both off.
    click (sideAt);
    EXPECT_TRUE (processor.engine.monitoring.sideOn.load());
    click (monoAt);
    EXPECT_TRUE (processor.engine.monitoring.monoOn.load());
    EXPECT_FALSE (processor.engine.monitoring.sideOn.load());
    click (monoAt);
    EXPECT_FALSE (processor.engine.monitoring.monoOn.load());
    EXPECT_FALSE (processor.engine.monitoring.sideOn.load());
    // Mono on, then side on, ends with side alone.
    click (monoAt);
    click (sideAt);
    EXPECT_FALSE (processor.engine.monitoring.monoOn.load());
    EXPECT_TRUE (processor.engine.monitoring.sideOn.load());

    // Each pair holds a key's point and the address of the atomic flag it toggles. These three
    // keys toggle independently.
    for (auto [at, flag] : { std::pair { smallAt, &processor.engine.monitoring.smallOn }, std::pair { deltaAt, &processor.engine.deltaOn },
                             std::pair { compareAt, &processor.engine.compareOn } })
    {
        click (at);
        EXPECT_TRUE (flag->load());
        click (at);
        EXPECT_FALSE (flag->load());
    }
}

TEST_F (PanelCommands, GenreStyleAndToneAreStoredClamped)
{
    // Menu result ids are one above the stored index, leaving 0 for a dismissed menu. So result 3
    // stores genre 2.
    panel().genreWindow.onMenuResult (3); // "Techno"
    EXPECT_EQ (processor.listenWork.getChoices().genre, 2);
    EXPECT_EQ (panel().getGenreChoice(), 2);

    // A change made elsewhere (a loaded project, the worker) shows from the
    // next tick, which copies the choices under the processor's lock.
    processor.listenWork.changeChoices ([] (qh::BuildInputs& c) { c.genre = 6; });
    // A change made through changeChoices is not seen by the panel until the next tick copies the
    // choices.
    EXPECT_EQ (panel().getGenreChoice(), 2);
    tick();
    EXPECT_EQ (panel().getGenreChoice(), 6);
    // Out-of-range choices are clamped when stored: 12 becomes 8 and −1 becomes 0.
    panel().setGenreChoice (12);
    EXPECT_EQ (processor.listenWork.getChoices().genre, 8);
    panel().setStyleChoice (-1);
    EXPECT_EQ (processor.listenWork.getChoices().style, 0);
    panel().styleWindow.onMenuResult (3);
    EXPECT_EQ (processor.listenWork.getChoices().style, 2);

    // The learned reference as tone needs a reference.
    panel().toneWindow.onMenuResult (2);
    EXPECT_FALSE (processor.listenWork.getChoices().useReference);
    EXPECT_EQ (helpValue(), "no reference yet");

    processor.listenWork.changeChoices ([] (qh::BuildInputs& c) { c.referenceLearned = true; });
    tick(); // the panel reads the choices once per tick
    // Once a reference is learned and copied in by the tick, result 2 sets useReference and shows
    // as tone choice 1. Result 1 turns it off again.
    panel().toneWindow.onMenuResult (2);
    EXPECT_TRUE (processor.listenWork.getChoices().useReference);
    EXPECT_EQ (panel().getToneChoice(), 1);
    panel().toneWindow.onMenuResult (1);
    EXPECT_FALSE (processor.listenWork.getChoices().useReference);
}

TEST_F (PanelCommands, LoudnessRowsSetTheTargetAndCeilingAndRebuild)
{
    auto& target = parameter ("tgt_lufs");
    GestureCounter targetGestures (target), ceilingGestures (parameter ("li_ceil"));
    // The ceiling starts at −3 so that the row's change to −1 can be seen. This call is also one
    // of the two ceiling begins counted below.
    processor.setParameterValue ("li_ceil", -3.0f);
    const auto builds = processor.report.changeCounter.load();

    // Row 5 is index 4. It sets both target and ceiling, records the target as last seen with no
    // change time, and rebuilds at once because nothing has been heard.
    panel().loudnessWindow.onMenuResult (5); // "Loud club  -7 LUFS"
    EXPECT_FLOAT_EQ (raw ("tgt_lufs"), -7.0f);
    EXPECT_FLOAT_EQ (raw ("li_ceil"), -1.0f);
    EXPECT_EQ (processor.getLoudnessTargetIndex(), 4);
    EXPECT_EQ (panel().getLoudnessChoice(), 4);
    EXPECT_FLOAT_EQ (processor.listenWork.lastSeenTargetLufs.load(), -7.0f);
    EXPECT_EQ (processor.listenWork.targetChangedAtMs.load(), 0u);
    EXPECT_EQ (targetGestures.begins, 1);
    EXPECT_EQ (targetGestures.ends, 1);
    EXPECT_EQ (ceilingGestures.begins, 2);
    EXPECT_GT (processor.report.changeCounter.load(), builds); // nothing heard: the limiter-only setup at once

    // The reference row needs a learned reference, and says so.
    panel().loudnessWindow.onMenuResult (7);
    EXPECT_EQ (helpTitle(), "LOUDNESS");
    EXPECT_EQ (helpValue(), "no reference yet");
    EXPECT_FLOAT_EQ (raw ("tgt_lufs"), -7.0f);

    // Rounded to a tenth and kept within the target's range; the ceiling stays.
    for (const auto& [learned, expected] : { std::pair { -3.27f, -5.0f }, std::pair { -12.34f, -12.3f }, std::pair { -30.0f, -24.0f } })
    {
        processor.listenWork.changeChoices ([learned = learned] (qh::BuildInputs& c) {
            c.referenceLearned = true;
            c.referenceLufs = learned;
        });
        tick();
        panel().loudnessWindow.onMenuResult (7);
        EXPECT_FLOAT_EQ (raw ("tgt_lufs"), expected) << learned;
        EXPECT_EQ (processor.listenWork.loudnessChoice.load(), 6);
        EXPECT_FLOAT_EQ (raw ("li_ceil"), -1.0f);
    }

    // Custom: the LIMITER page with its TARGET knob, nothing changed.
    const auto beforeCustom = processor.report.changeCounter.load();
    // Row 8, custom, opens page 5 with knob 4 bound to the target. It leaves the target at −24 and
    // causes no rebuild.
    panel().loudnessWindow.onMenuResult (8);
    EXPECT_EQ (panel().currentPage, 5);
    EXPECT_EQ (helpValue(), "custom");
    EXPECT_EQ (processor.listenWork.loudnessChoice.load(), 7);
    EXPECT_FLOAT_EQ (raw ("tgt_lufs"), -24.0f);
    EXPECT_EQ (processor.report.changeCounter.load(), beforeCustom);
    EXPECT_EQ (panel().assignableKnobs[4]->parameter, &target);

    // An index outside the list counts as custom, and changes nothing else.
    processor.listenWork.loudnessChoice.store (2);
    // Index 12 is past the list, so it is stored as custom (7). The four target begins come from
    // row 5 and the three reference rows.
    panel().onLoudnessChoice (12);
    EXPECT_EQ (processor.listenWork.loudnessChoice.load(), 7);
    EXPECT_FLOAT_EQ (raw ("tgt_lufs"), -24.0f);
    EXPECT_EQ (targetGestures.begins, 4);
}

TEST_F (PanelCommands, ChoicesAskForARebuildAndCancelAFit)
{
    // Each of the three choices, made while a fit is pending, cancels the fit and raises the
    // change counter.
    for (const auto& choose : std::vector<std::function<void()>> {
             [this] { panel().genreWindow.onMenuResult (4); },
             [this] { panel().styleWindow.onMenuResult (2); },
             [this] { panel().toneWindow.onMenuResult (1); } })
    {
        processor.setFitBasisFromCurrent();
        ASSERT_TRUE (processor.snapshotStore.isFitPending());
        const auto before = processor.report.changeCounter.load();
        choose();
        EXPECT_FALSE (processor.snapshotStore.isFitPending());
        EXPECT_GT (processor.report.changeCounter.load(), before); // the limiter-only master, nothing being heard
    }
}

TEST_F (PanelCommands, ASecondPressEndsTheCaptureOfItsOwnKey)
{
    click (listenAt);
    ASSERT_EQ (processor.listenWork.workState.load(), 1);

    // Too short to listen to: the capture is dropped.
    processor.engine.captureCount.store ((int) processor.engine.sampleRate.load());
    click (learnRefAt);
    EXPECT_EQ (processor.listenWork.workState.load(), 1);
    click (listenAt);
    EXPECT_EQ (processor.listenWork.workState.load(), 0);
    EXPECT_FALSE (processor.engine.captureComplete.load());

    // Long enough: handed on to the analysis.
    click (learnRefAt);
    ASSERT_EQ (processor.listenWork.listenMode.load(), 1);
    // Seven seconds is long enough. Only the key that started the capture (here LEARN REF)
    // completes it; LISTEN's press leaves it incomplete.
    processor.engine.captureCount.store ((int) (7.0 * processor.engine.sampleRate.load()));
    click (listenAt);
    EXPECT_FALSE (processor.engine.captureComplete.load());
    click (learnRefAt);
    EXPECT_TRUE (processor.engine.captureComplete.load());
}

TEST_F (PanelCommands, BandSoloAndStreamingPreviewAreStoredAsTheyAreChosen)
{
    // Result 4 stores band solo 3 and result 2 stores stream preview 1, following the same
    // off-by-one as the other menus.
    panel().bandSoloWindow.onMenuResult (4);
    EXPECT_EQ (processor.engine.monitoring.bandSolo.load(), 3);
    EXPECT_EQ (panel().bandSoloWindow.shownText(), "Solo: MID");
    panel().streamPreviewWindow.onMenuResult (2);
    EXPECT_EQ (processor.engine.monitoring.streamPreview.load(), 1);
    EXPECT_EQ (panel().streamPreviewWindow.shownText(), "Stream: -14 LUFS");
}

//==============================================================================
TEST_F (PanelCommands, PageKeysAndChainStripsChooseThePage)
{
    click (stripAt (2)); // SATURATION in the default order
    EXPECT_EQ (panel().currentPage, 2);
    EXPECT_EQ (panel().screen.getPage(), 2);
    // Clicking the strip of the page already shown goes back to the overview (−1). PRESETS toggles
    // page 99 the same way.
    click (stripAt (2)); // the page already shown: back to the overview
    EXPECT_EQ (panel().currentPage, -1);

    click (presetsAt);
    EXPECT_EQ (panel().currentPage, 99);
    click (presetsAt);
    EXPECT_EQ (panel().currentPage, -1);
    click (presetsAt);
    click (overviewAt);
    EXPECT_EQ (panel().currentPage, -1);

    // A reordered chain: the strip opens the module it shows.
    processor.engine.requestedOrder.store (qh::packModuleOrder (qh::ModuleOrder { 3, 0, 1, 2, 4, 5, 6 }));
    click (stripAt (0));
    EXPECT_EQ (panel().currentPage, 3);
}

TEST_F (PanelCommands, PagesBindTheAssignableControls)
{
    auto& p = panel();
    // On the EQ page the two windows, knob 5 and the scribbles are bound to the EQ's first band.
    // Knob 7 is left unbound but keeps its help id.
    click (stripAt (0)); // EQ
    EXPECT_EQ (p.windowA.parameter, &parameter ("eq_hp_on"));
    EXPECT_EQ (p.windowA.caption, "Hp");
    EXPECT_EQ (p.windowA.title, "HP");
    EXPECT_EQ (p.windowB.parameter, &parameter ("eq_phase"));
    EXPECT_EQ (p.windowB.caption, "Phase");
    EXPECT_TRUE (p.windowA.isVisible() && p.windowB.isVisible());
    EXPECT_EQ (p.assignableKnobs[5]->parameter, &parameter ("eq_hp_f"));
    EXPECT_EQ (p.assignableKnobs[7]->parameter, nullptr);
    EXPECT_EQ (p.assignableKnobs[7]->helpId, "a7");
    EXPECT_EQ (p.scribbles[0].title, "LOW");
    EXPECT_EQ (p.scribbles[5].value, "20.0 Hz");

    for (int band = 0; band < 7; ++band)
        EXPECT_TRUE (p.bandKeys[(size_t) band]->isVisible()) << band;
    EXPECT_EQ (p.bandKeys[5]->label, "HIGH");

    // A band key rebinds the band's controls and is remembered for the page.
    click (bandKeyAt (1));
    EXPECT_EQ (p.rememberedBand[0], 1);
    EXPECT_EQ (p.screen.getSelectedBand(), 1);
    EXPECT_EQ (p.assignableKnobs[5]->parameter, &parameter ("eq_ls_f"));
    EXPECT_EQ (p.windowA.parameter, &parameter ("eq_ls_ms"));
    EXPECT_EQ (p.windowA.caption, "Channel");

    // STEREO: no windows, no bands.
    click (stripAt (3));
    EXPECT_FALSE (p.windowA.isVisible() || p.windowB.isVisible());
    for (int band = 0; band < 7; ++band)
        EXPECT_FALSE (p.bandKeys[(size_t) band]->isVisible()) << band;
    EXPECT_EQ (p.assignableKnobs[0]->parameter, &parameter ("st_mono"));

    // MULTIBAND remembers its own band; back on the EQ, band 1 again.
    click (stripAt (1));
    EXPECT_EQ (p.screen.getSelectedBand(), 0);
    click (bandKeyAt (2));
    EXPECT_EQ (p.assignableKnobs[0]->parameter, &parameter ("mb_hi_thr"));
    EXPECT_FALSE (p.bandKeys[3]->isVisible());
    click (stripAt (0));
    EXPECT_EQ (p.screen.getSelectedBand(), 1);
    EXPECT_EQ (p.assignableKnobs[5]->parameter, &parameter ("eq_ls_f"));

    // On the overview the band keys do nothing.
    click (overviewAt);
    // On the overview selectBand changes nothing. Only the EQ (1) and MULTIBAND (2) entries have
    // been set.
    p.selectBand (4);
    EXPECT_EQ (p.rememberedBand, (std::array<int, 7> { 1, 2, 0, 0, 0, 0, 0 }));
}

TEST (PanelCommandArithmetic, ChainDropsLandOnTheFirstFiveSlots)
{
    using qh::ui::chainDropTarget;
    // chainDropTarget(slot, offset) rounds offset/33 half away from zero and clamps the result to
    // slots 0..4. For example 70/33 ≈ 2.1 gives 1 + 2 = 3, and 16.5/33 = 0.5 gives 2 + 1 = 3.
    EXPECT_EQ (chainDropTarget (1, 70.0f), 3);
    EXPECT_EQ (chainDropTarget (0, -10.0f), 0);
    EXPECT_EQ (chainDropTarget (2, 16.4f), 2);
    EXPECT_EQ (chainDropTarget (2, 16.5f), 3); // halves away from zero
    EXPECT_EQ (chainDropTarget (2, -16.5f), 1);
    EXPECT_EQ (chainDropTarget (3, 500.0f), 4);
    EXPECT_EQ (chainDropTarget (4, -500.0f), 0);

    using qh::ui::reorderedChain;
    // reorderedChain moves the module at one slot to another and shifts the rest. Moving from slot
    // 5 is refused, and so is an order that repeats a module.
    EXPECT_EQ (*reorderedChain ({ 0, 1, 2, 3, 4, 5, 6 }, 1, 3), (qh::ModuleOrder { 0, 2, 3, 1, 4, 5, 6 }));
    EXPECT_EQ (*reorderedChain ({ 0, 1, 2, 3, 4, 5, 6 }, 4, 0), (qh::ModuleOrder { 4, 0, 1, 2, 3, 5, 6 }));
    EXPECT_FALSE (reorderedChain ({ 0, 1, 2, 3, 4, 5, 6 }, 5, 2).has_value());
    EXPECT_FALSE (reorderedChain ({ 0, 0, 2, 3, 4, 5, 6 }, 0, 2).has_value()); // not an order to begin with

    // The first letter stays upper case and the rest become lower case. An empty label stays
    // empty.
    EXPECT_EQ (qh::ui::captionFromShortLabel ("PHASE"), "Phase");
    EXPECT_EQ (qh::ui::captionFromShortLabel ("HP"), "Hp");
    EXPECT_EQ (qh::ui::captionFromShortLabel (""), "");
}

TEST_F (PanelCommands, DraggingAChainStripReordersTheChainInOneWrite)
{
    auto& strips = panel().chainStrips;

    // While dragging, the drop line shows where the strip would land.
    auto* strip = componentAt (stripAt (1));
    ASSERT_EQ (strip, &strips[1]);
    qh::test::MouseDriver mouse (*strip);
    // Points are in the strip's own coordinates. A 70-unit drag is about two rows, so strip 1
    // would land below strip 3.
    mouse.press ({ 100, 14 });
    mouse.dragTo ({ 100, 14 + 70 });
    EXPECT_TRUE (strips[3].dropBelow);
    EXPECT_FALSE (strips[3].dropAbove || strips[1].dropBelow || strips[2].dropBelow);
    mouse.release ({ 100, 14 + 70 });
    for (const auto& s : strips)
        EXPECT_FALSE (s.dropAbove || s.dropBelow);
    EXPECT_EQ (processor.engine.requestedOrder.load(), qh::packModuleOrder (qh::ModuleOrder { 0, 2, 3, 1, 4, 5, 6 }));
    // Reading the packed value from its lowest nibble gives slots 0..6 = 0, 2, 3, 1, 4, 5, 6.
    EXPECT_EQ (processor.engine.requestedOrder.load(), 0x8000000006541320ull); // slot i in bits 4i to 4i+3, bit 63 set

    // Up from the top: unchanged. Far down: the last movable slot.
    drag (stripAt (0), { 0, -10 });
    EXPECT_EQ (processor.engine.requestedOrder.load(), qh::packModuleOrder (qh::ModuleOrder { 0, 2, 3, 1, 4, 5, 6 }));
    // A 300-unit drag is clamped to slot 4, so module 0 moves there and the others shift up.
    drag (stripAt (0), { 0, 300 });
    EXPECT_EQ (processor.engine.requestedOrder.load(), qh::packModuleOrder (qh::ModuleOrder { 2, 3, 1, 4, 0, 5, 6 }));

    // The limiter's strip does not move.
    drag (stripAt (5), { 0, -100 });
    EXPECT_EQ (processor.engine.requestedOrder.load(), qh::packModuleOrder (qh::ModuleOrder { 2, 3, 1, 4, 0, 5, 6 }));
}

TEST_F (PanelCommands, ModuleKeysSwitchTheModuleInTheirSlotInOneGesture)
{
    // Slot 0 holds module 2, whose switch is sa_on. Each click of its key sends one begin and one
    // end.
    processor.engine.requestedOrder.store (qh::packModuleOrder (qh::ModuleOrder { 2, 0, 1, 3, 4, 5, 6 }));
    GestureCounter saturation (parameter ("sa_on"));
    click (moduleKeyAt (0));
    EXPECT_FLOAT_EQ (raw ("sa_on"), 1.0f);
    EXPECT_EQ (saturation.begins, 1);
    EXPECT_EQ (saturation.ends, 1);

    click (moduleKeyAt (5));
    // The key in slot 5 switches li_on off.
    EXPECT_FLOAT_EQ (raw ("li_on"), 0.0f);
    click (moduleKeyAt (0));
    EXPECT_FLOAT_EQ (raw ("sa_on"), 0.0f);
    EXPECT_EQ (saturation.begins, 2);
}

//==============================================================================
TEST_F (PanelCommands, HoverShowsEachControlsHelpAndLeavingTheDefault)
{
    // A hover shows the control's title and its help text, with an empty value for keys.
    hover (listenAt);
    EXPECT_EQ (helpTitle(), "LISTEN");
    EXPECT_EQ (helpValue(), "");
    EXPECT_EQ (helpText(), qh::ui::helpTextFor ("listen"));

    hover (snapshotAt (3));
    EXPECT_EQ (helpTitle(), "SNAPSHOT");

    hover (moduleKeyAt (2));
    EXPECT_EQ (helpTitle(), "MODULE ON");
    EXPECT_EQ (helpText(), qh::ui::helpTextFor ("chainKey"));
    hover (stripAt (2));
    EXPECT_EQ (helpTitle(), "CHAIN");

    panel().showPage (0);
    hover (bandKeyAt (3));
    EXPECT_EQ (helpTitle(), "BAND");
    EXPECT_EQ (helpText(), "Choose which band the FREQ, Q and other knobs control. You can also click its node on the screen.");
    panel().showPage (-1);

    hover ({ 1122, 652 }); // the GAIN knob
    EXPECT_EQ (helpTitle(), "LIMITER GAIN");
    // Knobs show their parameter's value as text, here the default 0.0 dB.
    EXPECT_EQ (helpValue(), "0.0 dB");
    EXPECT_EQ (helpText(), qh::ui::helpTextFor ("li_gain"));

    hover ({ 392, 648 }); // an unassigned knob on the overview
    EXPECT_EQ (helpTitle(), "UNASSIGNED");
    EXPECT_EQ (helpText(), "Not used on this page.");

    hover ({ 80, 637 }); // GENRE
    EXPECT_EQ (helpTitle(), "GENRE");
    EXPECT_EQ (helpValue(), "House");

    hover ({ 1040, 140 });
    EXPECT_EQ (helpTitle(), "GAIN REDUCTION");
    EXPECT_EQ (helpValue(), "0.0 dB");
    hover ({ 1180, 140 });
    EXPECT_EQ (helpTitle(), "LOUDNESS");
    // With nothing measured the reading is −100 LUFS, and −100 − (−9) = −91 LU.
    EXPECT_EQ (helpValue(), "-91.0 LU"); // nothing measured: -100 LUFS against -9

    // Leaving any control brings back the default help.
    qh::test::MouseDriver (*componentAt ({ 1180, 140 })).exit();
    EXPECT_EQ (helpTitle(), "QUELLHAVEN");
    EXPECT_EQ (helpValue(), "mastering processor");
}

TEST_F (PanelCommands, TheScreenReachesThePanelThroughItsCallbacks)
{
    auto& screen = panel().screen;
    screen.onShowPage (0);
    EXPECT_EQ (panel().currentPage, 0);
    EXPECT_TRUE (panel().bandKeys[0]->isVisible());

    // On the EQ page band index 3 binds knob 5 to eq_b2_f.
    screen.onSelectBand (3); // band "2" of the EQ
    EXPECT_EQ (panel().rememberedBand[0], 3);
    EXPECT_EQ (screen.getSelectedBand(), 3);
    EXPECT_EQ (panel().assignableKnobs[5]->parameter, &parameter ("eq_b2_f"));

    screen.onHelp ("EQ CURVE", "Drag a node.");
    EXPECT_EQ (helpTitle(), "EQ CURVE");
    EXPECT_EQ (helpValue(), "");
    EXPECT_EQ (helpText(), "Drag a node.");
    screen.onLeave();
    EXPECT_EQ (helpTitle(), "QUELLHAVEN");

    if (qh::ui::mainDisplayUserArea() != std::nullopt) // dialogs need a display
    {
        // Only tried where a display exists, since this path builds a real AlertWindow.
        screen.onSaveAs();
        EXPECT_NE (panel().saveDialog, nullptr);
        EXPECT_TRUE (dialogAnswer != nullptr);
    }
}

TEST_F (PanelCommands, TheLampsTextsAndScribblesLetClicksThrough)
{
    // Lamps, LCDs, scribbles, the help window and the gaps between keys are not hit targets, so
    // JUCE hands these clicks to the panel itself.
    EXPECT_EQ (componentAt ({ 276, 617 }), &panel()); // the LISTEN lamp
    EXPECT_EQ (componentAt ({ 276, 709 }), &panel()); // the LISTEN LCD
    EXPECT_EQ (componentAt ({ 392, 700 }), &panel()); // a scribble
    EXPECT_EQ (componentAt ({ 600, 30 }), &panel());  // the help window
    // Between two keys the click reaches neither.
    EXPECT_EQ (componentAt ({ 1046, 526 }), &panel());
}

//==============================================================================
TEST_F (PanelCommands, SavePresetDialogProposesANameAndIgnoresBlanks)
{
    if (qh::ui::mainDisplayUserArea() == std::nullopt)
        GTEST_SKIP() << "dialogs need a display";

    // Genre 2 with style 2 proposes "Techno Punchy". The tick is needed first so the panel sees
    // the choices.
    processor.listenWork.changeChoices ([] (qh::BuildInputs& c) {
        c.genre = 2;
        c.style = 2;
    });
    tick();
    panel().showSavePresetDialog();
    ASSERT_NE (panel().saveDialog, nullptr);
    ASSERT_TRUE (dialogAnswer != nullptr);
    auto& dialog = *panel().saveDialog;
    EXPECT_EQ (dialog.getName(), "Save preset");
    EXPECT_EQ (dialog.getTextEditorContents ("name"), "Techno Punchy");
    EXPECT_EQ (dialog.getNumButtons(), 2);
    ASSERT_NE (buttonOf (dialog, "Save"), nullptr);
    EXPECT_TRUE (buttonOf (dialog, "Save")->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_NE (buttonOf (dialog, "Cancel"), nullptr);
    EXPECT_TRUE (buttonOf (dialog, "Cancel")->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));

    // A name of spaces only: answering Save closes the dialog, writes nothing and leaves the
    // default help.
    panel().saveDialog->getTextEditor ("name")->setText ("   ");
    dialogAnswer (1);
    EXPECT_EQ (panel().saveDialog, nullptr);
    EXPECT_EQ (helpTitle(), "QUELLHAVEN"); // nothing was reported
}

TEST_F (EditorTest, ClosingTheEditorClosesItsMenusAndDialog)
{
    if (qh::ui::mainDisplayUserArea() == std::nullopt)
        GTEST_SKIP() << "menus and dialogs need a display";

    // Both shown for real, each modal until answered.
    processor.listenWork.hasAnalysis.store (true);
    // EditorTest keeps JUCE's real launchers, so the LISTEN menu, the genre menu and the dialog
    // each become modal in turn.
    click (listenAt);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 1);
    click (panel().genreWindow.getBounds()); // a choice window's own menu
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 2);
    panel().showSavePresetDialog();
    // The SafePointer turns null once the dialog component is deleted, which shows that closing
    // the editor deleted it.
    juce::Component::SafePointer<juce::Component> dialog (panel().saveDialog.get());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 3);

    editor.reset();
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}
} // namespace

#include "presets/PresetFixture.h"
#include "support/RichState.h"

namespace
{
// Saving a preset from the dialog, into a temporary home.
class PresetSaving : public qh::test::TemporaryHome
{
protected:
    // The temporary home is set up before the editor exists. The processor member is declared
    // before the editor, so it is built first and destroyed last.
    void SetUp() override
    {
        TemporaryHome::SetUp();
        if (qh::ui::mainDisplayUserArea() == std::nullopt)
            GTEST_SKIP() << "dialogs need a display";

        editor = std::make_unique<QuellhavenEditor> (processor);
        panel().stopTimer();
        panel().launchDialog = [this] (juce::AlertWindow&, std::function<void (int)> answer) { answer_ = std::move (answer); };
    }

    // The editor goes before the home is torn down.
    void TearDown() override
    {
        editor.reset();
        TemporaryHome::TearDown();
    }

    // Answer 1 confirms the dialog with the name set in its text editor.
    void save (const juce::String& name)
    {
        panel().showSavePresetDialog();
        panel().saveDialog->getTextEditor ("name")->setText (name);
        answer_ (1);
    }

    qh::ui::Panel& panel() { return editor->getPanel(); }

    QuellhavenProcessor processor;
    std::unique_ptr<QuellhavenEditor> editor;
    std::function<void (int)> answer_;
};

TEST_F (PresetSaving, SavesUnderTheTrimmedNameAndSaysWhere)
{
    // Surrounding spaces are trimmed from the file name, and the help window names the folder.
    save ("  Night Drive  ");
    EXPECT_TRUE (presetFile ("Night Drive").existsAsFile());
    EXPECT_EQ (panel().helpWindow.title, "PRESET");
    EXPECT_EQ (panel().helpWindow.value, "saved");
    EXPECT_EQ (panel().helpWindow.text, "\"Night Drive\" is in " + folder().getFullPathName() + ".");

    // Cancel saves nothing.
    panel().showSavePresetDialog();
    panel().saveDialog->getTextEditor ("name")->setText ("Other");
    answer_ (0);
    EXPECT_FALSE (presetFile ("Other").exists());
}

TEST_F (PresetSaving, TheDialogShownForRealAnswersWithItsButtons)
{
    // A panel that shows its dialog modally, as in a host.
    editor.reset();
    editor = std::make_unique<QuellhavenEditor> (processor);
    panel().stopTimer();

    for (const auto& [button, name, saved] : { std::tuple { "Cancel", "Other", false }, std::tuple { "Save", "Night Drive", true } })
    {
        SCOPED_TRACE (button);
        panel().showSavePresetDialog();
        ASSERT_NE (panel().saveDialog, nullptr);
        EXPECT_TRUE (panel().saveDialog->isCurrentlyModal());
        panel().saveDialog->getTextEditor ("name")->setText (name);
        panel().saveDialog->triggerButtonClick (button);
        EXPECT_TRUE (qh::test::runMessagesUntil ([this] { return panel().saveDialog == nullptr; }, 5000));
        EXPECT_EQ (presetFile (name).existsAsFile(), saved);
        EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    }
    EXPECT_EQ (panel().helpWindow.value, "saved");
}

TEST_F (PresetSaving, SaysSoWhenTheNameIsTooLong)
{
    // 300 copies of a two-byte UTF-8 character make 600 bytes, too long for a file name. The
    // refusal comes before the folder is made.
    save (juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 300));
    EXPECT_EQ (panel().helpWindow.title, "PRESET");
    EXPECT_EQ (panel().helpWindow.value, "not saved");
    EXPECT_EQ (panel().helpWindow.text, "The name is too long for a file name: choose a shorter one.");
    EXPECT_FALSE (folder().exists());
}

TEST_F (PresetSaving, SaysSoWhenTheFolderCannotBeWritten)
{
    // A file placed where the presets folder would go makes the write fail.
    writeFile (home.getChildFile ("Documents/Orbitwell"), "a file where the folder should be");
    save ("Night Drive");
    EXPECT_EQ (panel().helpWindow.value, "not saved");
    EXPECT_EQ (panel().helpWindow.text, "Could not write to " + folder().getFullPathName() + ".");
}

// Deleting from the presets page says so when the preset stays, as a failed
// save does.
TEST_F (PresetSaving, SaysSoWhenAPresetCannotBeDeleted)
{
    save ("Night Drive");
    // XDG_DATA_HOME is pointed at a plain file so that no Trash can be made there, and the delete
    // must fail.
    const auto blocker = home.getChildFile ("blocked"); // where the Trash would be made
    writeFile (blocker, "not a folder");
    setenv ("XDG_DATA_HOME", blocker.getFullPathName().toRawUTF8(), 1);

    panel().screen.onPresetMenuResult ("Night Drive", 1);
    EXPECT_TRUE (presetFile ("Night Drive").existsAsFile());
    EXPECT_EQ (panel().helpWindow.title, "PRESET");
    EXPECT_EQ (panel().helpWindow.value, "not deleted");
    EXPECT_EQ (panel().helpWindow.text, "Could not move \"Night Drive\" to the Trash.");

    // With XDG_DATA_HOME restored, the same delete succeeds. The help is preset to PRESET with an
    // empty value to show that no failure is reported.
    setenv ("XDG_DATA_HOME", dataHome().getFullPathName().toRawUTF8(), 1);
    panel().helpWindow.setHelp ("PRESET", {}, {});
    panel().screen.onPresetMenuResult ("Night Drive", 1);
    EXPECT_FALSE (presetFile ("Night Drive").exists());
    EXPECT_EQ (panel().helpWindow.value, "");
}

// A listed preset that cannot be loaded says so when its row is clicked, as
// a refused save or delete does, and leaves the master and the snapshots as
// they were. An empty file is not listed at all.
TEST_F (PresetSaving, SaysSoWhenAListedPresetCannotBeLoaded)
{
    save ("Night Drive");
    const auto good = presetFile ("Night Drive").loadFileAsString();
    // The damaged file is the first half of a good preset. The empty file must not be listed.
    writeFile (presetFile ("Damaged"), good.substring (0, good.length() / 2));
    writeFile (presetFile ("Empty"), {});
    ASSERT_EQ (presetFile ("Empty").getSize(), 0);

    qh::test::makeRichState (processor);
    const auto before = qh::test::stateOf (processor);
    const auto presetBefore = processor.getPresetName();

    auto& screen = panel().screen;
    panel().showPage (qh::ui::ScreenPage::presets);
    // The last scan time is cleared before scanning, and the screen is painted once. Then the
    // preset rows and their areas are read.
    screen.lastPresetScan = 0;
    screen.scanPresetFolder();
    EXPECT_EQ (screen.presetNames, juce::StringArray ({ "Damaged", "Night Drive" }));
    (void) screen.createComponentSnapshot (screen.getLocalBounds());

    const qh::ui::Screen::PresetItem* row = nullptr;
    // Picks the row whose kind is 6 and whose name is Damaged.
    for (const auto& item : screen.presetItems)
        if (item.kind == 6 && screen.presetNames[item.index] == "Damaged")
            row = &item;
    ASSERT_NE (row, nullptr);
    qh::test::MouseDriver driver (screen);
    driver.press (row->area.getCentre());
    driver.release (row->area.getCentre());

    EXPECT_EQ (panel().helpWindow.title, "PRESET");
    EXPECT_EQ (panel().helpWindow.value, "not loaded");
    EXPECT_EQ (panel().helpWindow.text, "Could not load \"Damaged\": its file is damaged or is no preset. Nothing was changed.");
    // A failed load leaves the full state and the preset name exactly as they were.
    EXPECT_EQ (qh::test::stateOf (processor), before);
    EXPECT_EQ (processor.getPresetName(), presetBefore);
}
} // namespace
