// The presets page on real preset files in a temporary home folder.
#include "presets/PresetFixture.h"
#include "screen/ScreenRig.h"
#include "ui/HelpTexts.h"

using qh::test::leftButton;
using qh::test::mouseAt;
using qh::ui::ScreenPage;

namespace
{
// The rig is made after the temporary home exists and destroyed before it is removed, so the
// processor and screen never outlive that folder.
class PresetsOnFiles : public qh::test::TemporaryHome
{
protected:
    void SetUp() override
    {
        TemporaryHome::SetUp();
        rig = std::make_unique<qh::test::ScreenRig>();
    }

    void TearDown() override
    {
        rig.reset();
        TemporaryHome::TearDown();
    }

    qh::ui::Screen& screen() { return *rig->screen; }
    // The image is thrown away; painting is done only to lay out presetItems for the checks that
    // follow.
    void paint() { (void) rig->render (1.0f, "presets-files"); }

    // Indices of the kind 6 items in drawing order; each one indexes presetNames, as the next
    // tests show.
    std::vector<int> presetRows()
    {
        std::vector<int> rows;
        for (const auto& item : screen().presetItems)
            if (item.kind == 6)
                rows.push_back (item.index);
        return rows;
    }

    std::unique_ptr<qh::test::ScreenRig> rig;
};
} // namespace

TEST_F (PresetsOnFiles, ListScrollsAndRescansInTheTickNotInPaint)
{
    for (int i = 1; i <= 9; ++i)
        ASSERT_TRUE (rig->processor->savePreset ("Mix " + juce::String (i)));

    screen().setPage (ScreenPage::presets);
    // Opening the page lists the folder at once, with no tick needed.
    EXPECT_EQ (screen().presetNames.size(), 9);
    EXPECT_EQ (screen().presetNames[0], "Mix 1");
    paint();
    // Only six preset rows are laid out, starting at the scroll position.
    EXPECT_EQ (presetRows(), (std::vector<int> { 0, 1, 2, 3, 4, 5 }));

    // Nine names less six rows allows scrolling up to 3, which shows entries 3 to 8.
    screen().presetScroll = 3;
    paint();
    EXPECT_EQ (presetRows(), (std::vector<int> { 3, 4, 5, 6, 7, 8 }));

    // Files that go away show at the next scan, which the tick makes, with
    // the scroll clamped to what is left.
    ASSERT_TRUE (rig->processor->deletePreset ("Mix 8"));
    ASSERT_TRUE (rig->processor->deletePreset ("Mix 9"));
    paint();
    EXPECT_EQ (screen().presetNames.size(), 9); // painting reads no folder
    // Moving the last scan 1.5 s into the past makes the next tick rescan; seven names less six
    // rows clamps the scroll from 3 to 1.
    screen().lastPresetScan = juce::Time::getMillisecondCounter() - 1500;
    rig->tick();
    EXPECT_EQ (screen().presetNames.size(), 7);
    EXPECT_EQ (screen().presetScroll, 1);

    rig->tick(); // within a second of the last scan: the list stays
    ASSERT_TRUE (rig->processor->savePreset ("Mix 10"));
    // This tick comes within a second of the rescan too, so "Mix 10" stays unlisted.
    rig->tick();
    EXPECT_EQ (screen().presetNames.size(), 7);
}

TEST_F (PresetsOnFiles, RowsLoadDeleteAndShowTheCurrentPreset)
{
    rig->set ("li_gain", 4.0f);
    // The two presets differ only in limiter gain, 4 and 1 dB, so a load can be told apart by that
    // value.
    ASSERT_TRUE (rig->processor->savePreset ("Loud"));
    rig->set ("li_gain", 1.0f);
    ASSERT_TRUE (rig->processor->savePreset ("loud soft"));
    screen().setPage (ScreenPage::presets);
    paint();
    // After saving, the current preset name is the one saved last.
    EXPECT_EQ (screen().presetsReadings.presetName, "loud soft");

    // The last item is the fallback; the loop looks for the row whose name is exactly "Loud", told
    // apart from "loud soft" by case.
    const auto* row = &screen().presetItems.back();
    for (const auto& item : screen().presetItems)
        if (item.kind == 6 && screen().presetNames[item.index] == "Loud")
            row = &item;
    ASSERT_EQ (screen().presetNames[row->index], "Loud");
    // A mouse-down alone loads the preset, with no mouse-up sent.
    screen().mouseDown (mouseAt (screen(), row->area.getCentre(), leftButton()));
    EXPECT_EQ (rig->processor->getPresetName(), "Loud");
    EXPECT_NEAR (rig->processor->captureSettings().limiter.gainDb, 4.0f, 1e-4f);
    EXPECT_EQ (screen().presetsReadings.presetName, "Loud");

    // Menu result 0 leaves the file in place; 1 deletes it and updates the listed names at once,
    // without a tick.
    screen().onPresetMenuResult ("Loud", 0); // dismissed
    EXPECT_TRUE (presetFile ("Loud").existsAsFile());
    screen().onPresetMenuResult ("Loud", 1);
    EXPECT_FALSE (presetFile ("Loud").existsAsFile());
    EXPECT_EQ (screen().presetNames, juce::StringArray ("loud soft"));
}

TEST_F (PresetsOnFiles, FolderButtonMakesAndShowsThePresetFolder)
{
    juce::File shown;
    screen().showFolder = [&shown] (const juce::File& f) { shown = f; };
    screen().setPage (ScreenPage::presets);
    paint();
    // The folder does not exist before the button is used.
    ASSERT_FALSE (folder().exists());

    juce::String title, text;
    screen().onHelp = [&] (const juce::String& t, const juce::String& x) { title = t; text = x; };
    // Hovering the kind 5 item sets the FOLDER help with the full path; clicking it creates the
    // folder and passes it to showFolder.
    for (const auto& item : screen().presetItems)
        if (item.kind == 5)
        {
            screen().mouseMove (mouseAt (screen(), item.area.getCentre()));
            EXPECT_EQ (title, "FOLDER");
            EXPECT_EQ (text, "Opens the preset folder in the file manager: " + folder().getFullPathName());
            screen().mouseDown (mouseAt (screen(), item.area.getCentre(), leftButton()));
        }
    EXPECT_TRUE (folder().isDirectory());
    EXPECT_EQ (shown, folder());
}

TEST_F (PresetsOnFiles, WheelScrollsOnlyWithVerticalMovement)
{
    for (int i = 1; i <= 9; ++i)
        ASSERT_TRUE (rig->processor->savePreset ("Mix " + juce::String (i)));
    // Fields are the horizontal then vertical deltas and three flags, all false here; the point
    // sits over the list.
    auto wheel = [this] (float dy, float dx = 0.0f) {
        juce::MouseWheelDetails d { dx, dy, false, false, false };
        screen().mouseWheelMove (mouseAt (screen(), { 700.0f, 300.0f }), d);
    };

    // Off the presets page the wheel leaves the scroll alone.
    wheel (-1.0f); // not on the presets page
    EXPECT_EQ (screen().presetScroll, 0);
    screen().setPage (ScreenPage::presets);
    wheel (-1.0f);
    EXPECT_EQ (screen().presetScroll, 1);
    wheel (0.0f, -1.0f); // sideways only
    EXPECT_EQ (screen().presetScroll, 1);
    // Five more downward steps from 1 stop at 3, the largest scroll for nine names in six rows.
    for (int i = 0; i < 5; ++i)
        wheel (-1.0f);
    EXPECT_EQ (screen().presetScroll, 3);
    // A positive vertical delta of even 0.5 scrolls back one row.
    wheel (0.5f);
    EXPECT_EQ (screen().presetScroll, 2);
}

// A preset row says where deleting sends the file on this desktop, and the
// file is there afterwards.
TEST_F (PresetsOnFiles, APresetRowNamesTheTrash)
{
    ASSERT_TRUE (rig->processor->savePreset ("Mix"));
    screen().setPage (ScreenPage::presets);
    paint();
    juce::String title, text;
    screen().onHelp = [&] (const juce::String& t, const juce::String& x) { title = t; text = x; };

    const auto rows = presetRows();
    ASSERT_EQ (rows.size(), 1u);
    for (const auto& item : screen().presetItems)
        if (item.kind == 6)
            screen().mouseMove (mouseAt (screen(), item.area.getCentre()));
    EXPECT_EQ (title, "PRESET");
    // Hovering the single preset row ends its help with the Trash hint.
    EXPECT_TRUE (text.endsWith ("Right-click to move it to the Trash.")) << text;

    screen().onPresetMenuResult ("Mix", 1);
    // Result 1 moves the file into Trash/files under the data home.
    EXPECT_TRUE (dataHome().getChildFile ("Trash/files/Mix.quellhaven").existsAsFile());
}

// Every item's help names the places of this desktop: the file manager and
// the Trash, never another system's words for them.
TEST_F (PresetsOnFiles, NoHelpNamesAnotherDesktopsPlaces)
{
    ASSERT_TRUE (rig->processor->savePreset ("Mix"));
    // Setting hasAnalysis and ticking makes the FIT item appear, so its help is included as well.
    rig->processor->listenWork.hasAnalysis.store (true); // FIT is shown too
    rig->tick();
    screen().setPage (ScreenPage::presets);
    paint();

    juce::StringArray texts;
    screen().onHelp = [&texts] (const juce::String& title, const juce::String& text) { texts.add (title + ": " + text); };
    // The loop walks a copy of the items, so it does not rely on presetItems staying unchanged
    // while hovering is handled.
    const auto items = screen().presetItems;
    for (const auto& item : items)
        screen().mouseMove (mouseAt (screen(), item.area.getCentre()));
    // Every help table entry is checked as well, not only the ones this page shows.
    for (const auto& entry : qh::ui::helpTable)
        texts.add (entry.text);

    for (const auto& text : texts)
        for (const auto* word : { "Explorer", "Recycle", "Finder", "Windows" })
            EXPECT_FALSE (text.contains (word)) << text;
    EXPECT_TRUE (texts.contains ("FOLDER: Opens the preset folder in the file manager: " + folder().getFullPathName()));
}
