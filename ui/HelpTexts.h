#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace qh::ui
{

// One sentence or two about a control, shown in the help window while the
// pointer is on it. Ids are the host parameter ids of parameter controls and
// short words for the others.
struct HelpEntry
{
    const char* id;
    const char* text;
};

inline constexpr int helpEntryCount = 75;
extern const std::array<HelpEntry, helpEntryCount> helpTable;

// The text for a help id (per-band ids folded to their shared entry), or an
// empty text. Pure; message thread.
juce::String helpTextFor (const juce::String& helpId);

} // namespace qh::ui
