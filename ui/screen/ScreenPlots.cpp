// Plots the pages share: a log-band spectrum, four seconds of a level
// history and a minute of loudness.
#include "ui/screen/Screen.h"

#include "ui/Palette.h"

namespace qh::ui
{

// One point per log band at its centre's x; 0 dB sits at the plot top and -90 dB or less at the
// bottom, so -45 dB lands at half height. values must hold bandCount entries.
void Screen::drawCurve (juce::Graphics& g, const float* values, juce::Colour colour)
{
    juce::Path line;
    for (int i = 0; i < SpectrumAnalysis::bandCount; ++i)
    {
        const juce::Point<float> point (freqToX (SpectrumAnalysis::bandCentre (i)),
                                        plotArea.getY() + plotArea.getHeight() * juce::jlimit (0.0f, 1.0f, -values[i] / 90.0f));
        if (i == 0)
            line.startNewSubPath (point);
        else
            line.lineTo (point);
    }

    // The fill is the line closed along the plot's bottom edge, drawn faintly beneath the stroked
    // line.
    auto shape = line;
    shape.lineTo (plotArea.getRight(), plotArea.getBottom());
    shape.lineTo (plotArea.getX(), plotArea.getBottom());
    shape.closeSubPath();
    g.setColour (colour.withAlpha ((juce::uint8) 0x1a));
    g.fillPath (shape);
    g.setColour (colour);
    g.strokePath (line, juce::PathStrokeType (1.0f));
}

// The values spread evenly over the width, with index 0 at the left, and are clamped to lo..hi.
// With fromTop set, lo sits at the top and larger values hang downward.
void Screen::drawRingHistory (juce::Graphics& g, const float* values, juce::Rectangle<float> area, float lo, float hi,
                              juce::Colour colour, bool fromTop, bool filled)
{
    constexpr int n = ScreenReadings::levelHistoryLength;
    juce::Path line;
    for (int i = 0; i < n; ++i)
    {
        // Example: with lo -60 and hi 0, a value of -30 gives t equal to half the area height.
        const float t = (juce::jlimit (lo, hi, values[i]) - lo) / (hi - lo) * area.getHeight();
        const juce::Point<float> point (area.getX() + (float) i * area.getWidth() / (float) (n - 1),
                                        fromTop ? area.getY() + t : area.getBottom() - t);
        if (i == 0)
            line.startNewSubPath (point);
        else
            line.lineTo (point);
    }

    if (filled)
    {
        // The fill closes toward the edge the values grow from, the top when fromTop is set and
        // the bottom otherwise.
        const float baseline = fromTop ? area.getY() : area.getBottom();
        auto shape = line;
        shape.lineTo (area.getRight(), baseline);
        shape.lineTo (area.getX(), baseline);
        shape.closeSubPath();
        g.setColour (colour.withAlpha ((juce::uint8) 0x38));
        g.fillPath (shape);
    }
    g.setColour (colour);
    g.strokePath (line, juce::PathStrokeType (1.2f));
}

void Screen::drawLoudnessHistory (juce::Graphics& g, const float* values, juce::Rectangle<float> plot, juce::Colour colour,
                                  float thickness)
{
    constexpr int n = ScreenReadings::historyLength;
    constexpr float lo = -36.0f, hi = 0.0f;
    juce::Path line;
    bool open = false;
    for (int i = 0; i < n; ++i)
    {
        const float v = values[i];
        // Values below -42 count as unmeasured and break the line, so historyFloor's -100 leaves
        // gaps. Values from -42 to -36 draw along the bottom edge.
        if (v < lo - 6.0f)
        {
            open = false; // nothing measured here: the line breaks
            continue;
        }
        const juce::Point<float> point (plot.getX() + (float) i * plot.getWidth() / (float) (n - 1),
                                        plot.getBottom() - juce::jlimit (0.0f, 1.0f, (v - lo) / (hi - lo)) * plot.getHeight());
        if (open)
            line.lineTo (point);
        else
            line.startNewSubPath (point);
        open = true;
    }
    g.setColour (colour);
    g.strokePath (line, juce::PathStrokeType (thickness));
}

} // namespace qh::ui
