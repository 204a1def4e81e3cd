#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The Screen's layout as data: page numbers, areas in screen units (the
// screen is 904 x 476 units of the 1280 x 800 panel) and the draggable nodes.
namespace qh::ui
{

// The page the Screen shows; a plain int so that any value can be held
// (values that name no page show the overview).
struct ScreenPage
{
    static constexpr int overview = -1;
    static constexpr int eq = 0;
    static constexpr int multiband = 1;
    static constexpr int saturation = 2;
    static constexpr int stereo = 3;
    static constexpr int clipper = 4;
    static constexpr int limiter = 5;
    static constexpr int dither = 6;
    static constexpr int presets = 99;
};

struct ScreenBox
{
    float x, y, w, h;
    juce::Rectangle<float> rect() const { return { x, y, w, h }; }
};

namespace screenLayout
{
inline constexpr float width = 904.0f, height = 476.0f;
inline constexpr float cornerSize = 6.0f;
// Where the Screen sits on the panel.
inline constexpr ScreenBox onPanel { 38.0f, 88.0f, width, height };

inline constexpr ScreenBox plot { 46.0f, 34.0f, 600.0f, 296.0f };    // graphs and curves
inline constexpr ScreenBox side { 674.0f, 30.0f, 216.0f, 436.0f };   // side column of notes
inline constexpr ScreenBox bottom { 14.0f, 358.0f, 634.0f, 108.0f }; // settings lines, hints, meter block
inline constexpr float titleX = 14.0f, titleY = 6.0f, titleHeight = 18.0f; // width: screen width - 28

// A node is within reach when the pointer is closer than this to its centre.
inline constexpr float nodeReach = 10.0f;
} // namespace screenLayout

// The EQ page's nodes, by id; HP and LP have no gain.
struct EqNodeSpec
{
    const char* label;
    const char* frequencyId;
    const char* gainId; // nullptr: no gain
};

inline constexpr std::array<EqNodeSpec, 7> eqNodeSpecs { {
    { "HP", "eq_hp_f", nullptr },
    { "LS", "eq_ls_f", "eq_ls_g" },
    { "1", "eq_b1_f", "eq_b1_g" },
    { "2", "eq_b2_f", "eq_b2_g" },
    { "3", "eq_b3_f", "eq_b3_g" },
    { "HS", "eq_hs_f", "eq_hs_g" },
    { "LP", "eq_lp_f", nullptr },
} };

// The multiband page's crossover nodes.
inline constexpr int crossoverNodeLow = 10, crossoverNodeHigh = 11;
inline constexpr const char* crossoverIds[2] { "mb_x1", "mb_x2" };

} // namespace qh::ui
