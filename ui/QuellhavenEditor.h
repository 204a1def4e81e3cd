#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

class QuellhavenProcessor;

namespace qh::ui
{
class Panel;

// The editor's scale for the main display's user area (the part the task bar
// leaves free): the 1280 x 800 panel with a border of 20 x 90 units, between
// 0.6 and 1.0. Without a display (no X server) the scale is 1.
float editorScaleFor (std::optional<juce::Rectangle<int>> mainDisplayUserArea);

// The main display's user area, if the desktop has a main display.
std::optional<juce::Rectangle<int>> mainDisplayUserArea();
} // namespace qh::ui

// The plug-in's window: one front panel, scaled to fit the main display by a
// single transform. Not resizable. Message thread only.
class QuellhavenEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuellhavenEditor (QuellhavenProcessor& processor);
    ~QuellhavenEditor() override;

    void paint (juce::Graphics& g) override;

    qh::ui::Panel& getPanel() { return *panel; }
    float getScale() const { return scale; }

private:
    std::unique_ptr<qh::ui::Panel> panel;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuellhavenEditor)
};
