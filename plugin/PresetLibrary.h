#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

class QuellhavenProcessor;

// Preset files: one master per XML file in the preset folder, named after the
// preset, root "QUELLHAVEN_PRESET" (version, name) with one "SNAP" tree.
namespace qh
{

// "Orbitwell/Quellhaven/Presets" in the user's documents folder (it may not
// exist yet); an invalid file when there is no documents folder.
juce::File getPresetFolder();

// The names of the "*.quellhaven" files directly in the folder, in natural
// order; names the cleaner would change (files not written by savePreset,
// which loadPreset could not open) are left out, and so is anything that is
// not a regular file (a link counts when it leads to one), is empty or is
// larger than a preset can be.
juce::StringArray listPresetNames();

// Whether the cleaned name with the extension is longer than the file system
// of the preset folder takes for a file name (255 bytes on most).
bool presetNameTooLong (const juce::String& name);

// The preset file of a name after cleaning, or none when the cleaned name is
// empty, too long, or the file would not lie directly in the preset folder.
std::optional<juce::File> presetFileFor (const juce::String& name);

// The "SNAP" tree of a preset file, or none when the file is missing, not a
// regular file (FIFOs and devices are refused unopened), larger than a preset
// can be, malformed, nested deeper than a preset, or has
// another root or no "SNAP".
std::optional<juce::ValueTree> readPresetSnap (const juce::File& file);

// Saving, loading and deleting presets for the processor. Message thread;
// file work runs without any lock held.
class PresetLibrary
{
public:
    explicit PresetLibrary (QuellhavenProcessor& owner);

    // Writes the current master as the cleaned name's file, replacing one of
    // that name; the root's "name" keeps the name as typed, trimmed. It
    // becomes the current preset. False when any write fails, with a file of
    // that name left byte for byte as it was.
    bool savePreset (const juce::String& name);

    // Applies the cleaned name's file and makes it the fit source, the current
    // preset and no snapshot active. Work asked for before it is dropped.
    bool loadPreset (const juce::String& name);

    // Moves the cleaned name's file to the Trash; the current preset name is
    // cleared when it was that preset. False when the file stays where it was.
    bool deletePreset (const juce::String& name);

private:
    QuellhavenProcessor& owner;
};

} // namespace qh
