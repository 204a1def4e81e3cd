#pragma once

#include "plugin/QuellhavenProcessor.h"
#include "ui/Panel.h"
#include "ui/QuellhavenEditor.h"

#include "support/ComponentDriving.h"
#include "support/GestureCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace qh::test
{

// A processor with its editor open, a clock the test moves, and clicks that
// find their target as JUCE does: the component under the point.
class EditorTest : public ::testing::Test
{
protected:
    EditorTest()
    {
        editor = std::make_unique<QuellhavenEditor> (processor);
        panel().stopTimer(); // the test ticks by hand
        panel().clock = [this] { return nowMs; };
    }

    qh::ui::Panel& panel() { return editor->getPanel(); }

    // The component a click at a panel point reaches, and the point in it.
    juce::Component* componentAt (juce::Point<float> p) { return panel().getComponentAt (p.roundToInt()); }

    void click (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        auto* target = componentAt (p);
        ASSERT_NE (target, nullptr);
        MouseDriver driver (*target);
        const auto local = target->getLocalPoint (&panel(), p);
        driver.press (local, mods);
        driver.release (local);
    }

    void click (juce::Rectangle<int> area, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        click (area.getCentre().toFloat(), mods);
    }

    // A press at one panel point, dragged by an offset and released there.
    void drag (juce::Point<float> from, juce::Point<float> offset)
    {
        auto* target = componentAt (from);
        ASSERT_NE (target, nullptr);
        MouseDriver (*target).dragBy (target->getLocalPoint (&panel(), from), offset);
    }

    void hover (juce::Point<float> p)
    {
        auto* target = componentAt (p);
        ASSERT_NE (target, nullptr);
        MouseDriver (*target).enter();
    }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            panel().timerCallback();
    }

    float raw (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    const juce::String& helpTitle() { return panel().helpWindow.title; }
    const juce::String& helpValue() { return panel().helpWindow.value; }
    const juce::String& helpText() { return panel().helpWindow.text; }

    static const juce::ModifierKeys shiftClick;
    static const juce::ModifierKeys rightClick;

    uint32_t nowMs = 100000;
    QuellhavenProcessor processor;
    std::unique_ptr<QuellhavenEditor> editor;
};

inline const juce::ModifierKeys EditorTest::shiftClick { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
inline const juce::ModifierKeys EditorTest::rightClick { juce::ModifierKeys::rightButtonModifier };

} // namespace qh::test
