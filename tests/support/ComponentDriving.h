#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drives real components as JUCE would: mouse events built on the desktop's
// main mouse source, and snapshots rendered headless. Message thread only.
namespace qh::test
{

class MouseDriver
{
public:
    explicit MouseDriver (juce::Component& target);

    // A press at p (local coordinates) with these modifiers (left button by default).
    void press (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1);
    void dragTo (juce::Point<float> p);
    void release (juce::Point<float> p);
    void releaseWhereDragged();

    // Press, drag to the offset in a few steps, and release there.
    void dragBy (juce::Point<float> from, juce::Point<float> offset,
                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);

    // Two clicks in the order JUCE 7 delivers them: the double-click arrives
    // after the second release.
    void doubleClick (juce::Point<float> p);

    void wheel (float deltaY, juce::ModifierKeys mods = {});
    void enter();
    void exit();

    juce::MouseEvent eventAt (juce::Point<float> p, int clicks, bool dragged) const;

private:
    juce::Component& target;
    juce::Point<float> downAt, last;
    juce::ModifierKeys mods;
    juce::Time downTime;
    int clicks = 1;
};

// Runs the message loop (which the tests otherwise leave alone) until the
// condition holds or the time is up; false on time-out.
bool runMessagesUntil (const std::function<bool()>& condition, int timeoutMs);

// The component rendered into an ARGB image at a scale.
juce::Image snapshot (juce::Component& component, float scale = 1.0f);

// The smallest rectangle holding every pixel whose channels differ by more
// than the threshold between two images of one size; empty when none does.
juce::Rectangle<int> differenceBounds (const juce::Image& a, const juce::Image& b, int threshold = 24);

// The bounds of the pixels that pass a test, in an area of an image.
juce::Rectangle<int> pixelBounds (const juce::Image& image, juce::Rectangle<int> area,
                                  const std::function<bool (juce::Colour)>& test);

} // namespace qh::test
