#pragma once

#include <array>

namespace qh::ui
{

// Display names of the seven modules, by module index.
inline constexpr std::array<const char*, 7> moduleTitles { "EQ", "MULTIBAND", "SATURATION", "STEREO",
                                                           "CLIPPER", "LIMITER", "DITHER" };

} // namespace qh::ui
