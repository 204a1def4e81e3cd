/*
 * Drives JUCE components from tests without a real mouse or message loop. MouseDriver keeps the
 * press position, time, modifiers and click count. It builds every event from these, so a
 * mouseDown, mouseDrag and mouseUp sequence looks consistent to the target. runMessagesUntil pumps
 * the system queue by hand. The image helpers render a component and find the box of changed or
 * matching pixels.
 */
#include "support/ComponentDriving.h"

#include <cstdlib>

namespace juce
{
// JUCE's own message pump (declared in its message manager): the modal loops
// that would run it are compiled out, so the tests run it themselves.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace qh::test
{

bool runMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    // The deadline is measured on the millisecond counter, checked only between dispatched
    // messages.
    const auto end = juce::Time::getMillisecondCounter() + (uint32_t) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        // The pump returns false when the queue was empty; the short sleep keeps the wait from
        // spinning.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
    }
    return true;
}

MouseDriver::MouseDriver (juce::Component& c) : target (c) {}

juce::MouseEvent MouseDriver::eventAt (juce::Point<float> p, int numClicks, bool dragged) const
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Pressure 1 and zero orientation, rotation and tilt; the target is both event and originating
    // component, with the down point and time from the last press.
    return juce::MouseEvent (source, p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, juce::Time::getCurrentTime(),
                             downAt, downTime, numClicks, dragged);
}

void MouseDriver::press (juce::Point<float> p, juce::ModifierKeys m, int numClicks)
{
    mods = m;
    // downAt and downTime feed every later event until the next press.
    downAt = last = p;
    downTime = juce::Time::getCurrentTime();
    clicks = numClicks;
    target.mouseDown (eventAt (p, clicks, false));
}

void MouseDriver::dragTo (juce::Point<float> p)
{
    last = p;
    target.mouseDrag (eventAt (p, clicks, true));
}

void MouseDriver::release (juce::Point<float> p)
{
    // A release counts as a drag only when it lands away from the press point.
    const auto dragged = p != downAt;
    last = p;
    const auto released = mods.withoutMouseButtons();
    target.mouseUp (eventAt (p, clicks, dragged));
    // The modifiers lose their buttons only after mouseUp, so the mouseUp event still carries the
    // pressed button.
    mods = released;
}

void MouseDriver::releaseWhereDragged()
{
    release (last);
}

void MouseDriver::dragBy (juce::Point<float> from, juce::Point<float> offset, juce::ModifierKeys m)
{
    press (from, m);
    // Four equal steps; an offset of (40, 0) drags to x + 10, + 20, + 30 and + 40.
    for (int i = 1; i <= 4; ++i)
        dragTo (from + offset * ((float) i / 4.0f));
    release (from + offset);
}

void MouseDriver::doubleClick (juce::Point<float> p)
{
    press (p, juce::ModifierKeys::leftButtonModifier, 1);
    release (p);
    // The second press carries a click count of 2, as a real double-click would.
    press (p, juce::ModifierKeys::leftButtonModifier, 2);
    release (p);
    target.mouseDoubleClick (eventAt (p, 2, false));
}

void MouseDriver::wheel (float deltaY, juce::ModifierKeys m)
{
    mods = m;
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    // Wheel events always land at the component's centre with a click count of 1.
    target.mouseWheelMove (eventAt (target.getLocalBounds().getCentre().toFloat(), 1, false), details);
}

void MouseDriver::enter()
{
    target.mouseEnter (eventAt (target.getLocalBounds().getCentre().toFloat(), 1, false));
}

void MouseDriver::exit()
{
    target.mouseExit (eventAt (target.getLocalBounds().getCentre().toFloat(), 1, false));
}

juce::Image snapshot (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale)
        .convertedToFormat (juce::Image::ARGB);
}

juce::Rectangle<int> differenceBounds (const juce::Image& a, const juce::Image& b, int threshold)
{
    jassert (a.getBounds() == b.getBounds());
    juce::Rectangle<int> bounds;
    bool any = false;

    // Loops over the overlap of both images, so a size mismatch past the debug assert cannot read
    // out of range.
    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > threshold || std::abs (p.getGreen() - q.getGreen()) > threshold
                || std::abs (p.getBlue() - q.getBlue()) > threshold || std::abs (p.getAlpha() - q.getAlpha()) > threshold)
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                // any separates the first hit from the empty rectangle at the origin; later hits
                // grow the union pixel by pixel.
                bounds = any ? bounds.getUnion (pixel) : pixel;
                any = true;
            }
        }

    return bounds;
}

juce::Rectangle<int> pixelBounds (const juce::Image& image, juce::Rectangle<int> area,
                                  const std::function<bool (juce::Colour)>& test)
{
    juce::Rectangle<int> bounds;
    bool any = false;

    // No test function gives an empty rectangle.
    if (! test)
        return bounds;

    // The area is clipped to the image first, so getPixelAt only sees valid coordinates.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                bounds = any ? bounds.getUnion (pixel) : pixel;
                any = true;
            }

    return bounds;
}

} // namespace qh::test
