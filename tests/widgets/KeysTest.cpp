/*
 * Checks Key, a button drawn from a family of images (up, lit and down) with an optional caption.
 * Snapshots at scale 2 are compared with the expected image drawn directly, or with a caption-less
 * twin, so the pixel difference is the caption's ink alone. The tests cover which image shows for
 * each lit and pressed state, where the caption sits and whether its alpha carries through. They
 * also cover the order of the press, release, hover and leave callbacks, and that hit-testing
 * takes only points on the drawn key face.
 */
#include "WidgetPixels.h"

#include "ui/EmbeddedResources.h"
#include "ui/Palette.h"
#include "ui/widgets/Key.h"

namespace
{
using qh::test::inkBounds;
using qh::test::snapshot;

// Draws source stretched onto a transparent w by h image: the expected result for a key of half
// that size snapshotted at scale 2.
juce::Image drawnAlone (const juce::Image& source, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.drawImage (source, { 0.0f, 0.0f, (float) w, (float) h }, juce::RectanglePlacement::stretchToFit);
    return image;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    return qh::test::differenceBounds (a, b, 2).isEmpty();
}

std::unique_ptr<qh::ui::Key> makeKey (const char* family, const char* label, juce::Rectangle<int> bounds)
{
    // The TO TARGET key is dark under a cream caption; the others are light.
    const auto colour = juce::String (family) == "trimkey" ? qh::ui::palette.faceCream : qh::ui::palette.keyLabel;
    auto key = std::make_unique<qh::ui::Key> (family, label, colour);
    key->setBounds (bounds);
    return key;
}
} // namespace

TEST (Key, ShowsTheImageOfItsState)
{
    // Pressed wins over lit, so a lit, pressed big key shows its down image. The trim key has no
    // lit image, so when lit it shows its up image.
    const struct { const char* family; bool lit, pressed; const char* shown; } cases[] = {
        { "bigkey", false, false, "bigkey_up" },   { "bigkey", true, false, "bigkey_lit" },
        { "bigkey", true, true, "bigkey_down" },   { "bigkey", false, true, "bigkey_down" },
        { "trimkey", true, false, "trimkey_up" },  { "trimkey", true, true, "trimkey_down" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        const auto image = qh::ui::loadImage (c.family + juce::String ("_up"));
        // Bounds are half the image size, so the scale-2 snapshot matches the image pixel for
        // pixel.
        auto key = makeKey (c.family, "", { 0, 0, image.getWidth() / 2, image.getHeight() / 2 });
        key->setLit (c.lit);
        key->pressed = c.pressed;
        EXPECT_TRUE (sameImage (snapshot (*key, 2.0f), drawnAlone (qh::ui::loadImage (c.shown), image.getWidth(), image.getHeight())));
    }

    auto trim = makeKey ("trimkey", "", { 0, 0, 122, 40 });
    EXPECT_TRUE (trim->litImage.isNull());
    // setImages switches the family, here to one that has a lit image.
    trim->setImages ("snapkey");
    EXPECT_FALSE (trim->litImage.isNull());
    EXPECT_EQ (trim->imageBase, "snapkey");
}

TEST (Key, CaptionInkStaysOnTheFaceAndMovesDownWhilePressed)
{
    const struct { const char* family; const char* label; float height; juce::Rectangle<int> bounds; } cases[] = {
        { "bigkey", "LISTEN", 11.5f, { 0, 0, 116, 58 } },     { "refkey", "LEARN REF", 9.4f, { 0, 0, 116, 42 } },
        { "cmpkey", "COMPARE", 11.5f, { 0, 0, 120, 58 } },    { "trimkey", "TO TARGET", 9.4f, { 0, 0, 122, 40 } },
        { "widekey", "OVERVIEW", 9.4f, { 0, 0, 136, 40 } },   { "storekey", "STORE", 8.6f, { 0, 0, 62, 38 } },
        { "snapkey", "D", 10.0f, { 0, 0, 42, 38 } },          { "monkey", "SMALL", 9.4f, { 0, 0, 74, 40 } },
        { "bandkey", "HIGH", 9.0f, { 0, 0, 68, 40 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto bare = makeKey (c.family, "", c.bounds);
        auto key = makeKey (c.family, c.label, c.bounds);
        key->labelHeight = c.height;

        for (const auto pressed : { false, true })
        {
            bare->pressed = key->pressed = pressed;
            // The ink is the pixel difference from the caption-less key, halved back to units.
            const auto ink = qh::test::differenceBounds (snapshot (*bare, 2.0f), snapshot (*key, 2.0f)).toFloat() / 2.0f;
            ASSERT_FALSE (ink.isEmpty());
            EXPECT_TRUE (key->getFaceArea().reduced (1.0f).contains (ink)) << ink.toString() << " on " << key->getFaceArea().toString();
            // Centred on the face, half a unit up at rest and half down when pressed.
            EXPECT_NEAR (ink.getCentreX(), key->getFaceArea().getCentreX(), 1.5f);
            // For the 58-unit big key that is 28.5 at rest and 29.5 pressed.
            EXPECT_NEAR (ink.getCentreY(), (float) c.bounds.getHeight() * 0.5f + (pressed ? 0.5f : -0.5f), 1.5f);
        }
    }
}

TEST (Key, ADimmedCaptionKeepsItsLowerAlpha)
{
    // Returns the largest drop in green between a bare key and a captioned one, which is how dark
    // the caption ink gets at its strongest.
    auto darkestOf = [] (juce::Colour colour)
    {
        qh::ui::Key key ("snapkey", "A", colour);
        key.labelHeight = 10.0f;
        key.setBounds (0, 0, 42, 38);
        qh::ui::Key bare ("snapkey", "", colour);
        bare.setBounds (0, 0, 42, 38);
        const auto with = snapshot (key, 2.0f), without = snapshot (bare, 2.0f);

        int strongest = 0;
        for (int y = 0; y < with.getHeight(); ++y)
            for (int x = 0; x < with.getWidth(); ++x)
                strongest = juce::jmax (strongest, without.getPixelAt (x, y).getGreen() - with.getPixelAt (x, y).getGreen());
        return strongest;
    };

    const auto full = darkestOf (qh::ui::palette.keyLabel);
    const auto dimmed = darkestOf (qh::ui::palette.keyLabel.withAlpha ((juce::uint8) 0x50));
    EXPECT_GT (full, 100);
    // The dimmed ink must stay below the full darkness scaled by 0x50 / 0xE6, plus 12. For a full
    // value of 200, that is 200 × 80 / 230 + 12, about 81.
    EXPECT_LT (dimmed, full * 0x50 / 0xE6 + 12);
    EXPECT_GT (dimmed, 20);
}

TEST (Key, PressesAndHoverReachTheCallbacks)
{
    auto key = makeKey ("snapkey", "A", { 0, 0, 42, 38 });
    std::vector<std::string> calls;
    key->onPress = [&] (const juce::MouseEvent& e) { calls.push_back (e.mods.isRightButtonDown() ? "right" : "left"); };
    key->onRelease = [&] (const juce::MouseEvent&) { calls.push_back ("release"); };
    key->onHover = [&] { calls.push_back ("hover"); };
    key->onLeave = [&] { calls.push_back ("leave"); };

    qh::test::MouseDriver mouse (*key);
    mouse.enter();
    mouse.press ({ 20, 20 });
    EXPECT_TRUE (key->pressed);
    mouse.release ({ 80, 90 }); // released away from the key: JUCE still sends it here
    EXPECT_FALSE (key->pressed);
    mouse.press ({ 20, 20 }, juce::ModifierKeys::rightButtonModifier);
    mouse.release ({ 20, 20 });
    mouse.exit();

    // Hover comes once on enter, each press reports its button and is followed by its release, and
    // leave comes last.
    EXPECT_EQ (calls, (std::vector<std::string> { "hover", "left", "release", "right", "release", "leave" }));

    // Without callbacks nothing breaks.
    auto plain = makeKey ("snapkey", "B", { 0, 0, 42, 38 });
    qh::test::MouseDriver other (*plain);
    other.enter();
    other.press ({ 20, 20 });
    other.release ({ 20, 20 });
    other.exit();
    EXPECT_FALSE (plain->pressed);
}

TEST (Key, AClickPressesTheKeyDrawnWhereItLands)
{
    // Keys laid out as on the panel: snapshot keys with their shadow margin,
    // band and module keys placed edge to edge with overlapping components.
    juce::Component panel;
    panel.setBounds (0, 0, 1280, 800);
    panel.setVisible (true);
    std::vector<std::unique_ptr<qh::ui::Key>> snaps, bands, modules;

    for (int i = 0; i < 4; ++i)
        snaps.push_back (makeKey ("snapkey", "", juce::Rectangle<int> (1034 + 30 * i, 30, 26, 22).expanded (8)));
    for (int i = 0; i < 7; ++i)
        bands.push_back (makeKey ("bandkey", "", { 354 + 58 * i, 738, 68, 40 }));
    for (int i = 0; i < 7; ++i)
        modules.push_back (makeKey ("modkey", "", { 976, 231 + 33 * i, 46, 38 }));
    for (auto* list : { &snaps, &bands, &modules })
        for (auto& k : *list)
            panel.addAndMakeVisible (*k);

    // Only points on a key's drawn face hit it: 1061 and 1033 lie in the margin of snapshot key 0
    // and fall to the panel. At 414 both band 0 and band 1 components overlap, yet band 0 gets the
    // hit even though band 1 was added later and sits above it. 417 lies in both components but on
    // neither face.
    const struct { int x, y; juce::Component* expected; } cases[] = {
        { 1058, 41, snaps[0].get() }, { 1034, 30, snaps[0].get() }, { 1059, 51, snaps[0].get() },
        { 1061, 41, &panel },         { 1064, 41, snaps[1].get() }, { 1089, 41, snaps[1].get() },
        { 1033, 41, &panel },         { 1149, 41, snaps[3].get() }, { 1155, 41, &panel },
        { 362, 758, bands[0].get() }, { 414, 758, bands[0].get() }, { 417, 758, &panel },
        { 420, 758, bands[1].get() }, { 404, 776, &panel },        { 404, 742, bands[0].get() },
        { 1000, 237, modules[0].get() }, { 1000, 263, modules[0].get() }, { 1000, 266, &panel },
        { 1000, 270, modules[1].get() }, { 980, 250, &panel },       { 1000, 461, modules[6].get() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (panel.getComponentAt (c.x, c.y), c.expected) << c.x << ", " << c.y;
}
