#pragma once

#include "model/ParameterTable.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// The front panel's layout as constant data: every control's place in panel
// units of the fixed 1280 x 800 design, the knob rows, what each screen page
// puts on the assignable controls, and the needle mappings of the two meters.
// Pure data and pure functions: any thread.
namespace qh::ui
{

constexpr int panelWidth = 1280;
constexpr int panelHeight = 800;

// Screen pages: -1 the overview, 0-6 the module pages by module index, 99 presets.
constexpr int overviewPage = -1;
constexpr int presetsPage = 99;

constexpr bool isModulePage (int page) { return page >= 0 && page <= 6; }

//==============================================================================
// Knobs.
struct KnobSpec
{
    const char* key;
    bool small;   // the small film strip (46 units wide), else the big one (60)
    int x, y;     // centre
    const char* paramId; // bound for good; empty for the assignable knobs
    const char* caption; // printed under the knob; empty for the assignable knobs
    const char* scale;   // the two printed end values, "low|high"
    int travelDegrees;
    bool fixed;
};

constexpr int knobCount = 11;
constexpr int assignableKnobCount = 8;
extern const std::array<KnobSpec, knobCount> knobTable;

// The digit of an assignable row ("a0" to "a7"), else -1.
int assignableSlotOf (const KnobSpec& row);

//==============================================================================
// What a screen page binds to the assignable knobs, the two page windows and
// the band keys. An empty id leaves the control unassigned (a window hidden).
struct PageLayout
{
    std::array<juce::String, assignableKnobCount> knobIds;
    juce::String windowAId, windowBId;
    juce::StringArray bandLabels;
};

PageLayout pageLayoutFor (int page, int band);

// The parameter-table row of an id, matched exactly; null for none.
const ParamSpec* findParamSpec (const juce::String& id);

//==============================================================================
// Keys placed with their margin: the area is the visible key, the component
// covers it grown by 8 units on every side.
enum class PanelKey
{
    listen, learnRef, compare, toTarget, overview, presets, store,
    snapshotA, snapshotB, snapshotC, snapshotD,
    mono, side, small, delta
};

struct KeySpec
{
    PanelKey key;
    const char* family;
    const char* label;
    float labelHeight;
    bool faceCreamLabel; // else keyLabel
    int x, y, width, height;
    const char* helpId;
    const char* title;
};

constexpr int marginKeyCount = 15;
constexpr int keyMargin = 8;
constexpr float defaultKeyLabelHeight = 9.4f;
extern const std::array<KeySpec, marginKeyCount> keyTable;

const KeySpec& keySpec (PanelKey key);
PanelKey snapshotKey (int slot);

// The key component's bounds for a visible key area: grown by the margin,
// never negative.
juce::Rectangle<int> keyBoundsFor (juce::Rectangle<int> visibleArea);

// Keys placed without a margin, and the chain list.
constexpr int bandKeyCount = 7;
constexpr float bandKeyLabelHeight = 9.0f;
juce::Rectangle<int> bandKeyBounds (int index);
juce::Rectangle<int> moduleKeyBounds (int slot);
juce::Rectangle<int> chainStripBounds (int slot);
constexpr int chainSlotPitch = 33; // units between chain strips, also the reorder step

//==============================================================================
// Windows, texts and meters.
juce::Rectangle<int> genreChoiceArea();
juce::Rectangle<int> styleChoiceArea();
juce::Rectangle<int> loudnessChoiceArea();
juce::Rectangle<int> toneChoiceArea();
juce::Rectangle<int> soloChoiceArea();
juce::Rectangle<int> streamChoiceArea();
juce::Rectangle<int> windowAArea();
juce::Rectangle<int> windowBArea();
juce::Rectangle<int> listenLcdArea();
juce::Rectangle<int> compareLcdArea();
juce::Rectangle<int> helpWindowArea();
juce::Rectangle<int> scribbleArea (int index);
juce::Rectangle<int> screenArea();
juce::Rectangle<int> gainReductionMeterArea();
juce::Rectangle<int> loudnessMeterArea();

constexpr float listenLcdTextHeight = 11.6f;
constexpr float compareLcdTextHeight = 10.6f;

// Lamps by their centre: a square of half the image width plus one.
juce::Point<int> powerLampCentre();
juce::Point<int> listenLampCentre();
juce::Point<int> compareLampCentre();
juce::Rectangle<int> lampBoundsFor (juce::Point<int> centre, int imageWidth);

// The box on the face where the paint writes the page name, and the area a
// page change repaints around it.
juce::Rectangle<float> pageNameBox();
juce::Rectangle<int> pageNameRepaintArea();

//==============================================================================
// The fixed lists of the choice windows (the genre and style names come from
// the genre tables; the loudness rows from the loudness targets).
juce::StringArray genreChoices();
juce::StringArray styleChoices();
juce::StringArray toneChoices();
juce::StringArray bandSoloChoices();
juce::StringArray streamPreviewChoices();
juce::StringArray streamPreviewShortNames();
constexpr const char* bandSoloCaption = "Solo";
constexpr const char* streamPreviewCaption = "Stream";

//==============================================================================
// Needle angles in degrees, clockwise from straight up.
constexpr float gainReductionRestAngle = 42.0f;

// 42 - 84 sqrt (clamp (dB, 0, 20) / 20).
float gainReductionToAngle (float reductionDb);

// Loudness relative to the target: -20 LU at -42, +3 LU at +42 on a
// logarithmic curve; clamped to -26..+3.5 LU first. Single precision.
float luToAngle (float lu);

} // namespace qh::ui
