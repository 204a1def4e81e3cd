/*
 * A needle meter. advance runs a damped spring that pulls the angle toward the target, clamps the
 * needle at plus or minus 45 degrees, and repaints once it has moved far enough. paint draws a
 * shadow, then a tapered needle, then the glass image on top. HoverMeter turns mouse events back
 * on and reports the pointer entering and leaving.
 */
#include "ui/widgets/NeedleMeter.h"

#include "ui/EmbeddedResources.h"
#include "ui/Palette.h"

#include <cmath>

namespace qh::ui
{

NeedleMeter::NeedleMeter() : glass (loadImage ("meter_glass"))
{
    setInterceptsMouseClicks (false, false);
}

void NeedleMeter::advance (float dt)
{
    // A NaN reading would otherwise stick in the needle for good.
    const auto pull = std::isfinite (target) ? target : restAngle;
    // A non-finite angle or velocity resets the needle to rest with no motion.
    if (! std::isfinite (angle) || ! std::isfinite (velocity))
    {
        angle = restAngle;
        velocity = 0.0f;
    }

    // A negative or non-finite dt counts as 0. Rounding up keeps each substep at most 1/480 s: dt
    // = 1/60 gives 8 substeps, and dt = 0 gives a single step of zero length.
    dt = std::isfinite (dt) ? juce::jmax (dt, 0.0f) : 0.0f;
    const auto n = juce::jmax ((int) std::ceil (dt * 480.0f), 1);
    const auto h = dt / (float) n;

    // Semi-implicit Euler: the new velocity moves the needle.
    for (int i = 0; i < n; ++i)
    {
        const auto a = (pull - angle) * spring - velocity * damping;
        velocity += a * h;
        angle += velocity * h;
    }

    // Stopping the velocity at an end stop keeps the needle from pressing on past it.
    if (angle < -endAngle || angle > endAngle)
    {
        angle = juce::jlimit (-endAngle, endAngle, angle);
        velocity = 0.0f;
    }

    // paintedAngle starts at 1000, so the first advance always repaints.
    if (std::abs (angle - paintedAngle) > 0.05f)
    {
        paintedAngle = angle;
        repaint();
    }
}

void NeedleMeter::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // The pivot is centred horizontally (by integer division) and sits 13 units above the bottom
    // edge.
    const juce::Point<float> pivot ((float) (w / 2), (float) h - 13.0f);
    // Converts degrees to radians; an angle of 0 points straight up, toward negative y.
    const auto r = angle * 0.017453292f;
    const juce::Point<float> direction (std::sin (r), -std::cos (r));
    const auto tip = pivot + direction * 71.0f;
    const auto base = pivot + direction * 10.0f;

    const juce::Point<float> shadowOffset (1.6f, 2.2f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x29));
    g.drawLine ({ base + shadowOffset, tip + shadowOffset }, 1.8f);

    // Base and tip are always 61 units apart, so the division gives a unit vector along the
    // needle.
    const auto u = (tip - base) / tip.getDistanceFrom (base);
    const juce::Point<float> normal (-u.y, u.x);
    juce::Path needle;
    // The needle tapers from 1.7 units wide at the base to 0.7 at the tip.
    needle.startNewSubPath (base + normal * 0.85f);
    needle.lineTo (tip + normal * 0.35f);
    needle.lineTo (tip - normal * 0.35f);
    needle.lineTo (base - normal * 0.85f);
    needle.closeSubPath();
    g.setColour (palette.ink);
    g.fillPath (needle);

    // The glass is drawn last so it lies over the needle.
    glassPixels.draw (g, glass, { 0.0f, 0.0f, (float) w, (float) h });
}

HoverMeter::HoverMeter()
{
    // Takes mouse events on the meter itself so that enter and exit events arrive; its children
    // still get none.
    setInterceptsMouseClicks (true, false);
}

void HoverMeter::mouseEnter (const juce::MouseEvent&)
{
    if (onHover)
        onHover();
}

void HoverMeter::mouseExit (const juce::MouseEvent&)
{
    if (onLeave)
        onLeave();
}

} // namespace qh::ui
