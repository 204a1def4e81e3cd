#pragma once

#include "ui/widgets/ScaledImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>

namespace qh::ui
{

// A needle meter: the needle follows its target as a damped spring (2.1 Hz,
// damping ratio 0.72) under a glass. The panel writes the target and calls
// advance once per tick. Takes no mouse events. Message thread only.
class NeedleMeter : public juce::Component
{
public:
    NeedleMeter();

    // Moves the needle by dt seconds, in 480 Hz substeps, and repaints when it
    // moved more than 0.05 degrees since the last repaint.
    void advance (float dt);

    // Where the needle rests with no reading; a non-finite target reads as this.
    void setRestAngle (float degrees) { restAngle = std::isfinite (degrees) ? degrees : 0.0f; }

    juce::Image glass;
    float angle = 0.0f;           // degrees, 0 upright, positive to the right
    float velocity = 0.0f;        // degrees per second
    float target = 0.0f;          // degrees, kept within -45..+45 by the panel
    float paintedAngle = 1000.0f; // the angle at the last repaint

    static constexpr float spring = 174.09981f;  // omega squared, omega = 2 pi 2.1
    static constexpr float damping = 19.000353f; // 2 x 0.72 x omega
    static constexpr float endAngle = 45.0f;

    void paint (juce::Graphics&) override;

private:
    float restAngle = 0.0f;
    ScaledImage glassPixels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NeedleMeter)
};

// A needle meter that reports the pointer entering and leaving it.
class HoverMeter : public NeedleMeter
{
public:
    HoverMeter();

    std::function<void()> onHover, onLeave;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
};

} // namespace qh::ui
