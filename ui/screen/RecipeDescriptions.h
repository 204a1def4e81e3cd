#pragma once

#include <array>

namespace qh::ui
{

// What each recipe does, in recipe-bit order: the presets page's item texts
// and their hover help.
inline constexpr std::array<const char*, 8> recipeDescriptions { {
    "Mono bass, a subsonic high-pass, kick and bass held steady, saturation kept off the sub, tighter EQ below 150 Hz.",
    "Mono bass, tighter low mids, highs a touch wider where the correlation allows and narrower where it does not.",
    "Tighter EQ on loud 2.5-8 kHz, a fast high band on spiky tops, saturation tilted down, a softer clipper.",
    "Shorter look-ahead and a less adaptive limiter so transients keep their snap, more clipping on the drum peaks.",
    "Tape colour, a slightly softer top, a longer limiter release.",
    "No clipper, no multiband, a gentle slow limiter, less saturation: loudness comes from the limiter alone.",
    "More clipping before the limiter, more low-band glue, a limiter that holds: louder with less pumping.",
    "Mono bass from 150 Hz, a subsonic high-pass, no clipper, a slow limiter release.",
} };

} // namespace qh::ui
