#pragma once

#include <juce_core/juce_core.h>

namespace qh
{

// The one cleaner for preset names, used to save, load and delete alike:
// trimmed, without any of / \ : * ? " < > |, trimmed again, and without
// leading "~" or "." (on Linux JUCE takes a name starting with "~" for a path
// in the home folder, and a leading dot makes a hidden file the list never
// shows). An empty result names no preset.
juce::String cleanPresetName (const juce::String& name);

} // namespace qh
