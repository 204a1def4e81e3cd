/*
 * Checks NeedleMeter, whose needle follows target through a damped spring stepped by advance. The
 * needle stops at ±45 degrees, recovers from non-finite readings and state, and updates
 * paintedAngle only when it has moved far enough to repaint. HoverMeter has the same needle
 * fields, draws glass over the needle, reports hover and leave, and handles clicks differently.
 */
#include "WidgetPixels.h"

#include "ui/widgets/NeedleMeter.h"

#include <cstring>

namespace
{
// One animation step passed to advance: 1/30.
constexpr float tick = 1.0f / 30.0f;

// Copies the float's bytes, so constants are compared bit for bit rather than within a float
// tolerance.
uint32_t bitsOf (float f)
{
    uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}

// The darkest pixel near a point of a snapshot at scale 2.
int darknessNear (const juce::Image& image, juce::Point<float> p)
{
    // Darkness is read as the highest alpha in a 5 by 5 pixel block around the point, scaled into
    // the scale-2 snapshot.
    int darkest = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            darkest = juce::jmax (darkest, (int) image.getPixelAt (juce::roundToInt (p.x * 2) + dx, juce::roundToInt (p.y * 2) + dy).getAlpha());
    return darkest;
}
} // namespace

TEST (NeedleMeter, SpringConstantsAreTheNamedFloats)
{
    EXPECT_EQ (bitsOf (qh::ui::NeedleMeter::spring), 0x432E198Du);
    EXPECT_EQ (bitsOf (qh::ui::NeedleMeter::damping), 0x419800B9u);
}

TEST (NeedleMeter, StepResponseOvershootsSlightlyAndSettles)
{
    qh::ui::HoverMeter meter;
    meter.target = 30.0f;

    meter.advance (tick);
    // One step toward 30 reaches about 2.51 and is painted at once.
    EXPECT_NEAR (meter.angle, 2.51f, 0.01f);
    EXPECT_FLOAT_EQ (meter.paintedAngle, meter.angle);

    float peak = meter.angle;
    for (int t = 2; t <= 90; ++t)
    {
        meter.advance (tick);
        peak = juce::jmax (peak, meter.angle);
        if (t >= 15)
        {
            EXPECT_NEAR (meter.angle, 30.0f, 0.3f) << "tick " << t;
        }
    }
    // A peak of about 31.07 is an overshoot of 1.07 degrees; from step 15 on, the needle stays
    // within 0.3 of 30.
    EXPECT_NEAR (peak, 31.07f, 0.02f);
}

TEST (NeedleMeter, StopsAtTheEndsWithoutSpeed)
{
    for (const auto target : { 60.0f, -60.0f })
    {
        qh::ui::NeedleMeter meter;
        meter.target = target;
        for (int t = 0; t < 30; ++t)
            meter.advance (tick);
        // Targets beyond the range stop at ±45 with velocity zeroed, so the needle does not bounce
        // off the end.
        EXPECT_FLOAT_EQ (meter.angle, target > 0 ? 45.0f : -45.0f);
        EXPECT_FLOAT_EQ (meter.velocity, 0.0f);
    }
}

TEST (NeedleMeter, RepaintsOnlyForMovesOverATwentiethOfADegree)
{
    qh::ui::NeedleMeter meter;
    meter.advance (0.0f); // one empty substep: nothing moves, but the first call repaints
    EXPECT_FLOAT_EQ (meter.angle, 0.0f);
    EXPECT_FLOAT_EQ (meter.velocity, 0.0f);
    EXPECT_FLOAT_EQ (meter.paintedAngle, 0.0f);

    // A small move is integrated but not painted until it adds up.
    meter.angle = 10.0f;
    meter.target = 10.0f;
    meter.paintedAngle = 10.0f;
    meter.angle = 10.04f;
    // A move of 0.04 from the painted angle stays unpainted; 0.06 crosses a twentieth of a degree
    // and is painted.
    meter.advance (0.0f);
    EXPECT_FLOAT_EQ (meter.paintedAngle, 10.0f);
    meter.angle = 10.06f;
    meter.advance (0.0f);
    EXPECT_FLOAT_EQ (meter.paintedAngle, 10.06f);
}

TEST (NeedleMeter, NonFiniteReadingsNeverFreezeTheNeedle)
{
    qh::ui::NeedleMeter meter;
    meter.setRestAngle (42.0f);
    meter.target = std::numeric_limits<float>::quiet_NaN();
    for (int t = 0; t < 60; ++t)
        meter.advance (tick);
    // A NaN target makes the needle settle at the rest angle of 42.
    EXPECT_NEAR (meter.angle, 42.0f, 0.3f);

    // A poisoned state is reset, and the needle follows good readings again.
    meter.angle = std::numeric_limits<float>::quiet_NaN();
    meter.velocity = std::numeric_limits<float>::infinity();
    meter.target = -10.0f;
    meter.advance (tick);
    EXPECT_TRUE (std::isfinite (meter.angle));
    EXPECT_TRUE (std::isfinite (meter.velocity));
    for (int t = 0; t < 60; ++t)
        meter.advance (tick);
    EXPECT_NEAR (meter.angle, -10.0f, 0.3f);

    meter.target = std::numeric_limits<float>::infinity();
    meter.advance (tick);
    EXPECT_TRUE (std::isfinite (meter.angle));
}

TEST (NeedleMeter, NeedleRunsFromThePivotToItsTipUnderTheGlass)
{
    qh::ui::HoverMeter meter;
    meter.setBounds (0, 0, 128, 104);
    meter.glass = {}; // the needle alone
    const juce::Point<float> pivot (64.0f, 91.0f);

    for (const auto angle : { 0.0f, 30.0f, -42.0f })
    {
        SCOPED_TRACE (angle);
        meter.angle = angle;
        const auto image = qh::test::snapshot (meter, 2.0f);
        const auto r = juce::degreesToRadians (angle);
        const juce::Point<float> dir (std::sin (r), -std::cos (r));
        // Along the needle's direction, the ink is strong at 40 and 69 units, absent at 76 beyond
        // the tip, and almost absent at 6, so the drawn needle starts clear of the pivot.
        EXPECT_GT (darknessNear (image, pivot + dir * 69.0f), 150);
        EXPECT_GT (darknessNear (image, pivot + dir * 40.0f), 200);
        EXPECT_EQ (darknessNear (image, pivot + dir * 76.0f), 0);
        EXPECT_LT (darknessNear (image, pivot + dir * 6.0f), 10);
    }

    // The glass covers the whole meter.
    meter.glass = juce::Image();
    qh::ui::HoverMeter glassed;
    glassed.setBounds (0, 0, 128, 104);
    // A freshly made HoverMeter has valid glass, and that glass changes the picture compared with
    // the glass-less meter.
    EXPECT_TRUE (glassed.glass.isValid());
    EXPECT_FALSE (qh::test::differenceBounds (qh::test::snapshot (meter, 2.0f), qh::test::snapshot (glassed, 2.0f)).isEmpty());
}

TEST (HoverMeter, ReportsHoverAndLetsChildrenPass)
{
    qh::ui::HoverMeter meter;
    meter.setBounds (0, 0, 128, 104);
    int hovers = 0, leaves = 0;
    meter.onHover = [&] { ++hovers; };
    meter.onLeave = [&] { ++leaves; };
    qh::test::MouseDriver mouse (meter);
    mouse.enter();
    mouse.exit();
    EXPECT_EQ (hovers, 1);
    EXPECT_EQ (leaves, 1);

    bool self = false, children = true;
    meter.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    // The meter takes clicks itself for hover but passes none to its children; a plain NeedleMeter
    // takes no clicks itself.
    EXPECT_FALSE (children);

    qh::ui::NeedleMeter plain;
    plain.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
}
