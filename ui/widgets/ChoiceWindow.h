#pragma once

#include "ui/widgets/ParamWidget.h"

namespace qh::ui
{

// A window showing one choice ("Caption: value") that opens a menu of all
// choices on a click and steps with the wheel. Message thread only.
class ChoiceWindow : public ParamWidget
{
public:
    ChoiceWindow();

    // The menu's asynchronous result: 0 or less means dismissed, else item id = index + 1.
    void onMenuResult (int result);

    // The items of the menu: the parameter's value texts or the list, the current one ticked.
    juce::PopupMenu buildMenu() const;

    // The handler the open menu reports to; it does nothing once the window is gone.
    std::function<void (int)> menuResultHandler();

    // The text the window shows.
    juce::String shownText() const;

    juce::String caption;
    juce::StringArray shortNames; // replace choices in the window (not in the menu) for the indices they cover
    float wheelAccumulator = 0.0f;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceWindow)
};

} // namespace qh::ui
