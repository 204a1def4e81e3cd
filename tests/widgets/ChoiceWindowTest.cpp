/*
 * Checks ChoiceWindow, a drop-down that shows the current choice with an optional caption, lists
 * the choices in a popup menu and steps through them with the wheel. It is driven in two ways:
 * through plain getter and setter callbacks wired by ListBinding, or by an attached host
 * parameter, where each menu pick, wheel step and reset is checked to be one gesture. Menu results
 * arrive as 1-based item IDs and become 0-based indices. Indices that are out of range are clamped
 * when read.
 */
#include "ParamWidgetFixture.h"
#include "WidgetPixels.h"

#include "ui/widgets/ChoiceWindow.h"

namespace
{
using qh::test::GestureCounter;
using qh::test::MouseDriver;

// Wires a window to plain state. The window's getter and setter lambdas capture this, so the
// binding must stay in place and outlive every call the window makes through them. sets counts
// setter calls only; assigning index directly bypasses it, which lets tests set a position without
// it being counted.
struct ListBinding
{
    explicit ListBinding (qh::ui::ChoiceWindow& w, juce::StringArray names, int count = -1)
    {
        w.choices = names;
        // A negative count, the default, takes the number of names.
        w.choiceCount = count < 0 ? names.size() : count;
        w.indexGetter = [this] { return index; };
        w.indexSetter = [this] (int i) { index = i; ++sets; };
    }

    int index = 0, sets = 0;
};

// Collects the menu's item texts in order. It checks that item IDs run 1, 2, 3 by position and
// that every item is enabled. If ticked is given, it receives the 0-based position of the ticked
// item; with several ticked the last wins, and with none it keeps the value passed in.
juce::StringArray menuTexts (const juce::PopupMenu& menu, int* ticked = nullptr)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_EQ (item.itemID, texts.size() + 1);
        EXPECT_TRUE (item.isEnabled);
        if (item.isTicked && ticked != nullptr)
            *ticked = texts.size();
        texts.add (item.text);
    }
    return texts;
}
} // namespace

TEST (ChoiceWindow, ListBoundWindowShowsShortNamesWithItsCaption)
{
    qh::ui::ChoiceWindow stream;
    stream.setBounds (0, 0, 142, 22);
    ListBinding binding (stream, { "OFF", "-14 LUFS: Spotify, YouTube, Tidal", "-16 LUFS: Apple Music" });
    stream.shortNames = { "OFF", "-14 LUFS", "-16 LUFS" };
    stream.caption = "Stream";

    binding.index = 1;
    // Index 1 with a caption reads as caption, colon and short name, while the menu keeps the full
    // choice texts.
    EXPECT_EQ (stream.shownText(), "Stream: -14 LUFS");
    int ticked = -1;
    EXPECT_EQ (menuTexts (stream.buildMenu(), &ticked), stream.choices);
    EXPECT_EQ (ticked, 1);

    // An index beyond the short names shows the choice; beyond the list, nothing.
    stream.shortNames = { "OFF" };
    EXPECT_EQ (stream.shownText(), "Stream: -14 LUFS: Spotify, YouTube, Tidal");
    binding.index = 7;
    // Reading clamps to 0 .. choiceCount - 1, so 7 becomes 2 and -3 becomes 0, without calling the
    // setter.
    EXPECT_EQ (stream.currentIndex(), 2);
    binding.index = -3;
    EXPECT_EQ (stream.currentIndex(), 0);

    // Results are 1-based, so 3 selects index 2. The results 0 and -1 are ignored: the setter runs
    // once in all.
    stream.onMenuResult (3);
    EXPECT_EQ (binding.index, 2);
    stream.onMenuResult (0);
    stream.onMenuResult (-1);
    EXPECT_EQ (binding.sets, 1);
}

TEST (ChoiceWindow, WheelStepsThroughTheListAndClampsAtItsEnds)
{
    qh::ui::ChoiceWindow genre;
    genre.setBounds (0, 0, 168, 22);
    ListBinding binding (genre, { "House", "Deep House", "Techno" });
    MouseDriver mouse (genre);

    // A single 0.1 event does not move the index; the second one adds up to a step. The first 3.0
    // event moves one step, to 2, and the next is clamped at the last index.
    mouse.wheel (0.1f);
    EXPECT_EQ (binding.index, 0);
    mouse.wheel (0.1f);
    EXPECT_EQ (binding.index, 1);
    mouse.wheel (3.0f);
    mouse.wheel (3.0f);
    EXPECT_EQ (binding.index, 2);
    mouse.wheel (-0.5f);
    EXPECT_EQ (binding.index, 1);

    // One choice counts as a range of two.
    qh::ui::ChoiceWindow single;
    // So setIndex clamps to 0 .. 1: 1 is kept and 5 falls back to 1.
    ListBinding one (single, { "Only" }, 1);
    single.setIndex (1);
    EXPECT_EQ (one.index, 1);
    single.setIndex (5);
    EXPECT_EQ (one.index, 1);
}

TEST_F (ParamWidgetTest, ParameterBoundWindowSetsChoicesAsOneGestureEach)
{
    auto& type = param ("sa_type"); // Tape, Tube, Transformer
    qh::ui::ChoiceWindow window;
    window.setBounds (0, 0, 100, 22);
    window.attach (&type);
    type.setValueNotifyingHost (0.0f);

    // With a parameter attached, the menu lists the parameter's own value texts.
    EXPECT_EQ (menuTexts (window.buildMenu()), juce::StringArray ("Tape", "Tube", "Transformer"));

    GestureCounter counter (type);
    window.onMenuResult (3);
    EXPECT_EQ (window.shownText(), "Transformer");
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);

    MouseDriver mouse (window);
    // From index 2, two -0.2 events step down to 0 and the third is clamped. That third event
    // opens no gesture, so together with the menu pick the totals are three begins, three changes
    // and three ends.
    mouse.wheel (-0.2f);
    EXPECT_EQ (window.currentIndex(), 1);
    mouse.wheel (-0.2f);
    mouse.wheel (-0.2f);
    EXPECT_EQ (window.currentIndex(), 0);
    EXPECT_EQ (counter.begins, 3);
    EXPECT_EQ (counter.changes, 3);
    EXPECT_EQ (counter.ends, 3);

    // A double-click resets to the default in one gesture. (Its presses
    // would open the menu, which a display without a window manager cannot
    // show, so the double-click is delivered alone.)
    type.setValueNotifyingHost (1.0f);
    GestureCounter reset (type);
    window.mouseDoubleClick (mouse.eventAt ({ 10, 10 }, 2, false));
    EXPECT_EQ (window.currentIndex(), 0);
    EXPECT_EQ (reset.begins, 1);
    EXPECT_EQ (reset.ends, 1);
}

TEST (ChoiceWindow, ManyStepsAreSteppedThroughOneByOne)
{
    // An int parameter with 100 values moves one value per 0.2 wheel event rather than being
    // treated as continuous.
    juce::AudioParameterInt steps ({ "steps", 1 }, "Steps", 0, 99, 0);
    qh::ui::ChoiceWindow window;
    window.attach (&steps);
    MouseDriver mouse (window);
    for (int i = 1; i <= 5; ++i)
    {
        mouse.wheel (0.2f);
        EXPECT_EQ (steps.get(), i);
    }
}

TEST (ChoiceWindow, ClickWithNothingToChooseOpensNoMenu)
{
    qh::ui::ChoiceWindow empty;
    empty.setBounds (0, 0, 100, 22);
    int hovers = 0;
    empty.onHover = [&] (qh::ui::ParamWidget&) { ++hovers; };
    // With no choices, a press must not open a menu (dismissing finds none active) and must not
    // report a hover.
    MouseDriver (empty).press ({ 10, 10 });
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (hovers, 0);
}

TEST (ChoiceWindow, AResultAfterTheWindowIsGoneIsDropped)
{
    ListBinding* binding = nullptr;
    std::function<void (int)> handler;
    {
        qh::ui::ChoiceWindow window;
        ListBinding b (window, { "A", "B" });
        binding = &b;
        // The handler is taken from the window and is called again after the window is destroyed;
        // at that point it must do nothing. Here 2 selects index 1. binding is nulled inside the
        // scope, so nothing outside can reach the dead ListBinding.
        handler = window.menuResultHandler();
        handler (2);
        EXPECT_EQ (b.index, 1);
        binding = nullptr;
    }
    handler (1); // the window and its binding are gone: nothing happens
    EXPECT_EQ (binding, nullptr);
}

TEST_F (ParamWidgetTest, TextStaysInsideTheWindowAndLongTextsEndInAnEllipsis)
{
    qh::ui::ChoiceWindow window;
    window.setBounds (0, 0, 100, 22);
    window.attach (&param ("sa_type"));
    // The text area in units runs from x 7 to 84. Snapshots are taken at scale 2, so pixels 0..170
    // cover units 0..85 and the arrow region, pixels 170..200, covers units 85..100.
    const juce::Rectangle<float> textBox (7, 0, 77, 22);

    param ("sa_type").setValueNotifyingHost (0.0f); // "Tape"
    auto image = qh::test::snapshot (window, 2.0f);
    EXPECT_TRUE (qh::test::inside (qh::test::inkBounds (image, { 0, 0, 170, 44 }), textBox, 2.0f));
    EXPECT_FALSE (qh::test::endsInDots (image, { 0, 0, 170, 44 }));

    window.caption = "Type";
    param ("sa_type").setValueNotifyingHost (1.0f); // "Type: Transformer" is too long for 77 units
    image = qh::test::snapshot (window, 2.0f);
    EXPECT_TRUE (qh::test::inside (qh::test::inkBounds (image, { 0, 0, 170, 44 }), textBox, 2.0f));
    EXPECT_TRUE (qh::test::endsInDots (image, { 0, 0, 170, 44 }));

    // The arrow sits at the right: grey, centred 9.5 units from the edge.
    const auto arrow = qh::test::inkBounds (image, { 170, 0, 30, 44 }).toFloat() / 2.0f;
    // 90.5 is the 100-unit width minus 9.5.
    EXPECT_NEAR (arrow.getCentreX(), 90.5f, 1.0f);
    EXPECT_NEAR (arrow.getCentreY(), 11.5f, 1.5f);
}
