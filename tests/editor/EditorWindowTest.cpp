// The editor window: its scale to the display, its size, and the panel's
// single transform.
#include "EditorFixture.h"

#include "ui/PanelLayout.h"

namespace
{
using qh::ui::editorScaleFor;

TEST (EditorScale, FollowsTheMainDisplaysUserArea)
{
    const struct
    {
        int width, height;
        float scale;
        int windowWidth, windowHeight;
    } cases[] = {
        { 1300, 890, 1.0f, 1280, 800 },   // just large enough
        { 1920, 1040, 1.0f, 1280, 800 },  // never scaled up
        { 3840, 2100, 1.0f, 1280, 800 },
        { 1366, 728, 0.7975f, 1021, 638 }, // the height decides
        { 1299, 2000, 1279.0f / 1280.0f, 1279, 799 }, // the width decides
        { 800, 500, 0.6f, 768, 480 },      // the lower bound
        { 10, 10, 0.6f, 768, 480 },        // smaller than the border
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto scale = editorScaleFor (juce::Rectangle<int> (0, 40, c.width, c.height));
        EXPECT_FLOAT_EQ (scale, c.scale);
        EXPECT_EQ (juce::roundToInt (1280.0f * scale), c.windowWidth);
        EXPECT_EQ (juce::roundToInt (800.0f * scale), c.windowHeight);
    }
}

TEST (EditorScale, IsOneWithoutADisplay)
{
    EXPECT_FLOAT_EQ (editorScaleFor (std::nullopt), 1.0f);
}

} // namespace

namespace
{
using qh::test::EditorTest;

TEST_F (EditorTest, OpensAtTheScaleOfThisDisplayWithThePanelUnscaledInside)
{
    // Under the virtual display (at least 1920 x 1080) the scale is 1; with
    // no display at all it is 1 as well.
    const auto expected = editorScaleFor (qh::ui::mainDisplayUserArea());
    EXPECT_FLOAT_EQ (editor->getScale(), expected);
    EXPECT_EQ (editor->getWidth(), juce::roundToInt (1280.0f * expected));
    EXPECT_EQ (editor->getHeight(), juce::roundToInt (800.0f * expected));
    EXPECT_FALSE (editor->isResizable());
    EXPECT_TRUE (editor->isOpaque());

    ASSERT_EQ (editor->getNumChildComponents(), 1);
    EXPECT_EQ (editor->getChildComponent (0), &panel());
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (0, 0, 1280, 800));
    EXPECT_EQ (panel().getTransform(), juce::AffineTransform::scale (expected));
}

TEST_F (EditorTest, ScalingChangesOnlyTheTransform)
{
    // A smaller display: the controls keep their panel-unit layout.
    const auto before = panel().listenKey.getBounds();
    panel().setTransform (juce::AffineTransform::scale (0.7975f));
    EXPECT_EQ (panel().listenKey.getBounds(), before);
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (0, 0, 1280, 800));

    // The key is found where it is drawn, in window coordinates.
    editor->setVisible (true);
    const auto centre = juce::Point<float> (276.0f, 653.0f);
    const auto inWindow = editor->getLocalPoint (&panel(), centre);
    EXPECT_NEAR (inWindow.x, 276.0f * 0.7975f, 0.01f);
    EXPECT_EQ (editor->getComponentAt (inWindow.roundToInt()), &panel().listenKey);
}

TEST_F (EditorTest, PaintsItsOwnBackgroundBehindThePanel)
{
    panel().setVisible (false);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (0xff1a1a1a));
    EXPECT_EQ (image.getPixelAt (1270, 790), juce::Colour (0xff1a1a1a));
}
} // namespace
