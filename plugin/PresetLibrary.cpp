#include "plugin/PresetLibrary.h"

#include "plugin/BoundedXml.h"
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

bool writeXmlFile (const juce::XmlElement& xml, const juce::File& file)
{
    juce::MemoryOutputStream text;
    xml.writeTo (text);

    // Written beside the file under a hidden name, then moved over it: no
    // half-written preset, and none that a list taken meanwhile would show.
    // One write and no flush: JUCE's flush syncs the disk, which costs more
    // than the whole save, and the move over the old file is what keeps it
    // whole.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (text.getData(), text.getDataSize()) || out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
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
        const auto name = file.getFileNameWithoutExtension();
        if (cleanPresetName (name) == name)
            names.add (name);
    }
    names.sortNatural();
    return names;
}

std::optional<juce::File> presetFileFor (const juce::String& name)
{
    const auto clean = cleanPresetName (name);
    const auto folder = getPresetFolder();
    if (clean.isEmpty() || folder == juce::File())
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
    if (! file.existsAsFile() || file.getSize() > (juce::int64) maxSavedDocumentBytes)
        return std::nullopt;

    juce::MemoryBlock data;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return std::nullopt;
        in.readIntoMemoryBlock (data, (ssize_t) maxSavedDocumentBytes + 1);
    }
    if (data.getSize() > maxSavedDocumentBytes)
        return std::nullopt;

    // Parsed from memory, never through XmlDocument (File): that one would
    // follow a DTD's references to other files.
    const auto text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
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
