#pragma once

#include "plugin/ChainSettings.h"
#include "plugin/ListenRecords.h"
#include "ui/EmbeddedResources.h"
#include "ui/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class QuellhavenProcessor;

namespace qh::ui
{

// What the panel hosts in its screen area: the empty screen frame, with the
// members through which the panel feeds the screen and hears from it.
// Message thread only.
class ScreenFrame : public juce::Component
{
public:
    explicit ScreenFrame (QuellhavenProcessor&) : glass (loadImage ("screen_glass")) {}

    std::function<void (const juce::String& title, const juce::String& text)> onHelp;
    std::function<void()> onLeave;
    std::function<void (int band)> onSelectBand;
    std::function<void (int page)> onShowPage;
    std::function<void()> onSaveAs;

    int page = -1;
    int selectedBand = 0;
    int draggedNode = -1;
    qh::ChainSettings settings;
    juce::String headline;
    std::vector<qh::ReportNote> notes;
    int lastChangeCount = -1;

    void updateSpectrum() {}
    void rebuildNodes() {}

    void paint (juce::Graphics& g) override
    {
        g.setColour (palette.screenBackground);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
        if (glass.isValid())
            g.drawImage (glass, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

private:
    juce::Image glass;
};

using PanelScreen = ScreenFrame;

} // namespace qh::ui
