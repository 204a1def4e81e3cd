#pragma once

#include "ui/PanelLayout.h"
#include "ui/PanelScreen.h"
#include "ui/PanelTimer.h"
#include "ui/widgets/ChainStrip.h"
#include "ui/widgets/ChoiceWindow.h"
#include "ui/widgets/FilmKnob.h"
#include "ui/widgets/HelpWindow.h"
#include "ui/widgets/Key.h"
#include "ui/widgets/Lamp.h"
#include "ui/widgets/LcdText.h"
#include "ui/widgets/NeedleMeter.h"
#include "ui/widgets/Scribble.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QuellhavenProcessor;

namespace qh::ui
{

// What the six upper choice windows show; they repaint when it changes.
struct ChoiceState
{
    int bandSolo = 0, loudness = 0, style = 0, genre = 0, streamPreview = 0;
    bool useReference = false;

    bool operator== (const ChoiceState& other) const
    {
        return bandSolo == other.bandSolo && loudness == other.loudness && style == other.style && genre == other.genre
               && streamPreview == other.streamPreview && useReference == other.useReference;
    }
    bool operator!= (const ChoiceState& other) const { return ! operator== (other); }
};

// A key made from its row of the key table: family, label and label colour.
class TableKey : public Key
{
public:
    explicit TableKey (PanelKey key);
};

// The front panel: 1280 x 800 units with its face, keys, knobs, windows,
// meters, chain list and the screen. It pulls everything it shows from the
// processor on a 33 ms timer; its controls send commands back.
// Message thread only.
class Panel : public juce::Component,
              public juce::Timer
{
public:
    static constexpr int tickIntervalMs = 33;

    explicit Panel (QuellhavenProcessor& processor);
    ~Panel() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override; // the tick

    //==============================================================================
    // Construction (Panel.cpp).
    void setupKey (Key& key, juce::Rectangle<int> area, const juce::String& helpId, const juce::String& title);
    void setupChoice (ChoiceWindow& window, juce::Rectangle<int> area, const juce::String& helpId, const juce::String& title);
    void wireHoverHelp (ParamWidget& widget);
    void renderFace();

    //==============================================================================
    // Hover help (PanelCommands.cpp).
    void showWidgetHelp (ParamWidget& widget);
    void showGainReductionHelp();
    void showLoudnessMeterHelp();
    void showDefaultHelp();

    // Keys.
    void onListenKey();
    void onListenMenuResult (int result);
    void onLearnRefKey();
    void onSnapshotKey (int slot, const juce::MouseEvent& event);
    void onSnapshotMenuResult (int slot, int result);
    void toggleStoreArmed();
    void toggleCompare();
    void onToTargetKey (const juce::MouseEvent& event);
    void toggleMonoMonitor();
    void toggleSideMonitor();
    void toggleSmallMonitor();
    void toggleDeltaMonitor();
    void togglePresetsPage();
    void toggleModuleAtSlot (int slot);

    // The list-bound choice windows.
    int getGenreChoice() const;
    void setGenreChoice (int index);
    int getStyleChoice() const;
    void setStyleChoice (int index);
    int getLoudnessChoice() const;
    void onLoudnessChoice (int index);
    int getToneChoice() const;
    void setToneChoice (int index);
    int getBandSolo() const;
    void setBandSolo (int index);
    int getStreamPreview() const;
    void setStreamPreview (int index);

    // The chain list.
    void onChainStripClick (int slot);
    void showChainDropIndicator (int slot, float dy);
    void onChainDrop (int slot, float dy);

    // Pages and bands.
    void showPage (int page);
    void selectBand (int band);
    void refreshPage();
    void bindChoice (ChoiceWindow& window, const juce::String& id);

    // Presets.
    void showSavePresetDialog();
    void onSavePresetResult (int result);

    // Tick helpers (PanelTimer.cpp).
    void refreshScribbles();

    //==============================================================================
    // Seams for the parts of the desktop a test cannot drive: the clock, and
    // showing a menu or a dialog (both report their result asynchronously).
    std::function<uint32_t()> clock;
    std::function<void (const juce::PopupMenu& menu, juce::Component& target, std::function<void (int)> onResult)> launchMenu;
    std::function<void (juce::AlertWindow& dialog, std::function<void (int)> onResult)> launchDialog;

    //==============================================================================
    QuellhavenProcessor& processor;
    juce::Image faceImage;
    juce::Image renderedFace;

    std::vector<std::unique_ptr<FilmKnob>> knobs;
    std::array<FilmKnob*, 8> assignableKnobs {};

    ChoiceWindow genreWindow, styleWindow, loudnessWindow, toneWindow, bandSoloWindow, streamPreviewWindow, windowA, windowB;
    HelpWindow helpWindow;
    LcdText listenLcd, compareLcd;
    std::array<Scribble, 8> scribbles;
    PanelScreen screen;
    HoverMeter grMeter, luMeter;

    TableKey listenKey { PanelKey::listen }, learnRefKey { PanelKey::learnRef }, compareKey { PanelKey::compare },
        toTargetKey { PanelKey::toTarget }, overviewKey { PanelKey::overview }, presetsKey { PanelKey::presets },
        storeKey { PanelKey::store };
    std::array<std::unique_ptr<Key>, 4> snapshotKeys;
    bool storeArmed = false;
    TableKey monoKey { PanelKey::mono }, sideKey { PanelKey::side }, smallKey { PanelKey::small }, deltaKey { PanelKey::delta };
    std::array<std::unique_ptr<Key>, 7> bandKeys;
    std::array<std::unique_ptr<Key>, 7> moduleKeys;
    std::array<ChainStrip, 7> chainStrips;
    Lamp powerLamp, listenLamp, compareLamp;

    int currentPage = -1;
    std::array<int, 7> rememberedBand {};
    std::optional<ChoiceState> choiceSignature; // empty until the first tick
    uint32_t listenPressTime = 0;

    ChoicesView choicesView;

    // The face image and the printed face composed at one scale, so that a
    // repaint copies pixels instead of resampling two full-size images.
    juce::Image composedFace;
    float composedScale = 0.0f;

    std::unique_ptr<juce::AlertWindow> saveDialog;

    // A window whose setter has just answered in the help window: its own
    // help, which follows at once, is skipped that one time.
    ParamWidget* helpHeldFor = nullptr;

    //==============================================================================
    // Pure reads of the processor used by the commands and the tick.
    uint32_t now() const;
    float parameterValue (const char* id) const; // the raw (real) value
    void readChoices();                           // under the processor's lock

private:
    void buildKnobs();
    void buildChoiceWindows();
    void buildTexts();
    void buildScreen();
    void buildMeters();
    void buildKeys();
    void buildChain();
    void buildLamps();
    void composeFace (float scale);

    void armCapture (int mode);
    void showMenu (const juce::PopupMenu& menu, juce::Component& target, std::function<void (int)> onResult);

    // Tick parts (PanelTimer.cpp).
    void tickScreen();
    void tickChain();
    void tickNeedles();
    void tickListen (bool blink);
    void tickCompare();
    void tickKeys (bool blink);
    void tickLoudnessList();
    void tickChoiceWindows();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

} // namespace qh::ui
