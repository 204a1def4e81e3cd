// What the presets page asks of the processor: recipes, the fit basis and
// the preset files.
#include "ui/screen/Screen.h"

#include "plugin/PresetLibrary.h"
#include "plugin/QuellhavenProcessor.h"

namespace qh::ui
{

void Screen::toggleRecipe (int bit)
{
    const bool on = (processor.listenWork.getChoices().recipes >> bit) & 1u;
    processor.setRecipe (bit, ! on);
}

void Screen::fitToLastListen()
{
    processor.setFitBasisFromCurrent();
    processor.requestRebuild();
}

void Screen::revealPresetFolder()
{
    const auto folder = qh::getPresetFolder();
    if (folder == juce::File())
        return; // no documents folder: nothing to show

    (void) folder.createDirectory(); // a folder that cannot be made is shown all the same
    if (showFolder)
        showFolder (folder);
}

void Screen::loadPresetNamed (const juce::String& name)
{
    if (! processor.loadPreset (name) && onPresetNotLoaded)
        onPresetNotLoaded (name);
}

void Screen::deletePresetNamed (const juce::String& name)
{
    if (! processor.deletePreset (name) && onPresetNotDeleted)
        onPresetNotDeleted (name);
}

juce::String Screen::presetFolderPath() const
{
    return qh::getPresetFolder().getFullPathName();
}

void Screen::scanPresetFolder()
{
    const auto now = juce::Time::getMillisecondCounter();
    if (lastPresetScan != 0 && now - lastPresetScan <= 1000)
        return;

    presetNames = qh::listPresetNames();
    lastPresetScan = now == 0 ? 1 : now; // 0 means "scan at the next tick"
    presetScroll = juce::jlimit (0, std::max (presetNames.size() - 6, 0), presetScroll);
}

} // namespace qh::ui
