#pragma once

#include "model/ChainSettings.h"
#include "model/ListenRecords.h"
#include "ui/screen/ScreenGestures.h"
#include "ui/screen/ScreenLayout.h"
#include "ui/screen/ScreenReadings.h"
#include "ui/screen/SpectrumAnalysis.h"
#include "ui/screen/TextLayoutCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class QuellhavenProcessor;

namespace qh::ui
{

// The panel's central display: one page at a time (the overview, a page per
// module, or the presets), drawn from what the panel's tick copied from the
// processor. The panel constructs it on the processor, calls tick() from its
// timer and chooses the page and band; everything else stays inside.
// Message thread only.
class Screen : public juce::Component
{
public:
    struct Node
    {
        float x = 0.0f, y = 0.0f; // centre, screen units
        int id = 0;               // 0-6 EQ band, 10 and 11 the crossovers
        juce::String label;
        juce::Colour colour;
    };

    struct PresetItem
    {
        juce::Rectangle<float> area;
        int kind = 0;
        int index = 0;
    };

    // A cursor for stacking paragraphs down a column.
    struct TextColumn
    {
        juce::Rectangle<float> area;
        float y = 0.0f; // the running top
        juce::Graphics& g;
    };

    explicit Screen (QuellhavenProcessor& processor);
    ~Screen() override;

    // Callbacks to the panel; each may be empty.
    std::function<void (const juce::String& title, const juce::String& text)> onHelp;
    std::function<void()> onLeave;
    std::function<void (int band)> onSelectBand;
    std::function<void (int page)> onShowPage;
    std::function<void()> onSaveAs;
    // A preset that the presets page could not move to the Trash, or could
    // not load (nothing changed then).
    std::function<void (const juce::String& name)> onPresetNotDeleted, onPresetNotLoaded;
    // Shows a folder in the desktop's file browser (FOLDER on the presets page).
    std::function<void (const juce::File&)> showFolder = [] (const juce::File& folder) { folder.revealToUser(); };

    //==============================================================================
    // What the panel calls.

    // One panel tick: the settings, the report (when it changed), the
    // readings, the analysis, the nodes, the preset folder on its page; then
    // a repaint.
    void tick();

    // A page change ends a node drag and its host gestures.
    void setPage (int newPage);
    int getPage() const { return page; }
    void setSelectedBand (int band);
    int getSelectedBand() const { return selectedBand; }

    //==============================================================================
    // Parts of the tick, and what the pages share (public for the tests).
    void updateSpectrum();
    void rebuildNodes();
    void copyReport();
    float freqToX (float hertz) const;
    float gainToY (float db, float range) const;

    QuellhavenProcessor& processor;
    qh::ChainSettings settings;
    ScreenReadings readings;
    SpectrumAnalysis analysis;

    juce::String headline;
    std::vector<qh::ReportNote> notes;
    int lastChangeCount = -1;

    std::vector<Node> nodes;
    int draggedNode = -1, hoverNode = -1;

    std::vector<juce::Rectangle<float>> clickAreas;
    std::vector<int> clickAreaModules;

    PresetsReadings presetsReadings;
    std::vector<PresetItem> presetItems;
    int hoverPresetItem = -1;
    int presetScroll = 0;
    juce::StringArray presetNames;
    juce::uint32 lastPresetScan = 0;

    juce::Rectangle<float> plotArea, sideArea, bottomArea, titleArea;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // Drawing shared by the pages.
    void paintPageHeader (juce::Graphics& g, const juce::String& title, const juce::String& subtitle);
    void paintAxes (juce::Graphics& g, bool gainScale, float range);
    bool drawTextBlock (TextColumn& column, const juce::String& text, juce::Colour colour, int module);
    // A page's explanation in grey at full size, word-wrapped to the area's
    // width (the area rounded to whole units): as many whole lines as the
    // area holds, at most maximumLines.
    void drawExplanation (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, int maximumLines);
    void paintSideColumn (juce::Graphics& g, int module);
    // "-6" and "-12" left of a reduction graph that hangs 12 dB from its top.
    void paintReductionLabels (juce::Graphics& g, juce::Rectangle<float> reduction);
    void drawLegendItem (juce::Graphics& g, juce::Rectangle<float>& row, juce::Colour colour, const juce::String& caption,
                         float width);

    // The pages.
    void paintOverview (juce::Graphics& g);
    void paintEqPage (juce::Graphics& g);
    void paintMultibandPage (juce::Graphics& g);
    void paintSaturationPage (juce::Graphics& g);
    void paintStereoPage (juce::Graphics& g);
    void paintClipperPage (juce::Graphics& g);
    void paintLimiterPage (juce::Graphics& g);
    void paintDitherPage (juce::Graphics& g);
    void paintPresetsPage (juce::Graphics& g);

    // Page pieces.
    juce::Path eqCurvePath (const qh::dsp::EqSettings& eq, int channel) const;
    void drawCurve (juce::Graphics& g, const float* values, juce::Colour colour);
    void drawRingHistory (juce::Graphics& g, const float* values, juce::Rectangle<float> area, float lo, float hi,
                          juce::Colour colour, bool fromTop, bool filled);
    void drawLoudnessHistory (juce::Graphics& g, const float* values, juce::Rectangle<float> plot, juce::Colour colour,
                              float thickness);
    void paintMeterBlock (juce::Graphics& g, juce::Rectangle<float> area);
    void writeDeliveryReport (juce::Graphics& g, TextColumn& column);
    void paintChainList (juce::Graphics& g, TextColumn& column);

    // The presets page.
    void paintPresetsRow (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label, int kind, bool enabled);
    void presetsMouseDown (const juce::MouseEvent& event);
    void onSnapshotMenuResult (int slot, int result);
    void onPresetMenuResult (const juce::String& name, int result);
    // Reads the preset folder when it was not read for a second, or was
    // asked to be (lastPresetScan 0). Called by the tick, never by paint.
    void scanPresetFolder();
    void refreshPresets();

private:
    void paintNodes (juce::Graphics& g);
    void paintCachedImage (juce::Graphics& g, juce::Image& cache, float& cacheScale, bool base);
    int nodeWithinReach (juce::Point<float> position) const;
    void showHelp (const juce::String& title, const juce::String& text);
    void startNodeDrag (const juce::MouseEvent& event);
    void presetsMouseMove (juce::Point<float> position);
    juce::String presetItemHelp (const PresetItem& item, juce::String& title) const;

    // What the presets page asks of the processor.
    void toggleRecipe (int bit);
    void fitToLastListen();
    void revealPresetFolder();
    void loadPresetNamed (const juce::String& name);
    void deletePresetNamed (const juce::String& name);
    juce::String presetFolderPath() const;
    void dragNode (juce::Point<float> position);

    int page = ScreenPage::overview;
    int selectedBand = 0;
    ScreenGestures gestures;
    TextLayoutCache layouts;

    // The face behind the screen's rounded corners with the screen's
    // background, and the glass, each drawn once for the scale it is shown at.
    // The glass is mostly clear: only its runs of tiles that hold something
    // are drawn each frame.
    juce::Image glass, baseCache, glassCache;
    float baseCacheScale = 0.0f, glassCacheScale = 0.0f;
    std::vector<juce::Rectangle<int>> glassRuns; // in the cache's pixels
    void findGlassRuns();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Screen)
};

} // namespace qh::ui
