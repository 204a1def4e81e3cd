/*
 * Renders into blank ARGB images through the drawing helpers and counts pixels with any alpha to
 * check where they put ink. The same Graphics context is then reused to check that its colour,
 * opacity and font are as the caller left them. The lamp tests use "lamp_on" from the embedded
 * images, and the text tests use the bold UI font.
 */
#include "ui/Drawing.h"
#include "ui/EmbeddedResources.h"
#include "ui/Fonts.h"

#include <gtest/gtest.h>

namespace
{
// Cleared, so every pixel starts with alpha 0 and any alpha above 0 is ink from the code under
// test.
juce::Image blank (int w, int h) { return { juce::Image::ARGB, w, h, true }; }

// Counts the pixels in area whose alpha is above zero, however faint, so antialiased edges count
// as ink.
int countInk (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}
} // namespace

TEST (DrawImageCentred, DrawsAtHalfSizeCentredAndRestoresTheContext)
{
    const auto lamp = qh::ui::loadImage ("lamp_on");
    ASSERT_FALSE (lamp.isNull());

    // Full and partial opacity both have to leave the context's colour and opacity as they found
    // them.
    for (const auto opacity : { 1.0f, 0.4f })
    {
        auto image = blank (100, 100);
        juce::Graphics g (image);
        g.setColour (juce::Colours::red);
        qh::ui::drawImageCentred (g, lamp, { 50.0f, 50.0f }, opacity);

        // The 70-pixel lamp covers 35 x 35 around the centre and nothing outside.
        EXPECT_GT (countInk (image, { 33, 33, 35, 35 }), 300);
        // With the centre at 50 and a 35-pixel span, ink reaches from about 32.5 to 67.5, so rows
        // 0 to 31 and 68 to 99 must stay clear.
        EXPECT_EQ (countInk (image, { 0, 0, 100, 32 }), 0);
        EXPECT_EQ (countInk (image, { 0, 68, 100, 32 }), 0);

        // The caller's colour and opacity are untouched: a fill afterwards is solid red.
        g.fillRect (0, 0, 10, 10);
        // getARGB is compared so that the alpha counts as well: after a 0.4 draw, full-alpha red
        // shows the opacity was put back.
        EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), juce::Colours::red.getARGB()) << opacity;
    }
}

TEST (DrawImageCentred, NullImageOrNoOpacityDrawsNothing)
{
    auto image = blank (60, 60);
    juce::Graphics g (image);
    g.setColour (juce::Colours::blue.withAlpha (0.5f));
    // A null image, zero opacity and negative opacity must each return without drawing.
    qh::ui::drawImageCentred (g, {}, { 30.0f, 30.0f }, 1.0f);
    qh::ui::drawImageCentred (g, qh::ui::loadImage ("lamp_on"), { 30.0f, 30.0f }, 0.0f);
    qh::ui::drawImageCentred (g, qh::ui::loadImage ("lamp_on"), { 30.0f, 30.0f }, -1.0f);
    EXPECT_EQ (countInk (image, image.getBounds()), 0);

    g.fillRect (0, 0, 4, 4);
    // The half-alpha blue set before the calls still applies, so none of the three early returns
    // changed the context's colour.
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), juce::Colours::blue.withAlpha (0.5f).getAlpha());
}

TEST (DrawSpacedText, SpacesTheLetterAndLeavesTheFontAsItWas)
{
    auto plainImage = blank (300, 20), spacedImage = blank (300, 20);
    auto font = qh::ui::uiBoldFont (12.0f);
    font.setExtraKerningFactor (0.03f);

    {
        juce::Graphics g (plainImage);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText ("CHAIN", juce::Rectangle<float> (0, 0, 300, 20), juce::Justification::centredLeft, false);
    }

    juce::Graphics g (spacedImage);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    // The font already carries 0.03 extra kerning, and the call asks for 0.2, so each gap is
    // expected to widen by the difference, 0.17 of the 12-unit height.
    qh::ui::drawSpacedText (g, "CHAIN", { 0, 0, 300, 20 }, juce::Justification::centredLeft, 0.2f);

    // Font equality alone might not cover every field, so the kerning factor and typeface pointer
    // are checked as well.
    const auto after = g.getCurrentFont();
    EXPECT_TRUE (after == font);
    EXPECT_FLOAT_EQ (after.getExtraKerningFactor(), 0.03f);
    EXPECT_EQ (after.getTypefacePtr(), font.getTypefacePtr());

    // Scans columns from the right and returns the first one with any ink, or -1 if the image is
    // empty.
    auto rightmostInk = [] (const juce::Image& image)
    {
        for (int x = image.getWidth() - 1; x >= 0; --x)
            if (countInk (image, { x, 0, 1, image.getHeight() }) > 0)
                return x;
        return -1;
    };
    // Four gaps of 0.17 x 12 units more than the plain text.
    EXPECT_NEAR (rightmostInk (spacedImage) - rightmostInk (plainImage), 4 * 0.17 * 12.0, 2.0);
}

TEST (DrawSpacedText, EllipsisOnlyWhenAskedFor)
{
    auto render = [] (bool ellipsis)
    {
        auto image = blank (80, 20);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (qh::ui::uiBoldFont (11.6f));
        qh::ui::drawSpacedText (g, "SATURATION CLEAN BELOW", { 0, 0, 60, 20 }, juce::Justification::centredLeft, 0.06f,
                                ellipsis);
        return image;
    };

    const auto dropped = render (false), shortened = render (true);
    // The box is 60 wide inside an 80-wide image, so any ink in columns 60 to 79 would mean the
    // ellipsis text overflowed.
    EXPECT_EQ (countInk (shortened, { 60, 0, 20, 20 }), 0) << "stays inside its box";
    EXPECT_GT (countInk (shortened, { 0, 0, 60, 20 }), 20);

    // Without the flag the glyphs that do not fit are dropped instead.
    EXPECT_NE (countInk (dropped, { 0, 0, 60, 20 }), countInk (shortened, { 0, 0, 60, 20 }));
}
