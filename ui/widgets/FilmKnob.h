#pragma once

#include "ui/widgets/ParamWidget.h"
#include "ui/widgets/ScaledImage.h"

namespace qh::ui
{

// A knob drawn from a film strip: drag up or right to turn it up (horizontal
// motion counts half), Shift for fine steps, the wheel, and a double-click for
// the default. A drag is one host gesture. Message thread only.
class FilmKnob : public ParamWidget
{
public:
    FilmKnob();

    // Centres the knob on a point: its side is the frame size plus 4.
    void placeAt (int cx, int cy);

    juce::Image filmStrip;
    int frameSize = 46;
    float dragStartValue = 0.0f;
    int dragStartIndex = 0;
    float wheelAccumulator = 0.0f;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    bool isStepped() const;

    ScaledImage stripPixels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmKnob)
};

// A small knob ("knobS", 46 units) or a big one ("knobM", 60 units).
std::unique_ptr<FilmKnob> makeFilmKnob (bool small);

} // namespace qh::ui
