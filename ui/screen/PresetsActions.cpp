// What the presets page asks of the processor: recipes, the fit basis and
// the preset files.
#include "ui/screen/Screen.h"

#include "plugin/QuellhavenProcessor.h"

namespace qh::ui
{

void Screen::toggleRecipe (int) {}

void Screen::fitToLastListen()
{
    processor.setFitBasisFromCurrent();
}

void Screen::revealPresetFolder() {}

void Screen::loadPresetNamed (const juce::String&) {}

void Screen::deletePresetNamed (const juce::String&) {}

juce::String Screen::presetFolderPath() const
{
    return {};
}

void Screen::scanPresetFolder()
{
    const auto now = juce::Time::getMillisecondCounter();
    if (lastPresetScan != 0 && now - lastPresetScan <= 1000)
        return;

    lastPresetScan = now == 0 ? 1 : now;
    presetScroll = juce::jlimit (0, std::max (presetNames.size() - 6, 0), presetScroll);
}

} // namespace qh::ui
