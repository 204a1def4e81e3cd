// The panel's tick: what it shows for each state of the processor, and that
// it repaints a control only when what it shows changed.
#include "EditorFixture.h"

#include "model/ParameterText.h"
#include "support/RecordingPeer.h"
#include "ui/PanelTimer.h"

namespace
{
using qh::test::EditorTest;
using qh::ui::listenViewFor;
using qh::ui::ListenReadings;

const juce::Colour amber { 0xFFFFB24E }, light { 0xFFD6DDD5 };

// Each case gives a ListenReadings and the view it must produce. The first field is the work stage
// (0 idle, 1 capture, 2 analysing, 3 building), and the second is 1 while a reference is the
// subject.
TEST (ListenView, FollowsTheWorkState)
{
    const struct
    {
        const char* name;
        ListenReadings in;
        bool listenLit, refLit;
        float lamp;
        const char* text;
        juce::Colour colour;
    } cases[] = {
        { "idle, nothing heard", { 0, 0, true, false, false, 0.0, 0 }, false, false, 0.0f, "--", light },
        { "idle after a LISTEN", { 0, 0, true, true, true, 0.0, 0 }, false, false, 0.35f, "ready", light },
        { "idle after loading a project", { 0, 0, false, true, false, 0.0, 0 }, false, false, 0.35f, "saved", light },
        { "fresh capture", { 1, 0, true, false, false, 0.0, 800 }, true, false, 1.0f, "0.0 / 20 s", amber },
        { "silence after 800 ms", { 1, 0, true, false, false, 0.0, 801 }, true, false, 1.0f, "waiting", amber },
        { "silence, blink off", { 1, 0, false, false, false, 0.02, 5000 }, false, false, 0.25f, "waiting", amber },
        { "hearing", { 1, 0, false, false, false, 12.34, 5000 }, false, false, 0.25f, "12.3 / 20 s", amber },
        { "learning a reference", { 1, 1, true, true, true, 3.0, 5000 }, false, true, 1.0f, "3.0 / 20 s", amber },
        { "analysing", { 2, 0, false, false, false, 0.0, 0 }, true, false, 1.0f, "analysing", amber },
        { "analysing a reference", { 2, 1, false, true, false, 0.0, 0 }, true, false, 1.0f, "analysing", amber },
        { "building", { 3, 0, true, true, true, 0.0, 0 }, true, false, 1.0f, "building", amber },
    };

    // In the idle cases both keys stay dark whatever the third field says. The colour is light
    // only when idle and amber in every other stage.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // In capture, the listen key and lamp follow the third field's blink (lamp 1.0 on, 0.25
        // off). When learning a reference, the learn-ref key takes the blink and the listen key
        // stays dark. Analysing and building light the listen key at full lamp with the blink off.
        const auto view = listenViewFor (c.in);
        EXPECT_EQ (view.listenLit, c.listenLit);
        EXPECT_EQ (view.learnRefLit, c.refLit);
        // When idle, the lamp sits at 0.35 once the fourth field is set. The text reads "ready" if
        // the fifth is also set and "saved" if not; with neither set it reads "--" at lamp 0.
        EXPECT_FLOAT_EQ (view.lampLevel, c.lamp);
        // Capture text is the seconds heard out of 20, to one decimal, so 12.34 shows "12.3 / 20
        // s". With next to nothing heard (0.0 or 0.02 s), it turns to "waiting" once the last
        // field passes 800.
        EXPECT_EQ (view.lcdText, c.text);
        EXPECT_EQ (view.lcdColour, c.colour);
    }
}

// A single SummaryReadings is changed one field at a time, so each expectation shows what that
// field does to a module's strip text.
TEST (ChainSummary, DescribesEachModule)
{
    using qh::ui::chainSummary;
    qh::ui::SummaryReadings r;
    EXPECT_EQ (chainSummary (0, r), "flat");
    r.highPassOn = true;
    r.highPassHz = 28.0f;
    EXPECT_EQ (chainSummary (0, r), "HP 28.0 Hz");
    r.linearPhase = true;
    // Linear phase puts "lin" and two spaces before the rest of the EQ text.
    EXPECT_EQ (chainSummary (0, r), "lin  HP 28.0 Hz");
    // A meter reading that rounds to a non-zero tenth takes the place of the high-pass text: -2.35
    // shows "-2.4 dB". 0.04 rounds to 0.0 and falls back to "HP 28.0 Hz".
    r.meter = -2.35f;
    EXPECT_EQ (chainSummary (0, r), "lin  -2.4 dB");
    r.meter = 0.04f;
    EXPECT_EQ (chainSummary (0, r), "lin  HP 28.0 Hz");

    r = {};
    // Modules 1 and 4 show the meter in dB to one decimal. -0.049 prints as "0.0 dB", with no
    // minus sign.
    EXPECT_EQ (chainSummary (1, r), "0.0 dB");
    r.meter = -3.21f;
    EXPECT_EQ (chainSummary (1, r), "-3.2 dB");
    EXPECT_EQ (chainSummary (4, r), "-3.2 dB");
    r.meter = -0.049f;
    EXPECT_EQ (chainSummary (4, r), "0.0 dB");

    r.driveDb = 4.5f;
    EXPECT_EQ (chainSummary (2, r), "4.5 dB drive");
    // Module 3 reads "full" until monoBelowHz is set, and then names that frequency with no
    // decimals.
    EXPECT_EQ (chainSummary (3, r), "full");
    r.monoBelowHz = 120.0f;
    EXPECT_EQ (chainSummary (3, r), "mono < 120 Hz");
    r.limiterReductionDb = 2.25f;
    // The limiter's reduction is shown negated: 2.25 dB becomes "-2.3 dB".
    EXPECT_EQ (chainSummary (5, r), "-2.3 dB");
    EXPECT_EQ (chainSummary (6, r), "16-bit flat");
    r.ditherTo24Bits = r.ditherShaped = true;
    // The two dither flags switch the text from 16 to 24 bits and from "flat" to "shaped".
    EXPECT_EQ (chainSummary (6, r), "24-bit shaped");
}

TEST (PanelTickTexts, CompareMatch)
{
    // The offset always carries its sign and one decimal, so -1.25 reads "-1.3" and zero reads
    // "+0.0".
    EXPECT_EQ (qh::ui::compareMatchText (-1.25f), "match -1.3 dB");
    EXPECT_EQ (qh::ui::compareMatchText (0.0f), "match +0.0 dB");
    EXPECT_EQ (qh::ui::compareMatchText (2.0f), "match +2.0 dB");
}

//==============================================================================
TEST_F (EditorTest, TheTickFollowsTheListenWork)
{
    auto& p = panel();
    tick();
    EXPECT_EQ (p.listenLcd.text, "--");
    EXPECT_EQ (p.listenLcd.colour, light);
    EXPECT_FLOAT_EQ (p.listenLamp.level, 0.0f);
    EXPECT_FALSE (p.listenKey.lit || p.learnRefKey.lit);

    // LISTEN on silence: counting from zero for 800 ms, then waiting.
    nowMs = 4000; // blink on
    // The capture's 800 ms count runs from the time of the key press, 4000 here, so 4801 below is
    // 801 ms later.
    p.onListenKey();
    tick();
    EXPECT_EQ (p.listenLcd.text, "0.0 / 20 s");
    EXPECT_EQ (p.listenLcd.colour, amber);
    EXPECT_TRUE (p.listenKey.lit);
    EXPECT_FLOAT_EQ (p.listenLamp.level, 1.0f);
    // The blink has a 400 ms half-period: 4000 / 400 = 10 is even and lit, and 4400 / 400 = 11 is
    // odd and dark.
    nowMs = 4400; // blink off
    tick();
    EXPECT_FALSE (p.listenKey.lit);
    EXPECT_FLOAT_EQ (p.listenLamp.level, 0.25f);
    EXPECT_EQ (p.listenLcd.text, "0.0 / 20 s");
    nowMs = 4801;
    tick();
    EXPECT_EQ (p.listenLcd.text, "waiting");

    // Audio arrives.
    processor.engine.captureCount.store ((int) (12.34 * processor.engine.sampleRate.load()));
    // Heard time is captureCount divided by the sample rate, so 12.34 seconds' worth of samples
    // shows "12.3 / 20 s".
    tick();
    EXPECT_EQ (p.listenLcd.text, "12.3 / 20 s");

    processor.listenWork.workState.store (2);
    tick();
    EXPECT_EQ (p.listenLcd.text, "analysing");
    EXPECT_TRUE (p.listenKey.lit);
    EXPECT_FLOAT_EQ (p.listenLamp.level, 1.0f);
    processor.listenWork.workState.store (3);
    tick();
    EXPECT_EQ (p.listenLcd.text, "building");

    // Back at idle, an analysis on its own reads "saved". Only once heard audio is kept does the
    // text read "ready", with the lamp at 0.35 both times.
    processor.listenWork.workState.store (0);
    processor.listenWork.hasAnalysis.store (true);
    tick();
    EXPECT_EQ (p.listenLcd.text, "saved");
    EXPECT_FLOAT_EQ (p.listenLamp.level, 0.35f);
    processor.listenWork.heardAudioKept.store (true);
    tick();
    EXPECT_EQ (p.listenLcd.text, "ready");
    EXPECT_FALSE (p.listenKey.lit);
}

TEST_F (EditorTest, TheTickHandsTheSettingsAndANewReportToTheScreen)
{
    auto& screen = panel().screen;
    {
        // The report is written under its lock and the counter is bumped afterwards, so a tick
        // picks up the new text only once the counter has moved.
        const juce::ScopedLock hold (processor.report.lock);
        processor.report.headline = "Built for Techno / Punchy";
        processor.report.notes = { { 5, "The limiter holds 2.1 dB.", true } };
    }
    ++processor.report.changeCounter;
    processor.setParameterValue ("li_gain", 4.5f);
    tick();
    EXPECT_EQ (screen.headline, "Built for Techno / Punchy");
    ASSERT_FALSE (screen.notes.empty());
    EXPECT_EQ (screen.notes.front().text, "The limiter holds 2.1 dB.");
    // lastChangeCount keeps the counter value the copy was taken at, and later ticks compare
    // against it.
    EXPECT_EQ (screen.lastChangeCount, processor.report.changeCounter.load());
    EXPECT_FLOAT_EQ (screen.settings.limiter.gainDb, 4.5f);

    // The report is copied only when the change counter moved; the settings every tick.
    {
        const juce::ScopedLock hold (processor.report.lock);
        // The headline changes but the counter does not, so the next tick keeps the old headline.
        processor.report.headline = "Not announced";
    }
    processor.setParameterValue ("li_gain", -2.0f);
    tick();
    EXPECT_EQ (screen.headline, "Built for Techno / Punchy");
    EXPECT_FLOAT_EQ (screen.settings.limiter.gainDb, -2.0f);
    ++processor.report.changeCounter;
    tick();
    EXPECT_EQ (screen.headline, "Not announced");
}

// With the default chain, strip i shows module i, and only the limiter at slot 5 is on, with its
// module key lit.
TEST_F (EditorTest, ChainStripsShowTheDefaultChain)
{
    tick();
    const char* const names[7] { "flat", "0.0 dB", "3.0 dB drive", "full", "0.0 dB", "0.0 dB", "16-bit shaped" };
    for (int slot = 0; slot < 7; ++slot)
    {
        SCOPED_TRACE (slot);
        const auto& strip = panel().chainStrips[(size_t) slot];
        EXPECT_EQ (strip.moduleIndex, slot);
        EXPECT_EQ (strip.summary, names[slot]);
        EXPECT_EQ (strip.on, slot == 5); // only the limiter at first
        EXPECT_FALSE (strip.selected);
        EXPECT_EQ (panel().moduleKeys[(size_t) slot]->lit, slot == 5);
    }

    // With the order 4, 3, 2, 1, 0, 5, 6, strip 0 shows module 4 and strip 4 shows module 0, whose
    // default EQ summary is "flat". Page 2's module also sits at slot 2 in this order.
    processor.engine.requestedOrder.store (qh::packModuleOrder (qh::ModuleOrder { 4, 3, 2, 1, 0, 5, 6 }));
    panel().showPage (2);
    tick();
    EXPECT_EQ (panel().chainStrips[0].moduleIndex, 4);
    EXPECT_TRUE (panel().chainStrips[2].selected);
    EXPECT_EQ (panel().chainStrips[4].summary, "flat");
}

TEST_F (EditorTest, NeedlesFollowTheLimiterAndTheLoudnessAgainstTheTarget)
{
    auto& p = panel();
    // The target comes from lastReductionDb through gainReductionToAngle, so 6 dB gives about
    // -4.01. The needle's angle moves towards it over ticks and does not jump.
    processor.engine.limiterModule.lastReductionDb.store (6.0f);
    tick();
    EXPECT_NEAR (p.grMeter.target, -4.009f, 0.01f);
    EXPECT_LT (p.grMeter.angle, 42.0f); // moving there

    // With li_on at 0 the target goes back to 42, the no-reduction end, even though
    // lastReductionDb still holds 6.
    processor.setParameterValue ("li_on", 0.0f);
    tick();
    EXPECT_FLOAT_EQ (p.grMeter.target, 42.0f); // whatever the limiter said last

    // The needle shows momentary loudness against the -9 LUFS target. -39 gives -30 LU, below the
    // scale, held at -45. +1 gives +10 LU, held at +45. -9 gives 0 LU, which is 15.60.
    processor.engine.outputLoudness.momentary.store (-39.0f); // 30 LU under -9
    tick();
    EXPECT_FLOAT_EQ (p.luMeter.target, -45.0f);
    processor.engine.outputLoudness.momentary.store (1.0f); // 10 LU over
    tick();
    EXPECT_FLOAT_EQ (p.luMeter.target, 45.0f);
    processor.engine.outputLoudness.momentary.store (-9.0f);
    tick();
    EXPECT_NEAR (p.luMeter.target, 15.60f, 0.01f);
}

TEST_F (EditorTest, CompareMonitoringAndPageKeysLightUp)
{
    auto& p = panel();
    // Compare on lights its key, puts the lamp at 1.0 and turns the LCD amber. The monitor keys
    // follow their own flags one to one.
    processor.engine.compareOn.store (true);
    processor.engine.compareMatchDb.store (-1.25f);
    processor.engine.monitoring.monoOn.store (true);
    processor.engine.deltaOn.store (true);
    tick();
    EXPECT_TRUE (p.compareKey.lit);
    EXPECT_FLOAT_EQ (p.compareLamp.level, 1.0f);
    EXPECT_EQ (p.compareLcd.text, "match -1.3 dB");
    EXPECT_EQ (p.compareLcd.colour, amber);
    EXPECT_TRUE (p.monoKey.lit && p.deltaKey.lit);
    EXPECT_FALSE (p.sideKey.lit || p.smallKey.lit);
    EXPECT_TRUE (p.overviewKey.lit);
    EXPECT_FALSE (p.presetsKey.lit);

    processor.engine.compareOn.store (false);
    processor.engine.compareMatchDb.store (0.0f);
    // Page 99 is not the overview, so the overview key goes dark and PRESETS lights.
    p.showPage (99);
    tick();
    EXPECT_FALSE (p.compareKey.lit);
    EXPECT_FLOAT_EQ (p.compareLamp.level, 0.0f);
    EXPECT_EQ (p.compareLcd.text, "match +0.0 dB");
    EXPECT_EQ (p.compareLcd.colour, light);
    EXPECT_FALSE (p.overviewKey.lit);
    EXPECT_TRUE (p.presetsKey.lit);
}

TEST_F (EditorTest, SnapshotAndStoreKeysShowTheSlotsAndTheArming)
{
    auto& p = panel();
    const auto dim = juce::Colour (0xFF1D201D).withAlpha ((juce::uint8) 89);

    // A stored slot gets the full label colour and a lit key. An empty slot gets the same colour
    // at alpha 89 and a dark key.
    processor.storeSnapshot (1);
    tick();
    EXPECT_EQ (p.snapshotKeys[1]->labelColour, juce::Colour (0xFF1D201D));
    EXPECT_TRUE (p.snapshotKeys[1]->lit);
    EXPECT_EQ (p.snapshotKeys[0]->labelColour, dim);
    EXPECT_FALSE (p.snapshotKeys[0]->lit);

    processor.clearSnapshot (1);
    tick();
    EXPECT_EQ (p.snapshotKeys[1]->labelColour, dim);
    EXPECT_FALSE (p.snapshotKeys[1]->lit);

    // STORE blinks with the LISTEN rhythm while armed.
    p.toggleStoreArmed();
    // STORE blinks with the same 400 ms half-period, lit while nowMs / 400 is even. 8399 is still
    // lit and 8400 is the first dark value.
    for (const auto& [ms, lit] : { std::pair { 8000u, true }, std::pair { 8399u, true }, std::pair { 8400u, false },
                                  std::pair { 8799u, false }, std::pair { 8800u, true } })
    {
        nowMs = ms;
        tick();
        EXPECT_EQ (p.storeKey.lit, lit) << ms;
    }
    // Disarming turns the key off at once, whatever the time.
    p.toggleStoreArmed();
    tick();
    EXPECT_FALSE (p.storeKey.lit);
}

TEST_F (EditorTest, BandKeysLightTheRememberedBand)
{
    auto& p = panel();
    p.showPage (0);
    p.selectBand (2);
    tick();
    for (int band = 0; band < 7; ++band)
        EXPECT_EQ (p.bandKeys[(size_t) band]->lit, band == 2) << band;

    // The band is remembered per page. Page 1 lights its own remembered band, 0 here, and not the
    // 2 chosen on page 0.
    p.showPage (1);
    tick();
    EXPECT_TRUE (p.bandKeys[0]->lit);
    EXPECT_FALSE (p.bandKeys[2]->lit);
}

TEST_F (EditorTest, TheLoudnessListFollowsTheReferenceAndTheTarget)
{
    auto& window = panel().loudnessWindow;
    tick();
    // Only the last two entries change. Entry 6 asks for a reference until one is learned, and
    // entry 7 carries the tgt_lufs value.
    EXPECT_EQ (window.choices[6], "Reference (learn one first)");
    EXPECT_EQ (window.choices[7], "Custom  -9.0 LUFS");
    EXPECT_EQ (window.shortNames, window.choices);

    // changeChoices passes the build inputs to the lambda to change. Here it marks a reference as
    // learned at -12.34 LUFS, which is shown as -12.3.
    processor.listenWork.changeChoices ([] (qh::BuildInputs& c) {
        c.referenceLearned = true;
        c.referenceLufs = -12.34f;
    });
    processor.setParameterValue ("tgt_lufs", -10.5f);
    processor.listenWork.loudnessChoice.store (7);
    tick();
    EXPECT_EQ (window.choices[6], "Reference  -12.3 LUFS");
    EXPECT_EQ (window.choices[7], "Custom  -10.5 LUFS");
    EXPECT_EQ (window.choiceCount, 8);
    // With loudnessChoice at 7, shownText is the custom entry itself, since this window has no
    // caption.
    EXPECT_EQ (window.shownText(), "Custom  -10.5 LUFS");
}

TEST_F (EditorTest, ScribblesNameTheAssignedParametersAndTheirValues)
{
    auto& p = panel();
    // Each scribble shows the title and formatted value of the parameter the page assigns to its
    // knob. Page 5 puts li_rel on knob 0 and tgt_lufs on knob 4, and leaves knob 5 empty.
    p.showPage (5); // LIMITER
    processor.setParameterValue ("li_rel", 250.0f);
    tick();
    EXPECT_EQ (p.scribbles[0].title, "RELEASE");
    EXPECT_EQ (p.scribbles[0].value, qh::formatParameterValue (*qh::findParamSpec ("li_rel"), 250.0f));
    EXPECT_EQ (p.scribbles[4].title, "TARGET");
    EXPECT_TRUE (p.scribbles[5].title.isEmpty() && p.scribbles[5].value.isEmpty());

    // showPage clears the scribbles itself, without waiting for a tick.
    p.showPage (-1);
    EXPECT_TRUE (p.scribbles[0].title.isEmpty());
}

//==============================================================================
// Repaints, seen through a window that records them.
class TickRepaints : public EditorTest
{
protected:
    // The constructor runs one tick, paints what it asked for and clears the record, so the first
    // measured tick starts with nothing pending.
    TickRepaints() : window (*editor)
    {
        tick();
        window.peer().paintPending();
        window.peer().clear();
    }

    // What one more tick asks to repaint, the screen left out.
    juce::RectangleList<int> repaintedByATick()
    {
        tick();
        auto areas = window.peer().pending;
        // The screen is taken out because it is repainted on every tick, even when the panel is
        // steady.
        areas.subtract (panel().screen.getBounds());
        // Painting empties the pending areas, so the next call measures only its own tick.
        window.peer().paintPending();
        return areas;
    }

    qh::test::RecordingWindow window;
};

TEST_F (TickRepaints, ASteadyPanelRepaintsOnlyTheScreen)
{
    // This extra tick and paint settle anything left over from the constructor, so the two
    // measured ticks see nothing new.
    tick();
    window.peer().paintPending();
    EXPECT_TRUE (repaintedByATick().isEmpty());
    EXPECT_TRUE (repaintedByATick().isEmpty());
}

TEST_F (TickRepaints, AChangeRepaintsWhatShowsIt)
{
    processor.engine.monitoring.monoOn.store (true);
    const auto mono = repaintedByATick();
    EXPECT_TRUE (mono.containsRectangle (panel().monoKey.getBounds()));
    // Keys' bounds include the 8-unit margin, so MONO (976 to 1050) and SIDE (1042 to 1116)
    // overlap by 8. Reducing SIDE by 12 leaves only the area MONO's repaint cannot reach.
    EXPECT_FALSE (mono.intersects (panel().sideKey.getBounds().reduced (12)));

    // Switching sa_on changes the strip of module 2, which sits at slot 2 in the default order,
    // and leaves strip 4 alone.
    processor.setParameterValue ("sa_on", 1.0f);
    const auto strip = repaintedByATick();
    EXPECT_TRUE (strip.containsRectangle (panel().chainStrips[2].getBounds()));
    EXPECT_FALSE (strip.intersects (panel().chainStrips[4].getBounds()));
}

TEST_F (TickRepaints, ChoiceWindowsRepaintWhenTheirStateChangesEvenIfItsSumStaysTheSame)
{
    // Solo 1 and stream 1 against loudness row 2: once weighed and summed
    // into one number, these two states could not be told apart.
    processor.engine.monitoring.bandSolo.store (1);
    processor.engine.monitoring.streamPreview.store (1);
    processor.listenWork.loudnessChoice.store (0);
    EXPECT_TRUE (repaintedByATick().containsRectangle (panel().genreWindow.getBounds()));

    processor.engine.monitoring.bandSolo.store (0);
    processor.engine.monitoring.streamPreview.store (0);
    processor.listenWork.loudnessChoice.store (2);
    const auto changed = repaintedByATick();
    EXPECT_TRUE (changed.containsRectangle (panel().bandSoloWindow.getBounds()));
    EXPECT_TRUE (changed.containsRectangle (panel().loudnessWindow.getBounds()));

    // With the state unchanged, a further tick leaves the genre window unrepainted.
    EXPECT_FALSE (repaintedByATick().intersects (panel().genreWindow.getBounds()));
}

//==============================================================================
TEST_F (EditorTest, ClosingTheEditorSwitchesTheListeningAidsOff)
{
    processor.engine.monitoring.monoOn.store (true);
    processor.engine.monitoring.smallOn.store (true);
    processor.engine.compareOn.store (true);
    processor.engine.monitoring.sideOn.store (true);
    processor.engine.deltaOn.store (true);
    processor.engine.monitoring.bandSolo.store (3);
    processor.engine.monitoring.streamPreview.store (2);
    const auto order = processor.engine.requestedOrder.load();

    // Destroying the editor switches every listening aid off and sets band solo and streaming
    // preview back to 0, but leaves the requested module order saved above as it was.
    editor.reset();
    EXPECT_FALSE (processor.engine.monitoring.monoOn.load() || processor.engine.monitoring.smallOn.load() || processor.engine.compareOn.load()
                  || processor.engine.monitoring.sideOn.load() || processor.engine.deltaOn.load());
    EXPECT_EQ (processor.engine.monitoring.bandSolo.load(), 0);
    EXPECT_EQ (processor.engine.monitoring.streamPreview.load(), 0);
    EXPECT_EQ (processor.engine.requestedOrder.load(), order); // the chain itself is left as it is
}
} // namespace
