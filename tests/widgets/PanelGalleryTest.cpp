/*
 * Builds a 1280 by 800 component that holds one of each panel widget at fixed coordinates, with
 * the face image painted beneath them, and checks every key in it at scales 1 and 2. For each key
 * the test probes getComponentAt just inside and just outside the key's face area. It then
 * snapshots a region around the key with the key shown and again with it hidden: the pixels that
 * differ must cover the face and stay within the key's bounds. The keys vector links the two
 * halves, because addKey records each key the constructor makes and only those keys are checked.
 */
#include "WidgetPixels.h"

#include "ui/EmbeddedResources.h"
#include "ui/Palette.h"
#include "ui/widgets/ChainStrip.h"
#include "ui/widgets/ChoiceWindow.h"
#include "ui/widgets/FilmKnob.h"
#include "ui/widgets/HelpWindow.h"
#include "ui/widgets/Key.h"
#include "ui/widgets/Lamp.h"
#include "ui/widgets/LcdText.h"
#include "ui/widgets/NeedleMeter.h"
#include "ui/widgets/Scribble.h"

// The widgets placed as the panel places them, over the panel's face: every
// key shows its face where it takes its clicks. With QH_SCREENSHOT_DIR set the
// picture is written there for a person to look at.
namespace
{
class Gallery : public juce::Component
{
public:
    Gallery()
    {
        // getComponentAt finds nothing in an invisible component, so the gallery is made visible
        // as well as sized; no window is needed.
        setBounds (0, 0, 1280, 800);
        setVisible (true);
        face = qh::ui::loadImage ("face");

        // addKey returns the Key so that setLit can be chained. With the default margin the
        // component is the area grown by 8 on each side, so this key's bounds are 116 by 58 at
        // (218, 624).
        addKey ("bigkey", "LISTEN", { 226, 632, 100, 42 }, 11.5f).setLit (true);
        addKey ("refkey", "LEARN REF", { 226, 744, 100, 26 });
        addKey ("cmpkey", "COMPARE", { 1024, 724, 104, 42 }, 11.5f);
        addKey ("trimkey", "TO TARGET", { 1140, 716, 106, 24 }, 9.4f, qh::ui::palette.faceCream);
        addKey ("widekey", "OVERVIEW", { 984, 470, 120, 24 }).setLit (true);
        // Two keys of the same family with different labels; SCOPED_TRACE prints the label, which
        // tells them apart when one fails.
        addKey ("widekey", "PRESETS", { 1126, 470, 120, 24 });
        addKey ("storekey", "STORE", { 1156, 30, 46, 22 }, 8.6f);
        // Snap keys A to D step 30 along from x 1034, so D sits at 1124. A and B get label alpha
        // 0xE6 and C and D get 0x55, and only A is lit.
        for (int i = 0; i < 4; ++i)
            addKey ("snapkey", juce::String::charToString ((juce::juce_wchar) ('A' + i)), { 1034 + 30 * i, 30, 26, 22 }, 10.0f,
                    qh::ui::palette.keyLabel.withAlpha ((juce::uint8) (i < 2 ? 0xE6 : 0x55)))
                .setLit (i == 0);
        const char* monitors[] = { "MONO", "SIDE", "SMALL", "DELTA" };
        for (int i = 0; i < 4; ++i)
            addKey ("monkey", monitors[i], { 984 + 66 * i, 514, 58, 24 }).setLit (i == 2);
        const char* bands[] = { "HP", "LOW", "1", "2", "3", "HIGH", "LP" };
        // These keys pass margin false, so the component is exactly the area. At 68 wide and 58
        // apart, neighbours overlap by 10 units: key 0 runs to 422 while key 1 starts at 412. That
        // overlap is what the hit tests must settle.
        for (int i = 0; i < 7; ++i)
            addKey ("bandkey", bands[i], { 354 + 58 * i, 738, 68, 40 }, 9.0f, qh::ui::palette.keyLabel, false).setLit (i == 1);
        // Seven unlabelled keys 38 tall and 33 apart, which overlap by 5 units; every one is lit
        // except index 3.
        for (int i = 0; i < 7; ++i)
            addKey ("modkey", "", { 976, 231 + 33 * i, 46, 38 }, 9.4f, qh::ui::palette.keyLabel, false).setLit (i != 3);

        const char* summaries[] = { "4 bands", "3 bands", "Tape 2.5 dB", "", "-0.8 dB", "+6.5 dB", "16-bit" };
        // order maps a strip's slot to the module it shows, and the summary is looked up by
        // module. Slot 1 therefore shows module 2, "Tape 2.5 dB", and is the selected one. Module
        // 3 sits in slot 4, is off, and has an empty summary.
        const int order[] = { 0, 2, 1, 4, 3, 5, 6 };
        for (int i = 0; i < 7; ++i)
        {
            auto& strip = add (std::make_unique<qh::ui::ChainStrip>(), { 1022, 236 + 33 * i, 226, 28 });
            strip.slot = i;
            strip.moduleIndex = order[i];
            strip.on = order[i] != 3;
            strip.selected = i == 1;
            strip.summary = summaries[order[i]];
            strip.dropBelow = i == 3;
        }

        // Knobs 0 to 7 stand in a row from x 392 in steps of 80 at y 648. Knobs 8, 9 and 10 sit at
        // 1046, 1122 and 1198 at y 652. Only knob 9 is made with false.
        for (int i = 0; i < 11; ++i)
        {
            const auto big = i == 9;
            auto knob = qh::ui::makeFilmKnob (! big);
            const int x = i < 8 ? 392 + 80 * i : (i == 8 ? 1046 : (i == 9 ? 1122 : 1198));
            knob->placeAt (x, i < 8 ? 648 : 652);
            addAndMakeVisible (*knob);
            // makeFilmKnob hands back its own unique_ptr, so knobs live in their own vector rather
            // than in owned.
            knobs.push_back (std::move (knob));
        }

        const char* windows[][2] = { { "", "Techno" }, { "", "Punchy" }, { "", "Club  -9 LUFS" }, { "", "Genre target" },
                                     { "Solo", "OFF" }, { "Stream", "-14 LUFS" }, { "Type", "Transformer" }, { "", "Linear" } };
        const juce::Rectangle<int> windowAreas[] = { { 34, 626, 168, 22 }, { 34, 668, 168, 22 },  { 34, 710, 168, 22 },
                                                     { 34, 752, 168, 22 }, { 984, 548, 112, 22 }, { 1104, 548, 142, 22 },
                                                     { 780, 746, 100, 22 }, { 890, 746, 100, 22 } };
        for (int i = 0; i < 8; ++i)
        {
            auto& window = add (std::make_unique<qh::ui::ChoiceWindow>(), windowAreas[i]);
            window.caption = windows[i][0];
            window.choices = { windows[i][1] };
            window.choiceCount = 1;
            // Each window gets one choice and a getter that always answers 0, so it shows that
            // choice.
            window.indexGetter = [] { return 0; };
        }

        auto& help = add (std::make_unique<qh::ui::HelpWindow>(), { 350, 12, 670, 44 });
        help.setHelp ("SATURATION CLEAN BELOW", "Full band",
                      "Play the drop and press LISTEN: it hears up to 20 s and builds the master. With a chain already set "
                      "it asks: fit that chain to what it hears, or build fresh. Press again to finish early.");

        auto& listenLcd = add (std::make_unique<qh::ui::LcdText>(), { 226, 698, 100, 22 });
        listenLcd.mono = true;
        listenLcd.justification = juce::Justification::centred;
        listenLcd.setText ("12.3 / 20 s", qh::ui::palette.brightAmber);
        auto& compareLcd = add (std::make_unique<qh::ui::LcdText>(), { 1140, 748, 106, 22 });
        compareLcd.mono = true;
        compareLcd.textHeight = 10.6f;
        compareLcd.justification = juce::Justification::centred;
        compareLcd.setText ("matched -3.2 dB", qh::ui::palette.lightText);

        const char* titles[] = { "LOW GAIN", "BELL 1", "BELL 2", "BELL 3", "HIGH GAIN", "FREQ", "Q", "A7" };
        const char* values[] = { "+1.5 dB", "-0.8 dB", "0.0 dB", "+0.4 dB", "-1.2 dB", "120 Hz", "0.71", "" };
        for (int i = 0; i < 8; ++i)
        {
            auto& scribble = add (std::make_unique<qh::ui::Scribble>(), { 356 + 80 * i, 684, 72, 34 });
            scribble.title = titles[i];
            scribble.value = values[i];
        }

        auto& gr = add (std::make_unique<qh::ui::HoverMeter>(), { 984, 88, 128, 104 });
        gr.angle = 30.0f;
        auto& lu = add (std::make_unique<qh::ui::HoverMeter>(), { 1120, 88, 128, 104 });
        lu.angle = -12.0f;

        // Each lamp is 36 by 36, centred on its point. The one at x 1076 is given level 0 and the
        // other two level 1.
        for (auto centre : { juce::Point<int> (1244, 34), { 276, 617 }, { 1076, 713 } })
        {
            auto& lamp = add (std::make_unique<qh::ui::Lamp>(), { centre.x - 18, centre.y - 18, 36, 36 });
            lamp.setLevel (centre.x == 1076 ? 0.0f : 1.0f);
        }
    }

    void paint (juce::Graphics& g) override
    {
        // The face is stretched over the whole 1280 by 800 bounds, so its image coordinates need
        // not match the component's.
        g.drawImage (face, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    // Raw pointers into owned, so they stay valid for as long as the gallery lives.
    std::vector<qh::ui::Key*> keys;

private:
    template <typename Widget>
    Widget& add (std::unique_ptr<Widget> widget, juce::Rectangle<int> bounds)
    {
        widget->setBounds (bounds);
        addAndMakeVisible (*widget);
        // The reference is taken before the move, because the unique_ptr is empty afterwards.
        auto& ref = *widget;
        owned.push_back (std::move (widget));
        return ref;
    }

    // Records the key in keys so the test checks it; margin picks between the padded bounds and
    // the bare area.
    qh::ui::Key& addKey (const char* family, const juce::String& label, juce::Rectangle<int> area, float height = 9.4f,
                         juce::Colour colour = qh::ui::palette.keyLabel, bool margin = true)
    {
        auto& key = add (std::make_unique<qh::ui::Key> (family, label, colour), margin ? area.expanded (8) : area);
        key.labelHeight = height;
        keys.push_back (&key);
        return key;
    }

    juce::Image face;
    std::vector<std::unique_ptr<juce::Component>> owned;
    std::vector<std::unique_ptr<qh::ui::FilmKnob>> knobs;
};
} // namespace

TEST (PanelGallery, EveryKeyTakesTheClicksWhereItsFaceIsDrawn)
{
    Gallery gallery;

    for (const auto scale : { 1.0f, 2.0f })
    {
        // The snapshot is used only for the optional file; the checks below take their own
        // snapshots.
        const auto picture = qh::test::snapshot (gallery, scale);

        if (const auto folder = juce::SystemStats::getEnvironmentVariable ("QH_SCREENSHOT_DIR", {}); folder.isNotEmpty())
        {
            const auto file = juce::File (folder).getChildFile ("widgets-x" + juce::String ((int) scale) + ".png");
            // The old file is deleted first, since FileOutputStream appends to an existing file.
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (picture, out);
        }

        for (auto* key : gallery.keys)
        {
            // getFaceArea is in the key's own coordinates. Adding its position puts the face in
            // gallery coordinates, the space getComponentAt expects.
            const auto face = key->getFaceArea() + key->getPosition().toFloat();
            SCOPED_TRACE (key->imageBase + " " + key->label + " " + face.toString());

            // Inside the face, a click reaches this key; just outside it, never.
            for (const auto p : { face.getCentre(), face.getTopLeft() + juce::Point<float> (1.5f, 1.5f),
                                  face.getBottomRight() - juce::Point<float> (1.5f, 1.5f) })
                EXPECT_EQ (gallery.getComponentAt (p.roundToInt()), key) << p.toString();
            for (const auto p : { face.getTopLeft() - juce::Point<float> (1.5f, 1.5f),
                                  face.getBottomRight() + juce::Point<float> (1.5f, 1.5f) })
                EXPECT_NE (gallery.getComponentAt (p.roundToInt()), key) << p.toString();

            // And the key is what the picture shows there: hiding it changes
            // the whole face and nothing outside its component.
            const auto region = key->getBounds().expanded (4);
            // The region is the key's bounds grown by 4, so pixels drawn just outside the
            // component would also show up as a difference.
            const auto shown = gallery.createComponentSnapshot (region, true, scale).convertedToFormat (juce::Image::ARGB);
            key->setVisible (false);
            const auto hidden = gallery.createComponentSnapshot (region, true, scale).convertedToFormat (juce::Image::ARGB);
            // The key is made visible again so that later keys, and the pass at the other scale,
            // see the full gallery.
            key->setVisible (true);
            // The difference box is in snapshot pixels, with threshold 6. Dividing by scale and
            // adding the region's origin brings it back to gallery units; at scale 2, pixel 40 in
            // a region at x 210 becomes 230.
            const auto drawn = qh::test::differenceBounds (shown, hidden, 6).toFloat() / scale + region.getPosition().toFloat();
            // The face shrunk by 1 unit allows for anti-aliased edges that differ by less than the
            // threshold.
            EXPECT_TRUE (drawn.contains (face.reduced (1.0f))) << drawn.toString();
            EXPECT_TRUE (key->getBounds().toFloat().expanded (1.0f).contains (drawn)) << drawn.toString();
        }
    }
}
