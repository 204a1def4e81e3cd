// The printed face: drawn once at twice the panel's resolution, with its
// frames, captions, knob scales and the meters' red zones in their places.
#include "EditorFixture.h"

#include "ui/EmbeddedResources.h"
#include "ui/PrintedFace.h"

#include <cmath>

namespace
{
using qh::test::EditorTest;

// The face is rendered once for all tests of this file.
const juce::Image& face()
{
    static const juce::Image image = qh::ui::renderPrintedFaceImage();
    return image;
}

// The colour printed at a point given in panel units.
juce::Colour printedAt (float x, float y)
{
    return face().getPixelAt (juce::roundToInt (x * 2.0f), juce::roundToInt (y * 2.0f));
}

bool inkIn (juce::Rectangle<float> panelArea)
{
    const auto area = (panelArea * 2.0f).getSmallestIntegerContainer();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (face().getPixelAt (x, y).getAlpha() > 40)
                return true;
    return false;
}

juce::Point<float> polar (juce::Point<float> centre, float radius, float degrees)
{
    const auto a = degrees * juce::MathConstants<float>::pi / 180.0f;
    return { centre.x + radius * std::sin (a), centre.y - radius * std::cos (a) };
}

bool isRed (juce::Colour c) { return c.getAlpha() > 120 && c.getRed() > 120 && c.getGreen() < 90; }

TEST (PrintedFace, IsATransparentImageAtTwiceThePanelSize)
{
    EXPECT_EQ (face().getWidth(), 2560);
    EXPECT_EQ (face().getHeight(), 1600);
    EXPECT_EQ (face().getFormat(), juce::Image::ARGB);
    EXPECT_EQ (printedAt (600.0f, 300.0f).getAlpha(), 0); // the screen area is left to the screen
    EXPECT_TRUE (inkIn ({ 30, 12, 300, 32 }));            // the title
    EXPECT_TRUE (inkIn ({ 20, 63, 1240, 1.5f }));         // the header rule
    EXPECT_TRUE (inkIn ({ 31, 46, 120, 11 }));            // MASTERING PROCESSOR
    EXPECT_TRUE (inkIn ({ 1224, 46, 40, 13 }));           // POWER, under its lamp

    // The model line in orange after the subtitle.
    bool orange = false;
    for (float x = 206.0f; x < 260.0f && ! orange; x += 0.5f)
        for (float y = 47.0f; y < 56.0f && ! orange; y += 0.5f)
            if (const auto c = printedAt (x, y); c.getAlpha() > 200)
                orange = c.getRed() > 200 && c.getGreen() > 120 && c.getGreen() < 190 && c.getBlue() < 100;
    EXPECT_TRUE (orange);
}

TEST (PrintedFace, SectionFramesAreBrokenOnlyByTheirLabelsAndThePageNameGap)
{
    ASSERT_EQ (qh::ui::faceSections.size(), 5u);
    const struct { const char* label; int x, y, w, h; } sections[] = {
        { "METERS", 972, 70, 288, 136 }, { "CHAIN", 972, 216, 288, 366 }, { "LISTEN", 20, 598, 320, 188 },
        { "CONTROLS", 350, 598, 650, 188 }, { "LEVEL", 1010, 598, 250, 188 },
    };

    for (size_t i = 0; i < 5; ++i)
    {
        const auto& s = sections[i];
        SCOPED_TRACE (s.label);
        EXPECT_STREQ (qh::ui::faceSections[i].label, s.label);

        // The frame's left and bottom edges, and its top edge past the label.
        EXPECT_GT (printedAt (s.x + 0.5f, s.y + s.h / 2.0f).getAlpha(), 20);
        EXPECT_GT (printedAt (s.x + s.w / 3.0f, s.y + s.h - 0.5f).getAlpha(), 20);
        EXPECT_GT (printedAt (s.x + s.w * 0.4f, s.y + 0.5f).getAlpha(), 20);
        // Where the label is written the frame line is cut: just past its start.
        EXPECT_EQ (printedAt (s.x + 14.0f, s.y + 0.5f).getAlpha(), 0);
        EXPECT_TRUE (inkIn ({ s.x + 14.0f, s.y - 6.0f, 30.0f, 13.0f }));
    }

    // The gap in the CONTROLS frame where the page name goes.
    for (float x = 868.0f; x < 990.0f; x += 6.0f)
        EXPECT_EQ (printedAt (x, 598.5f).getAlpha(), 0) << x;
    EXPECT_GT (printedAt (850.0f, 598.5f).getAlpha(), 20);
    EXPECT_GT (printedAt (995.0f, 598.5f).getAlpha(), 20);
}

TEST (PrintedFace, OnlyTheFixedKnobsHaveCaptionsAndEndValues)
{
    // Assignable knobs: ticks only; their scribbles are components.
    for (const auto cx : { 392.0f, 632.0f, 952.0f })
    {
        EXPECT_FALSE (inkIn ({ cx - 40, 648 + 23 + 14, 80, 13 })) << cx;
        for (const auto angle : { -150.0f, 150.0f }) // where the end values would be
        {
            const auto p = polar ({ cx, 648.0f }, 40.0f, angle);
            EXPECT_FALSE (inkIn ({ p.x - 8, p.y - 3.5f, 16, 8 })) << cx;
        }
    }

    EXPECT_TRUE (inkIn ({ 1046 - 40, 652 + 23 + 14, 80, 13 }));  // INPUT
    EXPECT_TRUE (inkIn ({ 1122 - 40, 652 + 30 + 14, 80, 13 }));  // GAIN
    EXPECT_TRUE (inkIn ({ 1198 - 40, 652 + 23 + 14, 80, 13 }));  // CEILING

    // End values 40 units out for a small knob, 47 for the big one.
    for (const auto& [cx, r2] : { std::pair { 1046.0f, 40.0f }, std::pair { 1122.0f, 47.0f }, std::pair { 1198.0f, 40.0f } })
    {
        const auto low = polar ({ cx, 652.0f }, r2, -150.0f);
        const auto high = polar ({ cx, 652.0f }, r2, 150.0f);
        EXPECT_TRUE (inkIn ({ low.x - 8, low.y - 4, 16, 8 })) << cx;
        EXPECT_TRUE (inkIn ({ high.x - 8, high.y - 4, 16, 8 })) << cx;
    }
}

TEST (PrintedFace, KnobTicksRunAtTheirRadii)
{
    struct { float cx, cy, r; } knobs[] = { { 392, 648, 23 }, { 1122, 652, 30 }, { 1198, 652, 23 } };
    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.cx);
        const juce::Point<float> c { k.cx, k.cy };
        // Major ticks (k = 0, 5, 10) from R + 4 to R + 9.5; minor ones to R + 7.
        const auto inkAt = [&] (float radius, float angle) {
            const auto p = polar (c, radius, angle);
            return inkIn ({ p.x - 0.5f, p.y - 0.5f, 1.0f, 1.0f });
        };
        for (const auto angle : { -150.0f, 0.0f, 150.0f })
        {
            EXPECT_TRUE (inkAt (k.r + 8.5f, angle)) << angle;
            EXPECT_FALSE (inkAt (k.r + 2.0f, angle)) << angle;
            EXPECT_FALSE (inkAt (k.r + 11.5f, angle)) << angle;
        }
        EXPECT_TRUE (inkAt (k.r + 5.5f, -120.0f));
        EXPECT_FALSE (inkAt (k.r + 9.0f, -120.0f));
    }
}

TEST (PrintedFace, MeterScalesHaveTheirRedZones)
{
    // Gain reduction: red from 6 to 20 dB, left of the pivot.
    const juce::Point<float> gr { 1048.0f, 179.0f };
    for (const auto angle : { -40.0f, -25.0f, -10.0f })
        EXPECT_TRUE (isRed (printedAt (polar (gr, 64.5f, angle).x, polar (gr, 64.5f, angle).y))) << angle;
    for (const auto angle : { 5.0f, 20.0f, 35.0f })
        EXPECT_FALSE (isRed (printedAt (polar (gr, 64.5f, angle).x, polar (gr, 64.5f, angle).y))) << angle;

    // Loudness: red from 0 to +3 LU, right of the pivot, and so are the
    // ticks of +1, +2 and +3 LU.
    const juce::Point<float> lu { 1184.0f, 179.0f };
    for (const auto angle : { 20.0f, 30.0f, 40.0f })
        EXPECT_TRUE (isRed (printedAt (polar (lu, 64.5f, angle).x, polar (lu, 64.5f, angle).y))) << angle;
    for (const auto angle : { -35.0f, -10.0f, 10.0f })
        EXPECT_FALSE (isRed (printedAt (polar (lu, 64.5f, angle).x, polar (lu, 64.5f, angle).y))) << angle;

    const auto tickOf = [&] (float value, float radius) { return polar (lu, radius, qh::ui::luToAngle (value)); };
    EXPECT_TRUE (isRed (printedAt (tickOf (2.0f, 62.0f).x, tickOf (2.0f, 62.0f).y)));
    const auto inkTick = printedAt (tickOf (-10.0f, 62.0f).x, tickOf (-10.0f, 62.0f).y);
    EXPECT_GT (inkTick.getAlpha(), 120);
    EXPECT_FALSE (isRed (inkTick));
}

TEST (PrintedFace, GroupCaptionsTheBandRuleAndTheMeterTitlesArePrinted)
{
    const struct { const char* text; float x, y; } captions[] = {
        { "GENRE", 35, 612 }, { "STYLE", 35, 654 }, { "LOUDNESS", 35, 696 }, { "TONE", 35, 738 },
        { "HEARD", 227, 684 }, { "MONITOR", 985, 498 }, { "SNAPSHOTS", 1035, 15 }, { "BAND", 363, 729 },
    };
    for (const auto& c : captions)
    {
        SCOPED_TRACE (c.text);
        EXPECT_TRUE (inkIn ({ c.x, c.y, 20.0f, 12.0f }));     // starts at its point
        EXPECT_FALSE (inkIn ({ c.x - 6.0f, c.y + 2.0f, 5.0f, 8.0f })); // nothing before it
    }

    // The rule over the band keys, at alpha 107.
    for (const auto x : { 360.0f, 600.0f, 980.0f })
        EXPECT_NEAR (printedAt (x, 726.5f).getAlpha(), 107, 3) << x;
    EXPECT_EQ (printedAt (352.0f, 726.5f).getAlpha(), 0);

    // Each meter's title and unit in ink over its pivot.
    const auto darkInkIn = [] (juce::Rectangle<float> panelArea) {
        const auto area = (panelArea * 2.0f).getSmallestIntegerContainer();
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto c = face().getPixelAt (x, y); c.getAlpha() > 200 && c.getBrightness() < 0.2f)
                    return true;
        return false;
    };
    for (const auto px : { 1048.0f, 1184.0f })
    {
        EXPECT_TRUE (darkInkIn ({ px - 50.0f, 179.0f - 44.0f, 100.0f, 11.0f })) << px;
        EXPECT_TRUE (darkInkIn ({ px - 50.0f, 179.0f - 32.0f, 100.0f, 10.0f })) << px;
    }
}

TEST_F (EditorTest, TheFaceIsRenderedOnceAndComposedOncePerScale)
{
    EXPECT_TRUE (panel().renderedFace.isNull()); // nothing painted yet

    panel().createComponentSnapshot (panel().getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (panel().renderedFace.isValid());
    const auto* rendered = panel().renderedFace.getPixelData();
    const auto* composedAtOne = panel().composedFace.getPixelData();
    EXPECT_EQ (panel().composedFace.getWidth(), 1280);

    tick (3);
    panel().createComponentSnapshot (panel().getLocalBounds(), true, 1.0f);
    EXPECT_EQ (panel().renderedFace.getPixelData(), rendered);
    EXPECT_EQ (panel().composedFace.getPixelData(), composedAtOne);

    panel().createComponentSnapshot (panel().getLocalBounds(), true, 2.0f);
    EXPECT_EQ (panel().renderedFace.getPixelData(), rendered);
    EXPECT_EQ (panel().composedFace.getWidth(), 2560);
}

TEST_F (EditorTest, PaintDrawsThePageNameIntoTheGap)
{
    const auto nameBox = [&] {
        const auto image = panel().createComponentSnapshot ({ 870, 591, 118, 15 }, true, 2.0f);
        int dark = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                dark += image.getPixelAt (x, y).getBrightness() < 0.3f ? 1 : 0;
        return std::pair { image.getPixelAt (2, 2), dark };
    };

    const auto [fill, overviewInk] = nameBox();
    EXPECT_EQ (fill, juce::Colour (0xFFE9E1C8));
    EXPECT_GT (overviewInk, 50);

    panel().showPage (0); // "EQ" is a much shorter name
    const auto [eqFill, eqInk] = nameBox();
    EXPECT_EQ (eqFill, juce::Colour (0xFFE9E1C8));
    EXPECT_GT (eqInk, 10);
    EXPECT_LT (eqInk, overviewInk / 2);
}
} // namespace

namespace
{
TEST_F (EditorTest, TheComposedFaceIsTheFaceWithThePrintOverItAtEachScale)
{
    auto& p = panel();
    const auto face = qh::ui::loadImage ("face");
    ASSERT_EQ (face.getWidth(), 2560);

    // At twice the size: each pixel the face's, or the print's where it covers it.
    p.createComponentSnapshot (p.getLocalBounds(), true, 2.0f);
    const auto atTwice = p.composedFace;
    ASSERT_EQ (atTwice.getWidth(), 2560);
    EXPECT_EQ (atTwice.getFormat(), juce::Image::RGB);
    for (const auto& [x, y] : { std::pair { 1200, 600 }, std::pair { 100, 1500 }, std::pair { 2500, 40 } })
        EXPECT_EQ (atTwice.getPixelAt (x, y), face.getPixelAt (x, y)) << x << ", " << y; // nothing printed there
    const auto onTitle = [&] {
        for (int x = 60; x < 600; ++x)
            if (p.renderedFace.getPixelAt (x, 56).getAlpha() == 255)
                return x;
        return -1;
    }();
    ASSERT_GT (onTitle, 0);
    EXPECT_EQ (atTwice.getPixelAt (onTitle, 56), p.renderedFace.getPixelAt (onTitle, 56).withAlpha (1.0f));

    // At the design size: each pixel the mean of the four it stands for.
    p.createComponentSnapshot (p.getLocalBounds(), true, 1.0f);
    const auto once = p.composedFace;
    ASSERT_EQ (once.getWidth(), 1280);
    for (const auto& [x, y] : { std::pair { 15, 31 }, std::pair { 600, 300 }, std::pair { 1000, 700 }, std::pair { 1122, 615 } })
    {
        int sum[3] {};
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
            {
                const auto c = atTwice.getPixelAt (2 * x + dx, 2 * y + dy);
                sum[0] += c.getRed(), sum[1] += c.getGreen(), sum[2] += c.getBlue();
            }
        const auto c = once.getPixelAt (x, y);
        EXPECT_NEAR (c.getRed(), sum[0] / 4.0, 1.0) << x << ", " << y;
        EXPECT_NEAR (c.getGreen(), sum[1] / 4.0, 1.0) << x << ", " << y;
        EXPECT_NEAR (c.getBlue(), sum[2] / 4.0, 1.0) << x << ", " << y;
    }

    // A small display's scale: resampled to the window's pixels.
    p.createComponentSnapshot (p.getLocalBounds(), true, 0.7975f);
    EXPECT_EQ (p.composedFace.getWidth(), 1021);
    EXPECT_EQ (p.composedFace.getHeight(), 638);
}
} // namespace
