// Every control of the panel where the layout puts it, checked against the
// layout as written down for the panel (numbers typed here, not read back
// from the tables the panel is built from).
#include "EditorFixture.h"

#include "ui/PanelLayout.h"

namespace
{
using qh::test::EditorTest;
using R = juce::Rectangle<int>;

// A visible key area grown by the 8-unit margin of its images.
R withMargin (int x, int y, int w, int h) { return { x - 8, y - 8, w + 16, h + 16 }; }

// The overview is page -1 for both the panel and its screen, and the help window opens on the
// panel's own title and subtitle instead of a control's help. A 33 ms timer interval gives about
// 30 ticks a second.
TEST (EditorOpening, StartsOnTheOverviewWithEverythingFilledInAndTicking)
{
    QuellhavenProcessor processor;
    QuellhavenEditor editor (processor);
    auto& p = editor.getPanel();

    EXPECT_TRUE (p.isTimerRunning());
    EXPECT_EQ (p.getTimerInterval(), 33);
    EXPECT_EQ (p.currentPage, -1);
    EXPECT_EQ (p.screen.getPage(), -1);
    EXPECT_EQ (p.helpWindow.title, "QUELLHAVEN");
    EXPECT_EQ (p.helpWindow.value, "mastering processor");
    EXPECT_TRUE (p.helpWindow.text.startsWith ("Choose a genre, a style and a loudness target"));

    // One tick ran before the panel is first shown.
    EXPECT_EQ (p.listenLcd.text, "--");
    // The compare text always carries a sign, so a zero match reads "+0.0".
    EXPECT_EQ (p.compareLcd.text, "match +0.0 dB");
    // Slot 6's strip reads "16-bit shaped" from the processor's default settings, while a
    // default-built SummaryReadings gives "16-bit flat".
    EXPECT_EQ (p.chainStrips[6].summary, "16-bit shaped");
    // The last loudness choice carries the custom target, -9.0 LUFS before anything is changed.
    EXPECT_EQ (p.loudnessWindow.choices[7], "Custom  -9.0 LUFS");
    // Lit because the overview is the current page.
    EXPECT_TRUE (p.overviewKey.lit);
}

// Each row pairs a trace name with a reference to the panel's own key, so the checks read the live
// component and not a copy. Bounds are written as the visible area and grown by withMargin:
// LISTEN's (226, 632, 100, 42) becomes (218, 624, 116, 58).
TEST_F (EditorTest, KeysSitWhereTheLayoutPutsThem)
{
    auto& p = panel();
    const struct
    {
        const char* name;
        qh::ui::Key& key;
        R bounds;
        const char* family;
        const char* label;
        float labelHeight;
        juce::Colour labelColour;
    } keys[] = {
        { "LISTEN", p.listenKey, withMargin (226, 632, 100, 42), "bigkey", "LISTEN", 11.5f, juce::Colour (0xFF1D201D) },
        { "LEARN REF", p.learnRefKey, withMargin (226, 744, 100, 26), "refkey", "LEARN REF", 9.4f, juce::Colour (0xFF1D201D) },
        { "COMPARE", p.compareKey, withMargin (1024, 724, 104, 42), "cmpkey", "COMPARE", 11.5f, juce::Colour (0xFF1D201D) },
        { "TO TARGET", p.toTargetKey, withMargin (1140, 716, 106, 24), "trimkey", "TO TARGET", 9.4f, juce::Colour (0xFFE9E1C8) },
        { "OVERVIEW", p.overviewKey, withMargin (984, 470, 120, 24), "widekey", "OVERVIEW", 9.4f, juce::Colour (0xFF1D201D) },
        { "PRESETS", p.presetsKey, withMargin (1126, 470, 120, 24), "widekey", "PRESETS", 9.4f, juce::Colour (0xFF1D201D) },
        { "STORE", p.storeKey, withMargin (1156, 30, 46, 22), "storekey", "STORE", 8.6f, juce::Colour (0xFF1D201D) },
        { "A", *p.snapshotKeys[0], withMargin (1034, 30, 26, 22), "snapkey", "A", 10.0f, juce::Colour (0xFF1D201D).withAlpha ((juce::uint8) 89) },
        { "B", *p.snapshotKeys[1], withMargin (1064, 30, 26, 22), "snapkey", "B", 10.0f, juce::Colour (0xFF1D201D).withAlpha ((juce::uint8) 89) },
        { "C", *p.snapshotKeys[2], withMargin (1094, 30, 26, 22), "snapkey", "C", 10.0f, juce::Colour (0xFF1D201D).withAlpha ((juce::uint8) 89) },
        { "D", *p.snapshotKeys[3], withMargin (1124, 30, 26, 22), "snapkey", "D", 10.0f, juce::Colour (0xFF1D201D).withAlpha ((juce::uint8) 89) },
        { "MONO", p.monoKey, withMargin (984, 514, 58, 24), "monkey", "MONO", 9.4f, juce::Colour (0xFF1D201D) },
        { "SIDE", p.sideKey, withMargin (1050, 514, 58, 24), "monkey", "SIDE", 9.4f, juce::Colour (0xFF1D201D) },
        { "SMALL", p.smallKey, withMargin (1116, 514, 58, 24), "monkey", "SMALL", 9.4f, juce::Colour (0xFF1D201D) },
        { "DELTA", p.deltaKey, withMargin (1182, 514, 58, 24), "monkey", "DELTA", 9.4f, juce::Colour (0xFF1D201D) },
    };

    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.name);
        // Because getBounds includes the 8-unit image margin, neighbouring keys' bounds can
        // overlap where their visible areas do not: MONO ends at 1050 and SIDE starts at 1042.
        EXPECT_EQ (k.key.getBounds(), k.bounds);
        // Several keys share one image family: the four monitor keys all use "monkey", OVERVIEW
        // and PRESETS both use "widekey".
        EXPECT_EQ (k.key.imageBase, k.family);
        EXPECT_EQ (k.key.label, k.label);
        EXPECT_FLOAT_EQ (k.key.labelHeight, k.labelHeight);
        EXPECT_EQ (k.key.labelColour, k.labelColour); // empty snapshot slots are dimmed
        EXPECT_TRUE (k.key.isVisible());
        // Every key is a direct child of the panel, so the bounds above are in panel coordinates.
        EXPECT_EQ (k.key.getParentComponent(), &p);
    }
    EXPECT_TRUE (p.toTargetKey.litImage.isNull()); // its family has no lit image

    // Band keys, module keys and chain strips share the index. Band keys step 58 across but are 68
    // wide, so neighbours overlap by 10: key 0 spans 354 to 422 and key 1 starts at 412. Module
    // keys step 33 down but are 38 tall.
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (p.bandKeys[(size_t) i]->getBounds(), R (354 + 58 * i, 738, 68, 40));
        EXPECT_EQ (p.bandKeys[(size_t) i]->imageBase, "bandkey");
        EXPECT_FLOAT_EQ (p.bandKeys[(size_t) i]->labelHeight, 9.0f);
        EXPECT_FALSE (p.bandKeys[(size_t) i]->isVisible()); // the overview has no bands
        EXPECT_EQ (p.moduleKeys[(size_t) i]->getBounds(), R (976, 231 + 33 * i, 46, 38));
        EXPECT_EQ (p.moduleKeys[(size_t) i]->imageBase, "modkey");
        EXPECT_TRUE (p.moduleKeys[(size_t) i]->label.isEmpty());
        // Each strip starts at x 1022, where its module key (976 + 46) ends, and its 28-unit
        // height is centred on the 38-unit key: both centres sit at 250 for slot 0.
        EXPECT_EQ (p.chainStrips[(size_t) i].getBounds(), R (1022, 236 + 33 * i, 226, 28));
        // slot is the strip's fixed position, while the module it shows can change with the chain
        // order.
        EXPECT_EQ (p.chainStrips[(size_t) i].slot, i);
    }
}

// Windows, meters, texts and lamps carry no image margin, so their bounds are checked exactly as
// written, again through references to the live components.
TEST_F (EditorTest, WindowsTextsMetersAndLampsSitWhereTheLayoutPutsThem)
{
    auto& p = panel();
    const struct
    {
        const char* name;
        juce::Component& component;
        R bounds;
    } places[] = {
        { "help", p.helpWindow, { 350, 12, 670, 44 } },
        { "screen", p.screen, { 38, 88, 904, 476 } },
        { "gain reduction", p.grMeter, { 984, 88, 128, 104 } },
        { "loudness", p.luMeter, { 1120, 88, 128, 104 } },
        { "genre", p.genreWindow, { 34, 626, 168, 22 } },
        { "style", p.styleWindow, { 34, 668, 168, 22 } },
        { "loudness window", p.loudnessWindow, { 34, 710, 168, 22 } },
        { "tone", p.toneWindow, { 34, 752, 168, 22 } },
        { "band solo", p.bandSoloWindow, { 984, 548, 112, 22 } },
        { "streaming preview", p.streamPreviewWindow, { 1104, 548, 142, 22 } },
        { "window A", p.windowA, { 780, 746, 100, 22 } },
        { "window B", p.windowB, { 890, 746, 100, 22 } },
        { "listen lcd", p.listenLcd, { 226, 698, 100, 22 } },
        { "compare lcd", p.compareLcd, { 1140, 748, 106, 22 } },
        { "power lamp", p.powerLamp, { 1226, 16, 36, 36 } },
        { "listen lamp", p.listenLamp, { 258, 599, 36, 36 } },
        { "compare lamp", p.compareLamp, { 1058, 695, 36, 36 } },
    };

    for (const auto& place : places)
    {
        SCOPED_TRACE (place.name);
        EXPECT_EQ (place.component.getBounds(), place.bounds);
        EXPECT_EQ (place.component.getParentComponent(), &p);
    }

    // Scribbles step 80 like the assignable knobs and are 72 wide, so each is centred under its
    // knob: scribble 0 spans 356 to 428 around a0's centre 392, and scribble 7 centres on 952.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (p.scribbles[(size_t) i].getBounds(), R (356 + 80 * i, 684, 72, 34)) << i;

    // Both LCDs set mono and differ here only in text height, 11.6 against 10.6.
    EXPECT_TRUE (p.listenLcd.mono);
    EXPECT_EQ (p.listenLcd.justification, juce::Justification (juce::Justification::centred));
    EXPECT_FLOAT_EQ (p.listenLcd.textHeight, 11.6f);
    EXPECT_TRUE (p.compareLcd.mono);
    EXPECT_FLOAT_EQ (p.compareLcd.textHeight, 10.6f);
    // The power lamp is fully lit from the start, while the listen and compare lamps take their
    // level from the tick.
    EXPECT_FLOAT_EQ (p.powerLamp.level, 1.0f);

    // The needles start at rest: 0 dB of gain reduction and -30 LU.
    EXPECT_NEAR (p.grMeter.target, 42.0f, 1.0e-4f);
    EXPECT_NEAR (p.luMeter.target, -45.0f, 1.0e-4f); // clamped by the first tick
}

// Each choice window names its help entry, title, list and optional caption. Only band solo and
// streaming preview carry a caption, which shownText puts before the short name.
TEST_F (EditorTest, ChoiceWindowsCarryTheirListsAndHelp)
{
    auto& p = panel();
    const struct
    {
        qh::ui::ChoiceWindow& window;
        const char* helpId;
        const char* title;
        const char* caption;
        int count;
        const char* first;
        const char* last;
    } windows[] = {
        { p.genreWindow, "genre", "GENRE", "", 9, "House", "Breaks / Electro" },
        { p.styleWindow, "style", "STYLE", "", 4, "Clean", "Dense" },
        { p.loudnessWindow, "loud", "LOUDNESS", "", 8, "Streaming  -14 LUFS", "Custom  -9.0 LUFS" },
        { p.toneWindow, "tone", "TONE", "", 2, "Genre target", "Learned reference" },
        { p.bandSoloWindow, "solo", "BAND SOLO", "Solo", 6, "OFF", "AIR" },
        { p.streamPreviewWindow, "stream", "STREAMING PREVIEW", "Stream", 3, "OFF", "-16 LUFS: Apple Music" },
    };

    for (const auto& w : windows)
    {
        SCOPED_TRACE (w.title);
        EXPECT_EQ (w.window.helpId, w.helpId);
        EXPECT_EQ (w.window.title, w.title);
        EXPECT_EQ (w.window.caption, w.caption);
        EXPECT_EQ (w.window.choiceCount, w.count);
        // ASSERT stops this row before choices[w.count - 1] could index past a shorter list.
        ASSERT_EQ (w.window.choices.size(), w.count);
        EXPECT_EQ (w.window.choices[0], w.first);
        EXPECT_EQ (w.window.choices[w.count - 1], w.last);
        // None of these windows is bound to a host parameter.
        EXPECT_EQ (w.window.parameter, nullptr);
    }

    EXPECT_EQ (p.streamPreviewWindow.shortNames, juce::StringArray ({ "OFF", "-14 LUFS", "-16 LUFS" }));
    // "Stream: OFF" is the caption, a colon and the first short name. The short names keep only
    // the level and drop the text the full choices carry after it.
    EXPECT_EQ (p.streamPreviewWindow.shownText(), "Stream: OFF");
    EXPECT_EQ (p.windowA.helpId, ""); // bound per page: the overview hides both
    EXPECT_FALSE (p.windowA.isVisible());
    EXPECT_FALSE (p.windowB.isVisible());
}

// The table lists centres and sides, and each bound is derived from them: GAIN, 64 wide at (1122,
// 652), must sit at (1090, 620, 64, 64). Halving is exact because every side is even.
TEST_F (EditorTest, KnobsFollowTheKnobTable)
{
    auto& p = panel();
    const struct
    {
        const char* key;
        int side, cx, cy;
        const char* helpId;
        const char* title;
        const char* parameter;
    } knobs[] = {
        { "a0", 50, 392, 648, "a0", "A0", nullptr }, { "a1", 50, 472, 648, "a1", "A1", nullptr },
        { "a2", 50, 552, 648, "a2", "A2", nullptr }, { "a3", 50, 632, 648, "a3", "A3", nullptr },
        { "a4", 50, 712, 648, "a4", "A4", nullptr }, { "a5", 50, 792, 648, "a5", "A5", nullptr },
        { "a6", 50, 872, 648, "a6", "A6", nullptr }, { "a7", 50, 952, 648, "a7", "A7", nullptr },
        { "in", 50, 1046, 652, "in", "INPUT", "in" },
        { "gain", 64, 1122, 652, "li_gain", "GAIN", "li_gain" },
        { "ceil", 50, 1198, 652, "li_ceil", "CEILING", "li_ceil" },
    };

    // ASSERT keeps the loop from indexing past a shorter knob list.
    ASSERT_EQ (p.knobs.size(), 11u);
    for (size_t i = 0; i < 11; ++i)
    {
        const auto& k = knobs[i];
        SCOPED_TRACE (k.key);
        auto& knob = *p.knobs[i];
        EXPECT_EQ (knob.getBounds(), R (k.cx - k.side / 2, k.cy - k.side / 2, k.side, k.side));
        EXPECT_EQ (knob.helpId, k.helpId);
        EXPECT_EQ (knob.title, k.title);
        // At this point only INPUT, GAIN and CEILING are bound, each to the same object the
        // fixture's parameter() returns. The eight assignable knobs start unbound on the overview.
        EXPECT_EQ (knob.parameter, k.parameter == nullptr ? nullptr : &parameter (k.parameter));
        EXPECT_EQ (knob.getParentComponent(), &p);
        // The first eight knobs are the assignable ones, and assignableKnobs points at those same
        // objects.
        if (i < 8)
        {
            EXPECT_EQ (p.assignableKnobs[i], &knob);
        }
    }
}

// pageLayoutFor maps a page and a band to eight knob ids, two window ids and the band key labels.
TEST (PanelLayout, PagesBindTheirControls)
{
    using qh::ui::pageLayoutFor;

    // Band 1 on the EQ page is LOW. Its eighth id is empty, which leaves the last assignable knob
    // without a control.
    const auto eqLow = pageLayoutFor (0, 1);
    EXPECT_EQ (juce::StringArray (eqLow.knobIds.data(), 8),
               juce::StringArray ({ "eq_ls_g", "eq_b1_g", "eq_b2_g", "eq_b3_g", "eq_hs_g", "eq_ls_f", "eq_ls_q", "" }));
    EXPECT_EQ (eqLow.windowAId, "eq_ls_ms");
    EXPECT_EQ (eqLow.windowBId, "eq_phase");
    EXPECT_EQ (eqLow.bandLabels, juce::StringArray ({ "HP", "LOW", "1", "2", "3", "HIGH", "LP" }));

    // Bands outside the page's range clamp to its ends.
    EXPECT_EQ (pageLayoutFor (0, -3).knobIds[5], "eq_hp_f");
    EXPECT_EQ (pageLayoutFor (0, -3).windowAId, "eq_hp_on");
    EXPECT_EQ (pageLayoutFor (0, 12).knobIds[6], "eq_lp_sl");
    EXPECT_EQ (pageLayoutFor (0, 12).windowAId, "eq_lp_on");

    // The multiband page has three bands, so band 9 clamps to the third, HIGH. Bands 0 and 1 give
    // the low and mid sets.
    const auto multibandHigh = pageLayoutFor (1, 9);
    EXPECT_EQ (juce::StringArray (multibandHigh.knobIds.data(), 8),
               juce::StringArray ({ "mb_hi_thr", "mb_hi_rat", "mb_hi_att", "mb_hi_rel", "mb_hi_g", "mb_x1", "mb_x2", "" }));
    EXPECT_EQ (pageLayoutFor (1, 0).knobIds[0], "mb_lo_thr");
    EXPECT_EQ (pageLayoutFor (1, 1).knobIds[4], "mb_mi_g");
    EXPECT_EQ (multibandHigh.bandLabels, juce::StringArray ({ "LOW", "MID", "HIGH" }));
    // On this page window A has no control.
    EXPECT_TRUE (multibandHigh.windowAId.isEmpty());

    EXPECT_EQ (pageLayoutFor (2, 0).windowAId, "sa_type");
    EXPECT_EQ (pageLayoutFor (2, 0).knobIds[4], "sa_trim");
    EXPECT_EQ (pageLayoutFor (3, 0).knobIds[6], "st_bal");
    // The stereo page has no band labels at all.
    EXPECT_TRUE (pageLayoutFor (3, 0).bandLabels.isEmpty());
    EXPECT_EQ (pageLayoutFor (4, 0).knobIds[2], "cl_drive");
    EXPECT_TRUE (pageLayoutFor (4, 0).knobIds[3].isEmpty());
    EXPECT_EQ (pageLayoutFor (5, 0).knobIds[4], "tgt_lufs");
    EXPECT_EQ (pageLayoutFor (6, 0).windowAId, "di_bits");
    EXPECT_EQ (pageLayoutFor (6, 0).windowBId, "di_shape");

    // The page, unlike the band, is not clamped. Any index outside 0 to 6, the overview's -1
    // included, gives an all-empty layout.
    for (const auto page : { -1, 99, 7, -5 })
    {
        const auto other = pageLayoutFor (page, 0);
        // Joining the eight ids into one string checks in one step that every one is empty.
        EXPECT_TRUE (juce::StringArray (other.knobIds.data(), 8).joinIntoString ("").isEmpty()) << page;
        EXPECT_TRUE (other.windowAId.isEmpty() && other.windowBId.isEmpty() && other.bandLabels.isEmpty()) << page;
    }

    // Every id a page names is a host parameter.
    for (int page = 0; page < 7; ++page)
        for (int band = 0; band < 7; ++band)
        {
            // Every page is asked for bands 0 to 6, more than some pages have, so the clamped
            // results are checked too.
            const auto layout = pageLayoutFor (page, band);
            for (const auto& id : layout.knobIds)
                EXPECT_TRUE (id.isEmpty() || qh::ui::findParamSpec (id) != nullptr) << id;
            for (const auto& id : { layout.windowAId, layout.windowBId })
                EXPECT_TRUE (id.isEmpty() || qh::ui::findParamSpec (id) != nullptr) << id;
        }
}

// The whole id must match, case included: "IN" and the prefix "eq_hp" find nothing, and neither
// does the empty id.
TEST (PanelLayout, FindParamSpecMatchesWholeIdsOnly)
{
    ASSERT_NE (qh::ui::findParamSpec ("in"), nullptr);
    // The result points into parameterTable itself, where "in" is the first entry.
    EXPECT_EQ (qh::ui::findParamSpec ("in"), &qh::parameterTable[0]);
    EXPECT_EQ (qh::ui::findParamSpec (""), nullptr);
    EXPECT_EQ (qh::ui::findParamSpec ("IN"), nullptr);
    EXPECT_EQ (qh::ui::findParamSpec ("eq_hp"), nullptr);
    EXPECT_STREQ (qh::ui::findParamSpec ("di_shape")->shortLabel, "SHAPE");
}

// gainReductionToAngle runs from +42 at 0 dB to -42 at 20 dB and clamps outside that range.
// luToAngle reaches -42 at -20 LU and +42 at +3 LU, and clamps only beyond -26 and +3.5 LU.
TEST (PanelLayout, NeedleAngles)
{
    using qh::ui::gainReductionToAngle;
    using qh::ui::luToAngle;

    EXPECT_FLOAT_EQ (gainReductionToAngle (0.0f), 42.0f);
    // A straight line from 42 to -42 over 0 to 20 dB would put 6 dB at 16.8. The expected -4.01
    // shows that the scale is not linear.
    EXPECT_NEAR (gainReductionToAngle (6.0f), -4.0091f, 1.0e-3f);
    EXPECT_FLOAT_EQ (gainReductionToAngle (20.0f), -42.0f);
    EXPECT_FLOAT_EQ (gainReductionToAngle (-3.0f), gainReductionToAngle (0.0f));
    EXPECT_FLOAT_EQ (gainReductionToAngle (35.0f), -42.0f);

    EXPECT_NEAR (luToAngle (-20.0f), -42.0f, 1.0e-4f);
    // In the same way, 0 LU sits at 15.60, not at the 31.04 that a straight line between -20 and
    // +3 LU would give.
    EXPECT_NEAR (luToAngle (0.0f), 15.60f, 0.01f);
    EXPECT_NEAR (luToAngle (3.0f), 42.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (luToAngle (-30.0f), luToAngle (-26.0f));
    EXPECT_NEAR (luToAngle (-26.0f), -45.19f, 0.01f);
    EXPECT_NEAR (luToAngle (3.5f), 47.36f, 0.01f);
    EXPECT_FLOAT_EQ (luToAngle (9.0f), luToAngle (3.5f));

    // Monotonic over the scale.
    for (float lu = -26.0f; lu < 3.5f; lu += 0.5f)
        EXPECT_LT (luToAngle (lu), luToAngle (lu + 0.5f)) << lu;
}
} // namespace
