/*
 * Checks the passive widgets one at a time from pixel snapshots at scale 2. Ink boxes are divided
 * back into component units by the shared helpers. Lamp level filtering and blending, LcdText and
 * HelpWindow boxes and ellipses, Scribble centring, and whether these widgets take clicks are each
 * tested on their own instance.
 */
#include "WidgetPixels.h"

#include "ui/Palette.h"
#include "ui/widgets/HelpWindow.h"
#include "ui/widgets/Lamp.h"
#include "ui/widgets/LcdText.h"
#include "ui/widgets/Scribble.h"

namespace
{
using qh::test::inkBounds;
using qh::test::inside;
using qh::test::snapshot;

// Long enough to overflow the help window's text box, so that the last visible line is cut with an
// ellipsis.
const juce::String longHelp = "Play the drop and press LISTEN: it hears up to 20 s and builds the master. With a chain "
                              "already set it asks: fit that chain to what it hears, or build fresh. Press again to "
                              "finish early. Then it explains every decision on the overview page, one note for each "
                              "module it set, so that nothing it does stays hidden from the engineer.";
} // namespace

TEST (Lamp, LevelIgnoresSmallStepsButAlwaysTurnsOff)
{
    // Each case gives start, requested and expected stored level. Steps of 0.015 either way are
    // ignored while 0.03 is taken. Going to 0 is always taken, even from 0.01, yet rising from 0
    // by 0.01 is not. Values out of range clamp to 0 or 1, and NaN leaves the level as it was.
    const struct { float from, to, stored; } cases[] = {
        { 0.5f, 0.51f, 0.5f }, { 0.5f, 0.515f, 0.5f }, { 0.5f, 0.53f, 0.53f }, { 0.01f, 0.0f, 0.0f },
        { 0.5f, -1.0f, 0.0f }, { 0.5f, 2.0f, 1.0f },   { 0.0f, 0.01f, 0.0f },  { 0.5f, 0.485f, 0.5f },
        { 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.5f },
    };

    for (const auto& c : cases)
    {
        qh::ui::Lamp lamp;
        // The starting level is written straight to the field so that setLevel's filtering does
        // not apply to the setup.
        lamp.level = c.from;
        lamp.setLevel (c.to);
        EXPECT_FLOAT_EQ (lamp.level, c.stored) << c.from << " -> " << c.to;
    }
}

TEST (Lamp, DrawsTheLitImageOverTheUnlitOneAtItsLevel)
{
    qh::ui::Lamp lamp;
    lamp.setBounds (0, 0, 36, 36);
    const auto off = snapshot (lamp, 2.0f);
    lamp.setLevel (1.0f);
    const auto on = snapshot (lamp, 2.0f);
    lamp.setLevel (0.5f);
    const auto half = snapshot (lamp, 2.0f);

    // At scale 2, pixel (36, 36) is the centre of the 36 by 36 lamp, where the lit and unlit
    // images overlap.
    auto brightness = [] (const juce::Image& i) { return i.getPixelAt (36, 36).getBrightness(); };
    EXPECT_GT (brightness (on), brightness (half));
    EXPECT_GT (brightness (half), brightness (off));
    // Both images sit at half size on the centre: nothing past the 35-unit square.
    EXPECT_TRUE (inside (inkBounds (on), { 0.5f, 0.5f, 35.0f, 35.0f }, 2.0f));
}

TEST (LcdText, TextStaysInItsBoxAndEndsInAnEllipsisWhenTooLong)
{
    for (const auto mono : { false, true })
    {
        SCOPED_TRACE (mono ? "mono" : "sans");
        qh::ui::LcdText lcd;
        lcd.setBounds (0, 0, 100, 22);
        lcd.mono = mono;
        lcd.justification = juce::Justification::centred;

        lcd.setText ("12.3 / 20 s", qh::ui::palette.brightAmber);
        auto image = snapshot (lcd, 2.0f);
        // The ink must keep 7 units clear on each side of the 100-unit box. Its centre, halved
        // back from pixels, must land within 2 of 50.
        EXPECT_TRUE (inside (inkBounds (image), { 7.0f, 0.0f, 86.0f, 22.0f }, 2.0f));
        EXPECT_NEAR (inkBounds (image).toFloat().getCentreX() / 2.0f, 50.0f, 2.0f);
        EXPECT_FALSE (qh::test::endsInDots (image, image.getBounds()));

        lcd.setText ("analysing the heard audio", qh::ui::palette.lightText);
        image = snapshot (lcd, 2.0f);
        EXPECT_TRUE (inside (inkBounds (image), { 7.0f, 0.0f, 86.0f, 22.0f }, 2.0f));
        EXPECT_TRUE (qh::test::endsInDots (image, image.getBounds()));
    }

    qh::ui::LcdText lcd;
    // Setting the same text with a new colour must still change the colour.
    lcd.setText ("x", qh::ui::palette.lightText);
    lcd.setText ("x", qh::ui::palette.brightAmber);
    EXPECT_EQ (lcd.colour, qh::ui::palette.brightAmber);
}

TEST (HelpWindow, TitleValueAndTextEachStayInTheirBoxes)
{
    qh::ui::HelpWindow help;
    help.setBounds (0, 0, 670, 44);

    // The title sits above the value in a 150-wide left column, and the text takes the rest to the
    // right.
    const juce::Rectangle<float> titleBox (10, 4, 150, 17), valueBox (10, 21, 150, 16), textBox (160, 4, 500, 36);
    const struct { juce::String title, value, text; juce::Rectangle<float> box; } parts[] = {
        { "LIMITER RELEASE", "", "", titleBox },
        { "", "-12.5 dB", "", valueBox },
        { "", "", "How fast the limiter lets go after a peak.", textBox },
        { "", "", longHelp, textBox },
    };

    // Each part is set with the other two empty, so all the ink found belongs to that one part.
    for (const auto& part : parts)
    {
        help.setHelp (part.title, part.value, part.text);
        const auto ink = inkBounds (snapshot (help, 2.0f));
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_TRUE (inside (ink, part.box, 2.0f)) << ink.toString();
    }

    // Three lines at most, the last ending in an ellipsis.
    help.setHelp ("", "", longHelp);
    auto image = snapshot (help, 2.0f);
    // The area is in 2x pixels, which is component units (160, 28) to (660, 40): the third line of
    // the text box.
    EXPECT_TRUE (qh::test::endsInDots (image, { 320, 8 + 48, 1000, 24 }));

    // A title too long for its column is shortened with an ellipsis.
    help.setHelp ("SATURATION CLEAN BELOW", "Full band", "");
    image = snapshot (help, 2.0f);
    // The area {0, 0, 340, 42} in pixels is the left 170 by 21 units, where the title row lies.
    EXPECT_TRUE (inside (inkBounds (image, { 0, 0, 340, 42 }), titleBox, 2.0f));
    EXPECT_TRUE (qh::test::endsInDots (image, { 0, 0, 340, 42 }));

    // Repeating a title and then changing only the value must still update the value.
    help.setHelp ("SATURATION CLEAN BELOW", "Full band", "");
    help.setHelp ("SATURATION CLEAN BELOW", "24.0 Hz", "");
    EXPECT_EQ (help.value, "24.0 Hz");
}

TEST (Scribble, TitleAndValueSitCentredInTheirRows)
{
    qh::ui::Scribble scribble;
    scribble.setBounds (0, 0, 72, 34);

    scribble.title = "RELEASE";
    auto ink = inkBounds (snapshot (scribble, 2.0f));
    // Rows are checked in component units: title in y 2 to 16, value in y 16 to 32. Both must be
    // centred on x 36, half of 72.
    EXPECT_TRUE (inside (ink, { 3, 2, 66, 14 }, 2.0f));
    EXPECT_NEAR (ink.toFloat().getCentreX() / 2.0f, 36.0f, 1.5f);

    scribble.title = {};
    scribble.value = "120 ms";
    ink = inkBounds (snapshot (scribble, 2.0f));
    EXPECT_TRUE (inside (ink, { 3, 16, 66, 16 }, 2.0f));
    EXPECT_NEAR (ink.toFloat().getCentreX() / 2.0f, 36.0f, 1.5f);
}

TEST (TextWidgets, ClicksGoToWhatLiesBeneath)
{
    juce::Component panel;
    panel.setBounds (0, 0, 400, 200);
    panel.setVisible (true);
    qh::ui::Lamp lamp;
    qh::ui::LcdText lcd;
    qh::ui::HelpWindow help;
    qh::ui::Scribble scribble;
    lamp.setBounds (0, 0, 36, 36);
    lcd.setBounds (50, 0, 100, 22);
    help.setBounds (0, 50, 300, 44);
    scribble.setBounds (0, 120, 72, 34);
    for (auto* c : std::initializer_list<juce::Component*> { &lamp, &lcd, &help, &scribble })
        panel.addAndMakeVisible (c);

    // Each point lies inside one of the four widgets. Getting the panel back means the click falls
    // through to what lies beneath.
    for (const auto& p : { juce::Point<int> (18, 18), { 100, 11 }, { 150, 70 }, { 36, 137 } })
        EXPECT_EQ (panel.getComponentAt (p), &panel) << p.toString();
}
