/*
 * A rotary knob that shows its normalised value as one frame of a film strip image. mouseDown
 * records the starting value and index. mouseDrag turns the pointer offset into a whole step index
 * for parameters with 2 to 15 steps, and into a continuous value otherwise; it opens a host
 * gesture on the first real change, and mouseUp closes it. The wheel steps or nudges the value.
 * makeFilmKnob chooses the frame size and the image.
 */
#include "ui/widgets/FilmKnob.h"

#include "ui/EmbeddedResources.h"
#include "ui/FilmStrip.h"

#include <cmath>

namespace qh::ui
{

namespace
{
// A stepped knob moves one step per 22 units of drag.
constexpr float unitsPerStep = 22.0f;
// For a continuous knob, 220 units of drag cover the whole range, or 900 with Shift held.
constexpr float unitsFullRange = 220.0f;
constexpr float unitsFullRangeFine = 900.0f;
} // namespace

FilmKnob::FilmKnob() = default;

std::unique_ptr<FilmKnob> makeFilmKnob (bool small)
{
    auto knob = std::make_unique<FilmKnob>();
    knob->frameSize = small ? 46 : 60;
    knob->filmStrip = loadImage (small ? "knobS" : "knobM");
    knob->setRepaintsOnMouseActivity (false);
    return knob;
}

void FilmKnob::placeAt (int cx, int cy)
{
    // A 46-unit frame gives a 50-unit square centred on (cx, cy), with integer halving.
    const auto s = frameSize + 4;
    setBounds (cx - s / 2, cy - s / 2, s, s);
}

bool FilmKnob::isStepped() const
{
    const auto n = parameterSteps();
    // Parameters with 2 to 15 steps move in whole steps; any other count is turned smoothly.
    return n >= 2 && n <= 15;
}

void FilmKnob::mouseDown (const juce::MouseEvent&)
{
    dragStartValue = value;
    dragStartIndex = currentIndex();

    if (onHover)
        onHover (*this);
}

void FilmKnob::mouseDrag (const juce::MouseEvent& event)
{
    if (parameter == nullptr)
        return;

    const auto offset = event.getOffsetFromDragStart(); // whole units, halves to even
    // Upward motion (negative y) counts in full and rightward motion at half: 20 up and 10 right
    // gives 20 + 5 = 25.
    const auto distance = (float) offset.x * 0.5f - (float) offset.y;

    if (isStepped())
    {
        const auto n = parameterSteps();
        // The index is measured from the index at the press: starting at 2, a distance of 50
        // rounds 2.27 to 2, giving 4, which is then clamped to 0..n-1.
        const auto index = juce::jlimit (0, n - 1, dragStartIndex + (int) std::round (distance / unitsPerStep));
        // The gesture opens only if the new index changes the parameter.
        openGestureIfChanging ((float) index / (float) (n - 1));
        setIndex (index);
        return;
    }

    // The target is relative to the value at the press: from 0.5, 55 units up gives 0.75, or 0.561
    // with Shift; setNormalised clamps it to 0..1.
    const auto target = dragStartValue + distance / (event.mods.isShiftDown() ? unitsFullRangeFine : unitsFullRange);
    openGestureIfChanging (target);
    setNormalised (target);
}

void FilmKnob::mouseUp (const juce::MouseEvent&)
{
    closeGesture();
}

void FilmKnob::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (parameter == nullptr)
        return;

    if (isStepped())
    {
        // One step per event at most; the remainder is dropped.
        wheelAccumulator += wheel.deltaY * 6.0f;
        if (std::abs (wheelAccumulator) >= 1.0f)
        {
            setIndex (currentIndex() + (wheelAccumulator > 0.0f ? 1 : -1));
            wheelAccumulator = 0.0f;
        }
        return;
    }

    // No gesture is open here, so each wheel event is a complete gesture of its own; a deltaY of
    // 0.1 moves the value by 0.025.
    setNormalised (value + wheel.deltaY * 0.25f);
}

void FilmKnob::paint (juce::Graphics& g)
{
    if (filmStrip.isNull())
        return;

    // Without a parameter the knob shows the middle of its range.
    const auto frame = filmStripFrame (parameter != nullptr ? value : 0.5f);

    if (g.getClipBounds().intersects (getLocalBounds()))
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        stripPixels.drawFrame (g, filmStrip, frame, filmStripFrames, getLocalBounds().toFloat());
    }
}

} // namespace qh::ui
