#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qh::ui
{

// A control that edits a value: bound either to a host parameter (through a
// parameter attachment, so automation moves it and edits reach the host inside
// change gestures) or, for a choice window, to an index getter and setter over
// a list of names. Message thread only: the attachment forwards changes from
// other threads to the message thread.
class ParamWidget : public juce::Component
{
public:
    ParamWidget();
    ~ParamWidget() override;

    // Binds a parameter (null unbinds), closing an open gesture first.
    void attach (juce::RangedAudioParameter* newParameter);

    // The bound parameter's index (for 2 to 1000 steps) or the list's index.
    int currentIndex() const;
    // The parameter's value text with its label, unless the text already ends with it.
    juce::String valueText() const;

    void setNormalised (float x);
    void setIndex (int i);

    juce::String helpId;
    juce::String title;
    std::function<void (ParamWidget&)> onHover; // on entry and after every change this widget makes
    juce::StringArray choices;
    std::function<void()> onLeave;
    int choiceCount = 0;
    std::function<int()> indexGetter;
    std::function<void (int)> indexSetter;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    float value = 0.0f;     // the bound parameter's normalised value
    bool inGesture = false; // a change gesture this widget began is open

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

protected:
    void onParameterChanged (float realValue);

    // Opens a drag's gesture at its first real change, so that a press that
    // moves nothing (such as each press of a double-click) tells the host nothing.
    void openGestureIfChanging (float normalisedTarget);
    void closeGesture();

    // The step count of the bound parameter, or 0 without one.
    int parameterSteps() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamWidget)
};

} // namespace qh::ui
