#pragma once

#include "plugin/QuellhavenProcessor.h"
#include "support/Signals.h"
#include "ui/screen/Screen.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace qh::test
{

// A prepared processor with a Screen on it, as the panel holds one.
struct ScreenRig
{
    explicit ScreenRig (double fs = 48000.0)
    {
        processor = std::make_unique<QuellhavenProcessor>();
        processor->setRateAndBufferSizeDetails (fs, 512);
        processor->prepareToPlay (fs, 512);
        screen = std::make_unique<ui::Screen> (*processor);
        screen->setBounds (0, 0, 904, 476);
    }

    ~ScreenRig()
    {
        screen.reset();
        processor->releaseResources();
    }

    // Plays the two channels through the processor in host blocks of 512.
    void play (const std::vector<float>& left, const std::vector<float>& right)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        const int n = (int) left.size();
        for (int offset = 0; offset < n; offset += 512)
        {
            const int m = std::min (512, n - offset);
            buffer.setSize (2, m, false, false, true);
            buffer.copyFrom (0, 0, left.data() + offset, m);
            buffer.copyFrom (1, 0, right.data() + offset, m);
            processor->processBlock (buffer, midi);
        }
    }

    // A sine at a level in dBFS on both channels (the right one inverted
    // for anti-phase), for a number of seconds.
    void playSine (double hz, double dbfs, double seconds, bool antiPhase = false)
    {
        const double fs = processor->engine.sampleRate.load();
        auto left = sine (hz, fs, (int) (seconds * fs), std::pow (10.0, dbfs / 20.0));
        auto right = left;
        if (antiPhase)
            for (auto& s : right)
                s = -s;
        play (left, right);
    }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            screen->tick();
    }

    void set (const char* id, float value) { processor->setParameterValue (id, value); }

    // The Screen as the host's window would show it, at a scale, also written
    // under the build folder for a person to look at.
    juce::Image render (float scale, const juce::String& name)
    {
        auto image = screen->createComponentSnapshot (screen->getLocalBounds(), true, scale);
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("screen-renders");
        folder.createDirectory();
        const auto file = folder.getChildFile (name + "@" + juce::String ((int) scale) + "x.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return image;
    }

    std::unique_ptr<QuellhavenProcessor> processor;
    std::unique_ptr<ui::Screen> screen;
};

inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

// Whether a pixel within the area (screen units) is within tolerance of the
// colour; curves are anti-aliased, so a small area is searched.
inline bool findColour (const juce::Image& image, float scale, juce::Rectangle<float> area, juce::Colour colour, int tolerance = 40)
{
    const auto pixels = (area * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                return true;
    return false;
}

// Whether any pixel within the area (screen units) satisfies the test.
template <typename Test>
bool findPixel (const juce::Image& image, float scale, juce::Rectangle<float> area, Test&& test)
{
    const auto pixels = (area * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                return true;
    return false;
}

inline juce::Rectangle<float> around (float x, float y, float radius = 2.0f)
{
    return { x - radius, y - radius, 2.0f * radius, 2.0f * radius };
}

inline juce::Colour pixelAt (const juce::Image& image, float scale, float x, float y)
{
    return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
}

// A mouse event at a position on the component, as JUCE would deliver it.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, position, now, clicks, false };
}

inline juce::ModifierKeys leftButton() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
inline juce::ModifierKeys rightButton() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

} // namespace qh::test
