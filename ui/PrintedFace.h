#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// What is printed on the panel and never changes: the product name, the
// framed sections, the knob scales, the group captions and the two meter
// scales, drawn once into an image at twice the panel's resolution.
// Message thread only (fonts).
namespace qh::ui
{

struct FaceSection
{
    const char* label;
    int x, y, width, height;
};

extern const std::array<FaceSection, 5> faceSections;

// The gap in the top edge of the CONTROLS frame where the page name is written.
juce::Rectangle<float> controlsFrameGap();

// One tick of a printed meter scale; an empty number draws a short tick.
struct MeterTick
{
    float value;
    const char* number;
};

extern const std::array<MeterTick, 11> loudnessScaleTicks;
extern const std::array<MeterTick, 10> gainReductionScaleTicks;

// A caption centred under a point, in the given height.
void drawCaptionBelow (juce::Graphics& g, const juce::String& text, float x, float y, float height);
// A caption beginning at a point, in the small caption size.
void drawCaptionLeft (juce::Graphics& g, const juce::String& text, float x, float y);
// The printed scale of one needle meter over its area.
void drawMeterScale (juce::Graphics& g, juce::Rectangle<float> area, bool gainReduction);

// The whole printed face in panel units on a context of any scale.
void drawPrintedFace (juce::Graphics& g);

// A 2560 x 1600 transparent ARGB image with the printed face drawn at 2x.
juce::Image renderPrintedFaceImage();

} // namespace qh::ui
