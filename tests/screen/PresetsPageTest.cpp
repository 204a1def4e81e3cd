// The presets page: its items, hover help and the actions it calls.
#include "presets/PresetFixture.h"
#include "screen/ScreenRig.h"

#include "model/ModuleOrder.h"
#include "ui/Palette.h"

using qh::test::leftButton;
using qh::test::mouseAt;
using qh::test::ScreenRig;
using qh::ui::ScreenPage;

namespace
{
// Kinds in the order of presetItems, which the tests take as drawing order.
std::vector<int> kinds (const qh::ui::Screen& s)
{
    std::vector<int> k;
    for (const auto& item : s.presetItems)
        k.push_back (item.kind);
    return k;
}

// First item matching both kind and index, or null when none does.
const qh::ui::Screen::PresetItem* findItem (const qh::ui::Screen& s, int kind, int index = 0)
{
    for (const auto& item : s.presetItems)
        if (item.kind == kind && item.index == index)
            return &item;
    return nullptr;
}

// Opens the presets page and paints once, so presetItems exists before any lookup or click.
struct PresetsRig : ScreenRig
{
    PresetsRig()
    {
        screen->setPage (ScreenPage::presets);
        paint();
    }
    // The screen is destroyed in the destructor's body, before any of ScreenRig's own members.
    ~PresetsRig() { screen.reset(); }

    void paint() { (void) render (1.0f, "presets"); }

    // A failed lookup's ASSERT_NE leaves only click itself; the paint afterwards lays out the
    // items again for the new state.
    void click (int kind, int index = 0)
    {
        const auto* item = findItem (*screen, kind, index);
        ASSERT_NE (item, nullptr) << kind << " " << index;
        const auto at = item->area.getCentre();
        screen->mouseDown (mouseAt (*screen, at, leftButton()));
        screen->mouseUp (mouseAt (*screen, at));
        paint();
    }
};

// A home folder of its own, so the page lists no preset of the machine's user.
class PresetsPage : public qh::test::TemporaryHome
{
};
} // namespace

TEST_F (PresetsPage, ItemsInDrawingOrderWithFitOnlyAfterAListen)
{
    PresetsRig rig;
    // Eight recipes, DEFAULT ORDER, four snapshot slots, SAVE AS and FOLDER; no preset rows, since
    // the temporary home holds none.
    const std::vector<int> withoutFit { 1, 1, 1, 1, 1, 1, 1, 1, 7, 2, 2, 2, 2, 4, 5 };
    EXPECT_EQ (kinds (*rig.screen), withoutFit);

    // The disabled FIT button is drawn but takes no click.
    const juce::Point<float> fit (14.0f + 95.0f, 392.0f + 12.0f);
    rig.screen->mouseDown (mouseAt (*rig.screen, fit, leftButton()));
    EXPECT_FALSE (rig.processor->snapshotStore.isFitPending());

    rig.processor->listenWork.hasAnalysis.store (true);
    rig.tick();
    rig.paint();
    auto withFit = withoutFit;
    // FIT appears at position 8, right after the eight recipes.
    withFit.insert (withFit.begin() + 8, 3);
    EXPECT_EQ (kinds (*rig.screen), withFit);
    rig.click (3);
    EXPECT_TRUE (rig.processor->snapshotStore.isFitPending());

    // The items' places.
    EXPECT_EQ (findItem (*rig.screen, 1, 3)->area, juce::Rectangle<float> (14.0f + 315.0f, 52.0f + 64.0f, 301.0f, 58.0f));
    EXPECT_EQ (findItem (*rig.screen, 2, 2)->area, juce::Rectangle<float> (674.0f, 50.0f + 72.0f, 216.0f, 32.0f));
    EXPECT_EQ (findItem (*rig.screen, 5)->area, juce::Rectangle<float> (674.0f + 112.0f, 252.0f, 104.0f, 22.0f));
}

TEST_F (PresetsPage, SnapshotRowsStoreRecallAndClear)
{
    PresetsRig rig;
    // A click on an empty slot stores the settings; a click on a used slot recalls them, so the 3
    // dB gain set in between goes back to 0.
    rig.click (2, 1); // empty: stores
    EXPECT_TRUE (rig.processor->getSnapshot (1).used);
    EXPECT_TRUE (rig.screen->presetsReadings.slots[1].used);

    rig.set ("li_gain", 3.0f);
    rig.click (2, 1); // used: recalls what it stored
    EXPECT_EQ (rig.processor->activeSnapshot(), 1);
    EXPECT_NEAR (rig.processor->captureSettings().limiter.gainDb, 0.0f, 1e-4f);

    // Result 0 keeps the slot, 2 clears it, and 1 stores into empty slot 3.
    rig.screen->onSnapshotMenuResult (1, 0); // dismissed
    EXPECT_TRUE (rig.processor->getSnapshot (1).used);
    rig.screen->onSnapshotMenuResult (1, 2);
    EXPECT_FALSE (rig.processor->getSnapshot (1).used);
    EXPECT_FALSE (rig.screen->presetsReadings.slots[1].used);
    rig.screen->onSnapshotMenuResult (3, 1);
    EXPECT_TRUE (rig.processor->getSnapshot (3).used);
}

TEST_F (PresetsPage, DefaultOrderPutsTheModulesBack)
{
    PresetsRig rig;
    // The first two modules are swapped; the DEFAULT ORDER click writes the default order word
    // back.
    const qh::ModuleOrder swapped { 1, 0, 2, 3, 4, 5, 6 };
    rig.processor->engine.requestedOrder.store (qh::packModuleOrder (swapped));
    rig.click (7);
    EXPECT_EQ (rig.processor->engine.requestedOrder.load(), qh::defaultModuleOrderWord);
}

TEST_F (PresetsPage, HoverHighlightsAndExplainsEachItem)
{
    PresetsRig rig;
    juce::String title, text;
    rig.screen->onHelp = [&] (const juce::String& t, const juce::String& x) { title = t; text = x; };

    rig.screen->mouseMove (mouseAt (*rig.screen, findItem (*rig.screen, 1, 2)->area.getCentre()));
    // hoverPresetItem reads 2 for the third recipe.
    EXPECT_EQ (rig.screen->hoverPresetItem, 2);
    EXPECT_EQ (title, "TAME HARSHNESS");
    EXPECT_TRUE (text.startsWith ("Tighter EQ on loud 2.5-8 kHz"));

    rig.screen->mouseMove (mouseAt (*rig.screen, findItem (*rig.screen, 2, 0)->area.getCentre()));
    EXPECT_EQ (title, "SNAPSHOT A");
    EXPECT_EQ (text, "Empty: click to store the current settings here.");
    rig.processor->storeSnapshot (0);
    rig.tick();
    rig.screen->mouseMove (mouseAt (*rig.screen, findItem (*rig.screen, 2, 0)->area.getCentre() + juce::Point<float> (1.0f, 0.0f)));
    // Once the slot is used, the help switches to the recall and right-click text.
    EXPECT_EQ (text, "Click to recall it. Right-click to store the current settings here, or to clear it.");

    rig.screen->mouseMove (mouseAt (*rig.screen, findItem (*rig.screen, 7)->area.getCentre()));
    EXPECT_EQ (title, "DEFAULT ORDER");
    rig.screen->mouseMove (mouseAt (*rig.screen, findItem (*rig.screen, 4)->area.getCentre()));
    EXPECT_EQ (title, "SAVE AS");
    int saves = 0;
    rig.screen->onSaveAs = [&saves] { ++saves; };
    rig.click (4);
    EXPECT_EQ (saves, 1);

    rig.screen->mouseMove (mouseAt (*rig.screen, { 640.0f, 20.0f }));
    // A point away from every item clears the hover to -1 and shows the page's own help.
    EXPECT_EQ (rig.screen->hoverPresetItem, -1);
    EXPECT_EQ (title, "PRESETS");
    EXPECT_EQ (text, "Recipes steer LISTEN; snapshots and presets recall a whole master.");
}

TEST_F (PresetsPage, RecipesToggleWithEitherButtonAndExcludeEachOther)
{
    PresetsRig rig;
    // Recipes are a bitmask, bit k for recipe index k.
    auto recipes = [&rig] { return rig.processor->listenWork.getChoices().recipes; };
    rig.click (1, 5); // KEEP DYNAMICS
    EXPECT_EQ (recipes(), 1u << 5);
    EXPECT_EQ (rig.screen->presetsReadings.recipes, 1u << 5);
    // Its check box is filled in bright amber; the one beside it is empty.
    const auto image = rig.render (2.0f, "presets-recipe");
    // At scale 2 the chosen recipe's check box is filled in bright amber, and the first recipe's
    // box is not.
    EXPECT_TRUE (qh::test::findColour (image, 2.0f, qh::test::around (329.0f + 10.0f, 180.0f + 11.0f, 1.5f), qh::ui::palette.brightAmber, 10));
    EXPECT_FALSE (qh::test::findColour (image, 2.0f, qh::test::around (14.0f + 10.0f, 180.0f + 11.0f, 1.5f), qh::ui::palette.brightAmber, 40));

    // LOUD AND DENSE with the right button: on, and KEEP DYNAMICS off.
    const auto at = findItem (*rig.screen, 1, 6)->area.getCentre();
    rig.screen->mouseDown (mouseAt (*rig.screen, at, qh::test::rightButton()));
    // The right button toggles too, and switching LOUD AND DENSE on clears KEEP DYNAMICS.
    EXPECT_EQ (recipes(), 1u << 6);
    rig.paint();

    rig.click (1, 0);
    rig.click (1, 6);
    // After clicking recipe 0 and then recipe 6, only recipe 0's bit is left.
    EXPECT_EQ (recipes(), 1u);
}
