/*
 * Base for controls that are bound either to a host parameter through a ParameterAttachment or,
 * without one, to an index getter and setter. attach swaps the binding, and parameter updates
 * arrive in value as a 0..1 position. setNormalised and setIndex write back, either within an open
 * gesture or as a complete gesture of their own. openGestureIfChanging and closeGesture bracket a
 * drag so the host sees one gesture, and both attach and the destructor close any gesture still
 * open.
 */
#include "ui/widgets/ParamWidget.h"

#include <cmath>

namespace qh::ui
{

ParamWidget::ParamWidget() = default;

ParamWidget::~ParamWidget()
{
    // Leaves no gesture open in the host once the widget is destroyed.
    closeGesture();
}

void ParamWidget::attach (juce::RangedAudioParameter* newParameter)
{
    // The gesture is closed before the old attachment is reset, because endGesture is sent through
    // that attachment.
    closeGesture();
    attachment.reset();
    parameter = newParameter;

    if (parameter != nullptr)
    {
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [this] (float realValue) { onParameterChanged (realValue); }, nullptr);
        // Pulls in the current value so value is correct straight after attaching.
        attachment->sendInitialUpdate();
    }

    repaint();
}

void ParamWidget::onParameterChanged (float realValue)
{
    const auto& range = parameter->getNormalisableRange();
    // Only the attachment calls this, so parameter is set; value holds the snapped parameter value
    // as 0..1.
    value = range.convertTo0to1 (range.snapToLegalValue (realValue));
    repaint();
}

int ParamWidget::parameterSteps() const
{
    return parameter != nullptr ? parameter->getNumSteps() : 0;
}

int ParamWidget::currentIndex() const
{
    if (parameter != nullptr)
    {
        const auto n = parameter->getNumSteps();
        // Above 1000 steps the parameter counts as continuous and reports index 0; with 5 steps, a
        // value of 0.6 rounds 2.4 to index 2.
        if (n > 1000)
            return 0;
        return juce::jlimit (0, juce::jmax (n - 1, 0), (int) std::round ((float) (n - 1) * value));
    }

    if (indexGetter)
    {
        const auto r = indexGetter();
        // The getter's result is clamped to 0..choiceCount-1, and a choiceCount of 0 is treated as
        // 1, giving 0.
        return r < 0 ? 0 : juce::jmin (r, juce::jmax (choiceCount, 1) - 1);
    }

    return 0;
}

juce::String ParamWidget::valueText() const
{
    if (parameter == nullptr)
        return {};

    auto text = parameter->getCurrentValueAsText();
    const auto label = parameter->getLabel();

    // The unit is added only if the text does not already end with it: "3.0" with "dB" becomes
    // "3.0 dB", while "3.0 dB" stays as it is.
    if (label.isNotEmpty() && ! text.endsWith (label))
        text << " " << label;

    return text;
}

void ParamWidget::openGestureIfChanging (float normalisedTarget)
{
    // At most one gesture is open at a time, and only the first call that would actually change
    // the value opens it.
    if (attachment == nullptr || inGesture || ! std::isfinite (normalisedTarget))
        return;

    const auto& range = parameter->getNormalisableRange();
    const auto real = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedTarget)));

    // The comparison is made after clamping and snapping, so a drag pushing against an end of the
    // range, or moving less than one step, opens no gesture.
    if (parameter->convertTo0to1 (real) != parameter->getValue())
    {
        attachment->beginGesture();
        inGesture = true;
    }
}

void ParamWidget::closeGesture()
{
    if (attachment != nullptr && inGesture)
        attachment->endGesture();

    inGesture = false;
}

void ParamWidget::setNormalised (float x)
{
    if (attachment == nullptr || ! std::isfinite (x))
        return;

    const auto& range = parameter->getNormalisableRange();
    // The input is clamped to 0..1 and then snapped to a legal value; non-finite input has already
    // been dropped above.
    const auto real = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, x)));

    // Outside a gesture (wheel, menu or double-click), each write is a complete gesture of its
    // own.
    if (inGesture)
        attachment->setValueAsPartOfGesture (real);
    else
        attachment->setValueAsCompleteGesture (real);

    if (onHover)
        onHover (*this);
}

void ParamWidget::setIndex (int i)
{
    // Without a parameter the index is clamped to 0..choiceCount-1, but the range is never
    // narrower than 0..1.
    const auto n = parameter != nullptr ? parameter->getNumSteps() : juce::jmax (choiceCount, 2);
    const auto d = juce::jlimit (0, juce::jmax (n - 1, 0), i);

    if (parameter == nullptr)
    {
        if (indexSetter)
        {
            indexSetter (d);
            repaint();

            if (onHover)
                onHover (*this);
        }
        return;
    }

    // With 4 steps, index 2 writes 0.667; a parameter with one step, or with more than 1000,
    // ignores setIndex.
    if (n >= 2 && n <= 1000)
        setNormalised ((float) d / (float) (n - 1));
}

void ParamWidget::mouseEnter (const juce::MouseEvent&)
{
    if (onHover)
        onHover (*this);
}

void ParamWidget::mouseExit (const juce::MouseEvent&)
{
    if (onLeave)
        onLeave();
}

void ParamWidget::mouseDoubleClick (const juce::MouseEvent&)
{
    if (parameter == nullptr)
        return;

    // Any drag gesture is closed first, so the reset to the default is a complete gesture of its
    // own.
    closeGesture();
    setNormalised (parameter->getDefaultValue());
}

} // namespace qh::ui
