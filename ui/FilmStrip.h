#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace qh::ui
{

// A knob film strip: 61 square frames stacked top to bottom, frame 0 turned
// to -150 degrees, frame 60 to +150, 5 degrees apart.
inline constexpr int filmStripFrames = 61;
inline constexpr float filmStripFirstAngle = -150.0f;
inline constexpr float filmStripDegreesPerFrame = 5.0f;

// The frame that shows a normalised value; values outside 0..1 clamp to the ends.
inline int filmStripFrame (float normalised)
{
    if (! std::isfinite (normalised))
        return 0;

    const auto angle = normalised * 300.0f - 150.0f;
    const auto frame = std::round ((angle + 150.0f) / filmStripDegreesPerFrame); // halves away from zero
    return (int) juce::jlimit (0.0f, (float) (filmStripFrames - 1), frame);
}

// The rows of one frame in a strip of width w.
inline juce::Rectangle<int> filmStripFrameArea (int stripWidth, int frame)
{
    return { 0, stripWidth * frame, stripWidth, stripWidth };
}

} // namespace qh::ui
