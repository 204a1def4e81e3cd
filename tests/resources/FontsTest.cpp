/*
 * Checks the four UI font helpers: each returns a font at the requested height whose typeface has
 * the expected family and style name and yields glyph widths. Rendered ink and measured string
 * widths then confirm that bold is heavier, mono is fixed-width and the title face is narrower.
 */
#include "ui/Fonts.h"

#include <gtest/gtest.h>

namespace
{
// Darkest-pixel count of a text drawn in black on white: a measure of stroke weight.
int inkOf (const juce::Font& font, const juce::String& text)
{
    // Each call makes its own image, so measurements of different fonts never share pixels.
    juce::Image image (juce::Image::RGB, 400, 60, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.setFont (font);
    g.drawText (text, 0, 0, 400, 60, juce::Justification::centredLeft, false);

    int ink = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink += 255 - image.getPixelAt (x, y).getRed();
    return ink;
}
} // namespace

TEST (Fonts, EachHelperGivesANamedEmbeddedTypefaceAtItsHeight)
{
    const struct { juce::Font font; const char* family; const char* style; } cases[] = {
        { qh::ui::uiFont (11.6f), "Liberation Sans", "Regular" },
        { qh::ui::uiBoldFont (11.6f), "Liberation Sans", "Bold" },
        { qh::ui::uiMonoFont (11.6f), "Liberation Mono", "Regular" },
        { qh::ui::uiTitleFont (11.6f), "DejaVu Sans", "Condensed Bold" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.family);
        auto face = c.font.getTypefacePtr();
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), c.family);
        EXPECT_EQ (face->getStyle(), c.style);
        EXPECT_FLOAT_EQ (c.font.getHeight(), 11.6f);
        // A width above 20 units shows that glyphs were actually measured.
        EXPECT_GT (c.font.getStringWidthFloat ("QUELLHAVEN"), 20.0f) << "glyphs come from the embedded face";
    }
}

TEST (Fonts, BoldIsBoldMonoIsMonospacedTitleIsCondensed)
{
    const auto text = juce::String ("GAIN REDUCTION");
    // Bold must put down at least a quarter more ink than regular for the same text and height.
    EXPECT_GT (inkOf (qh::ui::uiBoldFont (20.0f), text), inkOf (qh::ui::uiFont (20.0f), text) * 5 / 4);

    const auto mono = qh::ui::uiMonoFont (14.0f);
    // In a monospaced face eight narrow i's are exactly as wide as eight W's; the proportional
    // sans must give under half.
    EXPECT_FLOAT_EQ (mono.getStringWidthFloat ("iiiiiiii"), mono.getStringWidthFloat ("WWWWWWWW"));
    const auto sans = qh::ui::uiFont (14.0f);
    EXPECT_LT (sans.getStringWidthFloat ("iiiiiiii"), sans.getStringWidthFloat ("WWWWWWWW") * 0.5f);

    // The title face is narrower than the bold sans at the same height.
    EXPECT_LT (qh::ui::uiTitleFont (30.0f).getStringWidthFloat ("QUELLHAVEN"),
               qh::ui::uiBoldFont (30.0f).getStringWidthFloat ("QUELLHAVEN"));
}
