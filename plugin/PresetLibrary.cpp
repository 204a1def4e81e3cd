#include "plugin/PresetLibrary.h"

#include "plugin/BoundedXml.h"
#include "plugin/FileAccess.h"
#include "plugin/PresetName.h"
#include "plugin/QuellhavenProcessor.h"
#include "plugin/StateKeys.h"
#include "plugin/Trash.h"

namespace qh
{

namespace
{
using stateKeys::nameKey;
using stateKeys::snapType;
const juce::Identifier presetType { "QUELLHAVEN_PRESET" };
const juce::Identifier versionKey { "version" };
const char* const extension = ".quellhaven";

// QUELLHAVEN_PRESET > SNAP > P: nothing of ours nests deeper.
constexpr int presetDepth = 3;
constexpr int presetVersion = 1;

bool fileNameTooLong (const juce::String& clean, const juce::File& folder)
{
    return (size_t) (clean + extension).getNumBytesAsUTF8() > longestFileNameIn (folder);
}

bool writeXmlFile (const juce::XmlElement& xml, const juce::File& file)
{
    juce::MemoryOutputStream text;
    xml.writeTo (text);
    // Never half a preset, nor an empty one after a full disk: the old file is
    // replaced only by one that is whole on the disk.
    return writeFileDurably (file, text.getData(), text.getDataSize());
}
} // namespace

juce::File getPresetFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (documents.getFullPathName().isEmpty())
        return {};
    return documents.getChildFile ("Orbitwell").getChildFile ("Quellhaven").getChildFile ("Presets");
}

juce::StringArray listPresetNames()
{
    juce::StringArray names;
    const auto folder = getPresetFolder();
    if (! folder.isDirectory())
        return names;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + extension))
    {
        // Only what loadPreset could read: a FIFO or a device of that name
        // is no preset, nor is an empty file or one over the size cap.
        const auto name = file.getFileNameWithoutExtension();
        const auto size = regularFileSize (file);
        if (cleanPresetName (name) == name && size > 0 && size <= (juce::int64) maxSavedDocumentBytes)
            names.add (name);
    }
    names.sortNatural();
    return names;
}

bool presetNameTooLong (const juce::String& name)
{
    return fileNameTooLong (cleanPresetName (name), getPresetFolder());
}

std::optional<juce::File> presetFileFor (const juce::String& name)
{
    const auto clean = cleanPresetName (name);
    const auto folder = getPresetFolder();
    // A name the file system would refuse is refused here, before anything
    // is written, rather than at the last step of a save.
    if (clean.isEmpty() || folder == juce::File() || fileNameTooLong (clean, folder))
        return std::nullopt;

    // Built by hand rather than by getChildFile, and checked: only a file
    // directly in the preset folder is ever read, written or deleted.
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + clean + extension);
    if (file.getParentDirectory() != folder)
        return std::nullopt;
    return file;
}

std::optional<juce::ValueTree> readPresetSnap (const juce::File& file)
{
    const auto data = readRegularFile (file, maxSavedDocumentBytes);
    if (! data)
        return std::nullopt;

    // Parsed from memory, never through XmlDocument (File): that one would
    // follow a DTD's references to other files.
    const auto text = juce::String::createStringFromData (data->getData(), (int) data->getSize());
    const auto xml = parseBoundedXml (text, presetDepth);
    if (xml == nullptr || xml->getTagName() != presetType.toString())
        return std::nullopt;

    auto snap = juce::ValueTree::fromXml (*xml).getChildWithName (snapType);
    if (! snap.isValid())
        return std::nullopt;
    return snap;
}

//==============================================================================
PresetLibrary::PresetLibrary (QuellhavenProcessor& o) : owner (o) {}

bool PresetLibrary::savePreset (const juce::String& name)
{
    const auto file = presetFileFor (name);
    if (! file || ! file->getParentDirectory().createDirectory().wasOk())
        return false;

    juce::ValueTree preset (presetType);
    preset.setProperty (versionKey, presetVersion, nullptr);
    preset.setProperty (nameKey, name.trim(), nullptr);
    preset.appendChild (owner.writeSnapTree(), nullptr);

    const auto xml = preset.createXml();
    if (xml == nullptr || ! writeXmlFile (*xml, *file))
        return false;

    owner.snapshotStore.setPresetName (cleanPresetName (name));
    ++owner.report.changeCounter;
    return true;
}

bool PresetLibrary::loadPreset (const juce::String& name)
{
    const auto file = presetFileFor (name);
    if (! file)
        return false;
    const auto snap = readPresetSnap (*file);
    if (! snap)
        return false;

    const auto clean = cleanPresetName (name);
    owner.applySnapTree (*snap, "preset '" + clean + "'");
    owner.snapshotStore.setPresetName (clean);
    owner.snapshotStore.endActiveSnapshot();
    ++owner.report.changeCounter;
    return true;
}

bool PresetLibrary::deletePreset (const juce::String& name)
{
    const auto file = presetFileFor (name);
    if (! file || ! file->existsAsFile() || ! moveToTrash (*file))
        return false;

    if (owner.getPresetName() == cleanPresetName (name))
        owner.snapshotStore.setPresetName ({});
    ++owner.report.changeCounter;
    return true;
}

} // namespace qh
