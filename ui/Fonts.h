#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's fonts. The panel is designed for Arial, Consolas and a
// condensed bold title face; the library embeds open faces with their
// metrics (Liberation Sans, Liberation Mono, DejaVu Sans Condensed Bold), so
// every machine draws the same glyphs. Message thread only.
namespace qh::ui
{

juce::Font uiFont (float height);      // sans, regular
juce::Font uiBoldFont (float height);  // sans, bold
juce::Font uiMonoFont (float height);  // monospaced, regular
juce::Font uiTitleFont (float height); // condensed bold, for the printed title

} // namespace qh::ui
