// The PRESETS page: the recipes LISTEN builds with, the fit to the last
// listen, the default order, the four snapshots and the preset files.
#include "ui/screen/Screen.h"

#include "listen/GenreTables.h"
#include "model/ModuleOrder.h"
#include "plugin/QuellhavenProcessor.h"
#include "plugin/Trash.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/screen/PageTexts.h"
#include "ui/screen/RecipeDescriptions.h"

namespace qh::ui
{

namespace
{
// Each PresetItem stores one of these kinds so the mouse handlers and help know what a hit area
// is. The values only need to be distinct; item.index picks the recipe, snapshot slot or preset
// within a kind.
enum ItemKind
{
    recipeItem = 1,
    snapshotItem = 2,
    fitItem = 3,
    saveAsItem = 4,
    folderItem = 5,
    presetItem = 6,
    defaultOrderItem = 7
};

// Number of preset rows shown at once; pageText::presetRange counts with the same six.
constexpr int visiblePresetRows = 6;

juce::Rectangle<float> box (float x, float y, float w, float h) { return { x, y, w, h }; }

// Gives every group caption the same grey, letter-spaced bold style.
void groupCaption (juce::Graphics& g, const char* text, juce::Rectangle<float> area)
{
    g.setColour (palette.grey);
    g.setFont (uiBoldFont (10.0f));
    drawSpacedText (g, text, area, juce::Justification::centredLeft, 0.12f);
}

// Converts an alpha fraction to a byte with rounding: 0.12 gives 31 and 0.07 gives 18.
juce::uint8 alphaOf (float fraction) { return (juce::uint8) juce::roundToInt (fraction * 255.0f); }
} // namespace

// Paints a button row and registers it as a hit area only when enabled, so a disabled row can be
// neither hovered nor clicked.
void Screen::paintPresetsRow (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label, int kind, bool enabled)
{
    // hoverPresetItem holds a list position from the previous mouse move. Comparing it with the
    // current size before this row is pushed gives the position this row is about to take. Every
    // item on the page uses the same test.
    const bool hovered = enabled && hoverPresetItem == (int) presetItems.size();
    g.setColour (hovered ? palette.brightAmber.withAlpha ((juce::uint8) 0x24) : palette.gridDark);
    g.fillRoundedRectangle (area, 3.0f);

    const auto border = ! enabled ? palette.gridMajor : hovered ? palette.brightAmber : palette.lightText.withAlpha ((juce::uint8) 0xB2);
    g.setColour (border);
    g.drawRoundedRectangle (area, 3.0f, 1.0f);
    g.setFont (uiBoldFont (9.6f));
    drawSpacedText (g, label, area, juce::Justification::centred, 0.1f);

    if (enabled)
        presetItems.push_back ({ area, kind, 0 });
}

// Repaints the page and rebuilds presetItems from scratch in drawing order: eight recipes, FIT
// when enabled, DEFAULT ORDER, four snapshots, SAVE AS, FOLDER, then the visible presets. The
// mouse handlers index into this list, so changing the order or which rows get pushed changes each
// item's index.
void Screen::paintPresetsPage (juce::Graphics& g)
{
    const auto& pr = presetsReadings;
    const float sx = sideArea.getX(), sw = sideArea.getWidth();
    // Cleared first because every hit area is pushed again below; a leftover entry would keep
    // reacting after the page changed.
    presetItems.clear();

    paintPageHeader (g, "PRESETS", pageText::presetsSubtitle (pr.fitSourceValid, pr.basisName, pr.hasAnalysis));

    // Recipes, two columns of four.
    groupCaption (g, "RECIPES", box (14, 30, 200, 14));
    g.setFont (uiFont (10.0f));
    g.drawText ("stack them: LISTEN builds with them", box (84, 30, 300, 14), juce::Justification::centredLeft, false);

    for (int k = 0; k < 8; ++k)
    {
        // Columns are 315 px apart and rows 64 px apart. Recipe 5 lands at x 329, y 180, and the
        // last row ends at 302, above the note at 316.
        const float x = 14.0f + 315.0f * (float) (k % 2), y = 52.0f + 64.0f * (float) (k / 2);
        // Bit k of the recipes mask decides whether recipe k is ticked.
        const bool on = (pr.recipes >> k) & 1u;
        const juce::Rectangle<float> area (x, y, 301.0f, 58.0f);
        if (hoverPresetItem == (int) presetItems.size())
        {
            g.setColour (palette.brightAmber.withAlpha (0.08f));
            g.fillRoundedRectangle (area, 3.0f);
        }

        g.setColour (on ? palette.brightAmber : palette.grey);
        g.drawRect (box (x + 4, y + 5, 12, 12), 1.2f);
        if (on)
            g.fillRect (box (x + 7, y + 8, 6, 6));

        g.setColour (on ? palette.brightAmber : palette.lightText);
        g.setFont (uiBoldFont (11.2f));
        drawSpacedText (g, juce::String (recipeNames[k]).toUpperCase(), box (x + 24, y + 2, 277, 17), juce::Justification::centredLeft, 0.06f);

        g.setColour (palette.lightText.withAlpha (on ? 0.85f : 0.6f));
        g.setFont (uiFont (10.0f));
        g.drawFittedText (recipeDescriptions[(size_t) k], box (x + 24, y + 19, 275, 38).toNearestInt(), juce::Justification::topLeft, 3, 1.0f);

        // Recipes have no enabled state, so all eight always register and can always be hovered.
        presetItems.push_back ({ area, recipeItem, k });
    }

    g.setColour (palette.grey);
    g.setFont (uiFont (10.2f));
    g.drawFittedText ("Recipes decide which modules LISTEN may use and how far each may move; the genre or reference still decides "
                      "where the tone goes, the target how loud. KEEP DYNAMICS and LOUD AND DENSE exclude each other. "
                      "Changing a recipe rebuilds the master from the last listen.",
                      juce::Rectangle<int> (14, 316, 616, 44), juce::Justification::topLeft, 3, 1.0f);

    groupCaption (g, "FIT", box (14, 372, 200, 14));
    // This row is disabled without an analysis, so it is not pushed and the index of every later
    // item shifts down by one.
    paintPresetsRow (g, box (14, 392, 190, 24), "FIT TO THE LAST LISTEN", fitItem, pr.hasAnalysis);
    g.setColour (palette.lightText.withAlpha (0.75f));
    g.setFont (uiFont (10.2f));
    g.drawFittedText ("Keeps " + pr.basisName + ": modules, order and character. Solves EQ corrections, thresholds and gain for this track. "
                      "LISTEN offers the same each time you press it.",
                      juce::Rectangle<int> (218, 388, 412, 34), juce::Justification::topLeft, 2, 1.0f);
    paintPresetsRow (g, box (14, 436, 190, 24), "DEFAULT ORDER", defaultOrderItem, true);

    // Snapshots.
    groupCaption (g, "SNAPSHOTS", box (sx, 30, sw, 14));
    for (int r = 0; r < 4; ++r)
    {
        // Rows are 36 px apart: slot D starts at 158 and ends at 190, above the note at 196.
        const float y = 50.0f + 36.0f * (float) r;
        const auto& slot = pr.slots[r];
        const bool active = r == pr.activeSnapshot;
        const juce::Rectangle<float> row (sx, y, sw, 32.0f);
        // The active slot gets the stronger fill even when not hovered; a hovered slot gets the
        // fainter one.
        if (active || hoverPresetItem == (int) presetItems.size())
        {
            g.setColour (palette.brightAmber.withAlpha (alphaOf (active ? 0.12f : 0.07f)));
            g.fillRoundedRectangle (row, 3.0f);
        }

        g.setColour (active ? palette.brightAmber : slot.used ? palette.lightText : palette.grey);
        g.setFont (uiBoldFont (13.0f));
        // Slots are lettered A to D from the row index.
        g.drawText (juce::String::charToString ((juce::juce_wchar) ('A' + r)), box (sx + 4, y, 18, 32), juce::Justification::centred, false);

        g.setFont (uiFont (9.8f));
        if (slot.used)
        {
            g.setColour (palette.lightText.withAlpha (0.85f));
            g.drawText (slot.label, box (sx + 26, y + 2, sw - 28, 14), juce::Justification::centredLeft, true);
            g.setColour (palette.grey);
            g.drawText (pageText::snapshotGain (slot.chainGainDb, slot.chainGainKnown),
                        box (sx + 26, y + 16, sw - 28, 13), juce::Justification::centredLeft, true);
        }
        else
        {
            g.setColour (palette.grey);
            g.drawText ("empty: click to store", box (sx + 26, y, sw - 28, 32), juce::Justification::centredLeft, false);
        }
        presetItems.push_back ({ row, snapshotItem, r });
    }

    g.setColour (palette.grey);
    g.setFont (uiFont (9.8f));
    g.drawFittedText (pageText::snapshotNote (pr.snapshotMatchDb),
                      box (sx, 196, sw, 28).toNearestInt(), juce::Justification::topLeft, 2, 1.0f);

    // Preset files.
    groupCaption (g, "YOUR PRESETS", box (sx, 234, sw, 14));
    paintPresetsRow (g, box (sx, 252, 104, 22), "SAVE AS", saveAsItem, true);
    paintPresetsRow (g, box (sx + 112, 252, 104, 22), "FOLDER", folderItem, true);

    const int count = presetNames.size();
    if (count == 0)
    {
        g.setColour (palette.grey);
        g.setFont (uiFont (9.8f));
        g.drawFittedText ("None yet. SAVE AS keeps the whole master as a file you can load into any session.",
                          box (sx, 282, sw, 40).toNearestInt(), juce::Justification::topLeft, 3, 1.0f);
    }

    // Shows at most six names starting at presetScroll, and stops early when the list runs out.
    for (int i = 0; i < visiblePresetRows && presetScroll + i < count; ++i)
    {
        const int index = presetScroll + i;
        const float y = 282.0f + 22.0f * (float) i;
        const auto& name = presetNames[index];
        // The preset whose name matches the loaded one is highlighted like the active snapshot.
        const bool current = name == pr.presetName;
        const juce::Rectangle<float> row (sx, y, sw, 20.0f);
        if (current || hoverPresetItem == (int) presetItems.size())
        {
            g.setColour (palette.brightAmber.withAlpha (alphaOf (current ? 0.12f : 0.07f)));
            g.fillRoundedRectangle (row, 3.0f);
        }
        g.setColour (current ? palette.brightAmber : palette.lightText.withAlpha ((juce::uint8) 0xD9));
        g.setFont (uiFont (10.4f));
        g.drawText (name, box (sx + 8, y, sw - 8, 20), juce::Justification::centredLeft, true);
        // Stores the index into presetNames, not the row number, so a scrolled list still hits the
        // right name.
        presetItems.push_back ({ row, presetItem, index });
    }

    if (count > visiblePresetRows)
    {
        g.setColour (palette.grey);
        g.setFont (uiMonoFont (9.0f));
        g.drawText (pageText::presetRange (presetScroll, count),
                    box (sx, 416, sw, 12), juce::Justification::centredLeft, false);
    }
}

// Returns the help text for an item and writes its heading into title. Indexes are clamped to the
// tables so a bad index cannot read past them. For an unknown kind, title is left as given and the
// text is empty.
juce::String Screen::presetItemHelp (const PresetItem& item, juce::String& title) const
{
    const auto& pr = presetsReadings;
    switch (item.kind)
    {
        case recipeItem:
            title = juce::String (recipeNames[juce::jlimit (0, 7, item.index)]).toUpperCase();
            return recipeDescriptions[(size_t) juce::jlimit (0, 7, item.index)];
        case snapshotItem:
            title = "SNAPSHOT " + juce::String::charToString ((juce::juce_wchar) ('A' + item.index));
            // The text follows the used flag, matching what a left click does in presetsMouseDown.
            return pr.slots[juce::jlimit (0, 3, item.index)].used
                       ? "Click to recall it. Right-click to store the current settings here, or to clear it."
                       : "Empty: click to store the current settings here.";
        case fitItem:
            title = "FIT";
            return "Keeps " + pr.basisName + " (modules, order, character) and solves its EQ corrections, thresholds and gain "
                   "for the recording LISTEN already heard.";
        case saveAsItem:
            title = "SAVE AS";
            return "Saves the whole master as a preset file: settings, order, genre, style, recipes and target.";
        case folderItem:
            title = "FOLDER";
            return "Opens the preset folder in the file manager: " + presetFolderPath();
        case presetItem:
            title = "PRESET";
            return "Click to load it: it replaces everything until you LISTEN again, which then offers to fit it. "
                   "Right-click to move it to the " + juce::String (qh::trashName) + ".";
        case defaultOrderItem:
            title = "DEFAULT ORDER";
            return "Puts the modules back in the default order. The limiter and dither always come last.";
        default:
            return {};
    }
}

void Screen::presetsMouseMove (juce::Point<float> position)
{
    // -1 means the pointer is over no item.
    int hovered = -1;
    for (int i = 0; i < (int) presetItems.size(); ++i)
        if (presetItems[(size_t) i].area.contains (position))
            hovered = i;

    // Repaints only when the hovered item changes, because the highlight depends on
    // hoverPresetItem.
    if (hovered != hoverPresetItem)
    {
        hoverPresetItem = hovered;
        repaint();
    }
    setMouseCursor (hovered >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    if (hovered < 0)
    {
        showHelp ("PRESETS", "Recipes steer LISTEN; snapshots and presets recall a whole master.");
        return;
    }
    juce::String title;
    const auto text = presetItemHelp (presetItems[(size_t) hovered], title);
    // An empty title means presetItemHelp had nothing for this kind, so the previous help stays.
    if (title.isNotEmpty())
        showHelp (title, text);
}

// Acts on the first hit area under the click. Right-click opens a menu for snapshots and preset
// files; other clicks act at once.
void Screen::presetsMouseDown (const juce::MouseEvent& event)
{
    const PresetItem* item = nullptr;
    for (const auto& candidate : presetItems)
        if (candidate.area.contains (event.position))
        {
            item = &candidate;
            break;
        }
    if (item == nullptr)
        return;

    const bool rightClick = event.mods.isRightButtonDown();
    // Copied so the switch and the menu callbacks work on values rather than a pointer into
    // presetItems, which the next paint clears.
    const auto chosen = *item;
    const auto target = localAreaToGlobal (chosen.area.toNearestInt());
    // Menus call back after this method returns, possibly after the screen is gone. The
    // SafePointer is then null and the callback does nothing.
    juce::Component::SafePointer<Screen> safe (this);

    switch (chosen.kind)
    {
        case recipeItem:
            toggleRecipe (chosen.index);
            break;
        case snapshotItem:
            if (rightClick)
            {
                juce::PopupMenu menu;
                menu.addItem (1, "Store the current settings here");
                // Clear is enabled only for a used slot.
                menu.addItem (2, "Clear", presetsReadings.slots[juce::jlimit (0, 3, chosen.index)].used);
                menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (target), [safe, slot = chosen.index] (int result) {
                    if (safe != nullptr)
                        safe->onSnapshotMenuResult (slot, result);
                });
            }
            else if (presetsReadings.slots[juce::jlimit (0, 3, chosen.index)].used)
            {
                // A left click recalls a used slot and stores into an empty one.
                processor.recallSnapshot (chosen.index);
            }
            else
            {
                processor.storeSnapshot (chosen.index);
            }
            break;
        case fitItem:
            // Checks the processor's own flag, not the copied reading the page was painted from.
            if (processor.listenWork.hasAnalysis.load())
                fitToLastListen();
            break;
        case saveAsItem:
            if (onSaveAs)
                onSaveAs();
            break;
        case folderItem:
            revealPresetFolder();
            break;
        case presetItem:
            if (rightClick)
            {
                juce::PopupMenu menu;
                const auto name = presetNames[chosen.index];
                menu.addItem (1, "Move \"" + name + "\" to the " + juce::String (qh::trashName));
                // The name is captured rather than the index, because a rescan before the menu
                // answers can change which name an index points at.
                menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (target), [safe, name] (int result) {
                    if (safe != nullptr)
                        safe->onPresetMenuResult (name, result);
                });
            }
            else if (juce::isPositiveAndBelow (chosen.index, presetNames.size()))
            {
                // Loads only while the index is still inside presetNames.
                loadPresetNamed (presetNames[chosen.index]);
            }
            break;
        case defaultOrderItem:
            // The default order word is written only when the default order passes the
            // module-order check.
            if (qh::isValidModuleOrder (qh::defaultModuleOrder))
                processor.engine.requestedOrder.exchange (qh::defaultModuleOrderWord);
            break;
        default:
            break;
    }

    // Whatever was clicked, the page shows the processor's answer at once and
    // reads the preset folder again.
    lastPresetScan = 0;
    // Setting lastPresetScan to 0 just above lifts the one-second throttle in scanPresetFolder, so
    // this refresh rereads the folder now.
    refreshPresets();
    repaint();
}

// Result 1 stores and 2 clears. A dismissed menu returns 0, which leaves everything as it was
// without refreshing.
void Screen::onSnapshotMenuResult (int slot, int result)
{
    if (result == 1)
        processor.storeSnapshot (slot);
    else if (result == 2)
        processor.clearSnapshot (slot);
    else
        return;

    refreshPresets();
    repaint();
}

// Only result 1, the menu's single entry, deletes. Whether the delete succeeds or fails, the
// folder is reread at once so the list matches the disk.
void Screen::onPresetMenuResult (const juce::String& name, int result)
{
    if (result != 1)
        return;

    deletePresetNamed (name);
    lastPresetScan = 0;
    refreshPresets();
    repaint();
}

// Copies fresh readings from the processor, then rescans the folder. The rescan happens at most
// once a second unless lastPresetScan was set to 0.
void Screen::refreshPresets()
{
    takePresetsReadings (processor, presetsReadings);
    scanPresetFolder();
}

} // namespace qh::ui
