/*
 * Builds a processor and checks that its parameter list matches qh::parameterTable row by row. For
 * each row it checks the id, version hint 1, name, automatable flag, empty label, range ends and
 * default raw value. Toggle rows must be bool parameters, and choice rows must be choice
 * parameters carrying the row's items and default index. Float rows must be continuous, use the
 * table's own text formatting and parsing, and put the 0.5 position at the geometric mean for log
 * rows or at the plain mean otherwise.
 */
#include "model/ParameterTable.h"
#include "model/ParameterText.h"
#include "plugin/QuellhavenProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (ParameterLayout, OneParameterPerRowInRowOrder)
{
    QuellhavenProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), qh::parameterCount);

    for (int i = 0; i < qh::parameterCount; ++i)
    {
        const auto& row = qh::parameterTable[(size_t) i];
        SCOPED_TRACE (row.id);
        // The cast to the ranged base type must succeed, so every parameter exposes a normalisable
        // range.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (128), row.name);
        EXPECT_EQ (p->isAutomatable(), row.automatable);
        EXPECT_TRUE (p->getLabel().isEmpty());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.minValue);
        EXPECT_FLOAT_EQ (range.end, row.maxValue);
        EXPECT_NEAR (processor.parameters.getRawParameterValue (row.id)->load(), row.defaultValue,
                     1.0e-5f * std::max (1.0f, std::abs (row.defaultValue)));

        if (row.unitKind == qh::UnitKind::toggle)
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
            continue;
        }

        if (row.unitKind == qh::UnitKind::choice)
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p);
            ASSERT_NE (choice, nullptr);
            EXPECT_EQ (choice->choices.joinIntoString ("|"), row.choices);
            EXPECT_EQ (choice->getIndex(), (int) row.defaultValue);
            continue;
        }

        EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
        // An interval of 0 means the host range has no steps, so float values are not snapped by
        // the range.
        EXPECT_EQ (range.interval, 0.0f);

        // The host text and typed text are the row's own.
        const auto mid = range.convertFrom0to1 (0.5f);
        EXPECT_EQ (p->getText (0.5f, 128), qh::formatParameterValue (row, mid));
        const auto shown = p->getText (0.3f, 128);
        // The host's text-to-value path, mapped back out of 0..1, must land on the value the
        // table's parser gives, within 1e-4 of the span.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (shown)), qh::parameterValueFromText (row, shown),
                     1.0e-4f * (row.maxValue - row.minValue));

        if (row.logScale)
        {
            EXPECT_NEAR (mid, std::sqrt (row.minValue * row.maxValue), 1.0e-4f * mid);
            // A value below the minimum of a log range maps to position 0.
            EXPECT_NEAR (range.convertTo0to1 (row.minValue * 0.5f), 0.0f, 1.0e-7f);
        }
        else
        {
            EXPECT_NEAR (mid, 0.5f * (row.minValue + row.maxValue), 1.0e-5f * (row.maxValue - row.minValue));
        }
    }
}
