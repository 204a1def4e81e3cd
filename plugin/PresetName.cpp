/*
 * Normalises a typed preset name so that save, load and delete all resolve it to one file.
 */
#include "plugin/PresetName.h"

namespace qh
{

juce::String cleanPresetName (const juce::String& name)
{
    auto clean = name.trim().removeCharacters ("/\\:*?\"<>|").trim();
    // This loops because stripping one prefix can expose another: ".~ x" becomes "x".
    while (clean.startsWithChar ('~') || clean.startsWithChar ('.'))
        clean = clean.substring (1).trimStart();
    return clean;
}

} // namespace qh
