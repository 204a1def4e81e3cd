/*
 * Holds the panel's fixed geometry and the mapping from pages to the parameters their controls
 * bind to. knobTable and keyTable give each knob and margin key its position and labels, and the
 * bounds functions return fixed rectangles, several stepped by an index or slot. pageLayoutFor
 * tells refreshPage which parameter ids the assignable knobs, the two choice windows and the band
 * keys take on each page, the band choosing the per-band parameters. The angle functions map meter
 * readings onto a needle sweep of roughly -42 to +42.
 */
#include "ui/PanelLayout.h"

#include "listen/GenreTables.h"

#include <cmath>

namespace qh::ui
{

// clang-format off
const std::array<KnobSpec, knobCount> knobTable { {
    { "a0",   true,   392, 648, "",        "",        "",        300, false },
    { "a1",   true,   472, 648, "",        "",        "",        300, false },
    { "a2",   true,   552, 648, "",        "",        "",        300, false },
    { "a3",   true,   632, 648, "",        "",        "",        300, false },
    { "a4",   true,   712, 648, "",        "",        "",        300, false },
    { "a5",   true,   792, 648, "",        "",        "",        300, false },
    { "a6",   true,   872, 648, "",        "",        "",        300, false },
    { "a7",   true,   952, 648, "",        "",        "",        300, false },
    { "in",   true,  1046, 652, "in",      "INPUT",   "-24|+24", 300, true },
    { "gain", false, 1122, 652, "li_gain", "GAIN",    "-12|+24", 300, true },
    { "ceil", true,  1198, 652, "li_ceil", "CEILING", "-6|0",    300, true },
} };

// keySpec searches these rows by PanelKey, and snapshotKey counts on snapshotA to snapshotD
// following each other.
const std::array<KeySpec, marginKeyCount> keyTable { {
    { PanelKey::listen,    "bigkey",   "LISTEN",    11.5f, false,  226, 632, 100, 42, "listen",   "LISTEN" },
    { PanelKey::learnRef,  "refkey",   "LEARN REF",  9.4f, false,  226, 744, 100, 26, "ref",      "LEARN REF" },
    { PanelKey::compare,   "cmpkey",   "COMPARE",   11.5f, false, 1024, 724, 104, 42, "compare",  "COMPARE" },
    { PanelKey::toTarget,  "trimkey",  "TO TARGET",  9.4f, true,  1140, 716, 106, 24, "target",   "TO TARGET" },
    { PanelKey::overview,  "widekey",  "OVERVIEW",   9.4f, false,  984, 470, 120, 24, "overview", "OVERVIEW" },
    { PanelKey::presets,   "widekey",  "PRESETS",    9.4f, false, 1126, 470, 120, 24, "presets",  "PRESETS" },
    { PanelKey::store,     "storekey", "STORE",      8.6f, false, 1156,  30,  46, 22, "store",    "STORE" },
    { PanelKey::snapshotA, "snapkey",  "A",         10.0f, false, 1034,  30,  26, 22, "snap",     "SNAPSHOT" },
    { PanelKey::snapshotB, "snapkey",  "B",         10.0f, false, 1064,  30,  26, 22, "snap",     "SNAPSHOT" },
    { PanelKey::snapshotC, "snapkey",  "C",         10.0f, false, 1094,  30,  26, 22, "snap",     "SNAPSHOT" },
    { PanelKey::snapshotD, "snapkey",  "D",         10.0f, false, 1124,  30,  26, 22, "snap",     "SNAPSHOT" },
    { PanelKey::mono,      "monkey",   "MONO",       9.4f, false,  984, 514,  58, 24, "mono",     "MONO" },
    { PanelKey::side,      "monkey",   "SIDE",       9.4f, false, 1050, 514,  58, 24, "side",     "SIDE" },
    { PanelKey::small,     "monkey",   "SMALL",      9.4f, false, 1116, 514,  58, 24, "small",    "SMALL" },
    { PanelKey::delta,     "monkey",   "DELTA",      9.4f, false, 1182, 514,  58, 24, "delta",    "DELTA" },
} };
// clang-format on

int assignableSlotOf (const KnobSpec& row)
{
    // "a3" gives slot 3; a digit not below assignableKnobCount, or a key such as "in" or "gain",
    // gives -1.
    const juce::String key (row.key);
    if (key.length() == 2 && key[0] == 'a' && juce::CharacterFunctions::isDigit (key[1]))
    {
        const auto digit = key[1] - '0';
        return digit < assignableKnobCount ? digit : -1;
    }
    return -1;
}

namespace
{
// These three tables are indexed by the EQ band, 0 to 6, in the order of the page's band labels
// HP, LOW, 1, 2, 3, HIGH, LP.
const char* const eqFrequencyIds[7] { "eq_hp_f", "eq_ls_f", "eq_b1_f", "eq_b2_f", "eq_b3_f", "eq_hs_f", "eq_lp_f" };
const char* const eqShapeIds[7] { "eq_hp_sl", "eq_ls_q", "eq_b1_q", "eq_b2_q", "eq_b3_q", "eq_hs_q", "eq_lp_sl" };
const char* const eqWindowIds[7] { "eq_hp_on", "eq_ls_ms", "eq_b1_ms", "eq_b2_ms", "eq_b3_ms", "eq_hs_ms", "eq_lp_on" };
const char* const multibandParts[3] { "lo", "mi", "hi" };

void setKnobs (PageLayout& layout, std::initializer_list<const char*> ids)
{
    // Fills knob slots from 0 in order; slots past the list keep their default ids and so stay
    // unassigned.
    size_t i = 0;
    for (auto* id : ids)
        layout.knobIds[i++] = id;
}
} // namespace

PageLayout pageLayoutFor (int page, int band)
{
    PageLayout layout;

    switch (page)
    {
        case 0:
        {
            // The five gains stay on the first knobs for every band; the band picks only the
            // frequency, shape and window A ids, clamped to 0 to 6.
            const auto b = (size_t) juce::jlimit (0, 6, band);
            setKnobs (layout, { "eq_ls_g", "eq_b1_g", "eq_b2_g", "eq_b3_g", "eq_hs_g", eqFrequencyIds[b], eqShapeIds[b] });
            layout.bandLabels = { "HP", "LOW", "1", "2", "3", "HIGH", "LP" };
            layout.windowAId = eqWindowIds[b];
            layout.windowBId = "eq_phase";
            break;
        }
        case 1:
        {
            // Band 1 gives the prefix "mb_mi_", so the knobs read mb_mi_thr, mb_mi_rat, mb_mi_att,
            // mb_mi_rel and mb_mi_g; the crossovers stay on knobs 5 and 6 for every band.
            const juce::String prefix = juce::String ("mb_") + multibandParts[juce::jlimit (0, 2, band)] + "_";
            int i = 0;
            for (auto* part : { "thr", "rat", "att", "rel", "g" })
                layout.knobIds[(size_t) i++] = prefix + part;
            layout.knobIds[5] = "mb_x1";
            layout.knobIds[6] = "mb_x2";
            layout.bandLabels = { "LOW", "MID", "HIGH" };
            break;
        }
        case 2:
            setKnobs (layout, { "sa_drive", "sa_tone", "sa_x", "sa_mix", "sa_trim" });
            layout.windowAId = "sa_type";
            break;
        case 3:
            setKnobs (layout, { "st_mono", "st_wl", "st_wm", "st_wh", "st_x1", "st_x2", "st_bal" });
            break;
        case 4:
            setKnobs (layout, { "cl_ceil", "cl_soft", "cl_drive" });
            break;
        case 5:
            setKnobs (layout, { "li_rel", "li_adapt", "li_look", "li_link", "tgt_lufs" });
            break;
        case 6:
            layout.windowAId = "di_bits";
            layout.windowBId = "di_shape";
            break;
        // Pages with no module, such as the overview and presets pages, get an empty layout: no
        // knobs, windows or band keys.
        default:
            break;
    }

    return layout;
}

const ParamSpec* findParamSpec (const juce::String& id)
{
    // An empty id returns null without a lookup, which bindChoice relies on for unused windows.
    return id.isEmpty() ? nullptr : qh::findParamSpec (id.toRawUTF8());
}

const KeySpec& keySpec (PanelKey key)
{
    for (const auto& row : keyTable)
        if (row.key == key)
            return row;

    // An unlisted key stops debug builds and falls back to the first row otherwise.
    jassertfalse;
    return keyTable.front();
}

PanelKey snapshotKey (int slot)
{
    // The slot is clamped to 0 to 3 so the result is always one of the four snapshot keys.
    return static_cast<PanelKey> (static_cast<int> (PanelKey::snapshotA) + juce::jlimit (0, 3, slot));
}

juce::Rectangle<int> keyBoundsFor (juce::Rectangle<int> visibleArea)
{
    // The visible area grows by keyMargin on every side; the width and height never go below zero.
    return { visibleArea.getX() - keyMargin, visibleArea.getY() - keyMargin,
             juce::jmax (0, visibleArea.getWidth() + 2 * keyMargin),
             juce::jmax (0, visibleArea.getHeight() + 2 * keyMargin) };
}

juce::Rectangle<int> bandKeyBounds (int index) { return { 354 + 58 * index, 738, 68, 40 }; }
// Module keys and chain strips step by chainSlotPitch, the same pitch chainDropTarget divides a
// drag by.
juce::Rectangle<int> moduleKeyBounds (int slot) { return { 976, 231 + chainSlotPitch * slot, 46, 38 }; }
juce::Rectangle<int> chainStripBounds (int slot) { return { 1022, 236 + chainSlotPitch * slot, 226, 28 }; }

juce::Rectangle<int> genreChoiceArea() { return { 34, 626, 168, 22 }; }
juce::Rectangle<int> styleChoiceArea() { return { 34, 668, 168, 22 }; }
juce::Rectangle<int> loudnessChoiceArea() { return { 34, 710, 168, 22 }; }
juce::Rectangle<int> toneChoiceArea() { return { 34, 752, 168, 22 }; }
juce::Rectangle<int> soloChoiceArea() { return { 984, 548, 112, 22 }; }
juce::Rectangle<int> streamChoiceArea() { return { 1104, 548, 142, 22 }; }
juce::Rectangle<int> windowAArea() { return { 780, 746, 100, 22 }; }
juce::Rectangle<int> windowBArea() { return { 890, 746, 100, 22 }; }
juce::Rectangle<int> listenLcdArea() { return { 226, 698, 100, 22 }; }
juce::Rectangle<int> compareLcdArea() { return { 1140, 748, 106, 22 }; }
juce::Rectangle<int> helpWindowArea() { return { 350, 12, 670, 44 }; }
juce::Rectangle<int> scribbleArea (int index) { return { 356 + 80 * index, 684, 72, 34 }; }
juce::Rectangle<int> screenArea() { return { 38, 88, 904, 476 }; }
juce::Rectangle<int> gainReductionMeterArea() { return { 984, 88, 128, 104 }; }
juce::Rectangle<int> loudnessMeterArea() { return { 1120, 88, 128, 104 }; }

juce::Point<int> powerLampCentre() { return { 1244, 34 }; }
juce::Point<int> listenLampCentre() { return { 276, 617 }; }
juce::Point<int> compareLampCentre() { return { 1076, 713 }; }

juce::Rectangle<int> lampBoundsFor (juce::Point<int> centre, int imageWidth)
{
    // An image 20 wide gives a side of 11, so a lamp centred at 276, 617 is drawn in 271, 612, 11
    // by 11.
    const auto side = imageWidth / 2 + 1;
    return { centre.x - side / 2, centre.y - side / 2, side, side };
}

juce::Rectangle<float> pageNameBox() { return { 870.0f, 591.0f, 118.0f, 15.0f }; }
juce::Rectangle<int> pageNameRepaintArea() { return { 870, 588, 120, 20 }; }

namespace
{
// The array size is deduced, so every name of the table is added without a separate count.
template <size_t n>
juce::StringArray namesOf (const char* const (&names)[n])
{
    juce::StringArray list;
    for (auto* name : names)
        list.add (name);
    return list;
}
} // namespace

juce::StringArray genreChoices() { return namesOf (qh::genreNames); }
juce::StringArray styleChoices() { return namesOf (qh::styleNames); }
juce::StringArray toneChoices() { return { "Genre target", "Learned reference" }; }
juce::StringArray bandSoloChoices() { return { "OFF", "SUB", "LOW", "MID", "HIGH", "AIR" }; }
juce::StringArray streamPreviewChoices() { return { "OFF", "-14 LUFS: Spotify, YouTube, Tidal", "-16 LUFS: Apple Music" }; }
juce::StringArray streamPreviewShortNames() { return { "OFF", "-14 LUFS", "-16 LUFS" }; }

float gainReductionToAngle (float reductionDb)
{
    // Reduction is held to 0 to 20 dB, and a non-finite value reads as none.
    const auto x = juce::jlimit (0.0f, 20.0f, std::isfinite (reductionDb) ? reductionDb : 0.0f);
    // The square root spreads small reductions: 0 dB gives 42, 5 dB gives 0 and 20 dB gives -42.
    return 42.0f - 84.0f * std::sqrt (x / 20.0f);
}

float luToAngle (float lu)
{
    // A NaN reading (nothing measured yet) rests at the bottom of the scale.
    const auto l = std::isnan (lu) ? -26.0f : juce::jlimit (-26.0f, 3.5f, lu);
    // a is the curve's value at -20 LU, so -20 LU maps to -42 and +3 LU to +42.
    const auto a = std::pow (10.0f, -1.15f);
    // Readings are clamped to -26 and +3.5 first, so the needle can pass the ends a little: -26
    // reaches about -45 and +3.5 about +47.
    return (std::pow (10.0f, (l - 3.0f) / 20.0f) - a) * 84.0f / (1.0f - a) - 42.0f;
}

} // namespace qh::ui
