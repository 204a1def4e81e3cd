/*
 * Test helpers that reach into a QuellhavenProcessor's members: read a parameter's raw value, move
 * every table parameter to the same fraction of its range, change or read the listen work's
 * choices, and set or copy the report's headline and notes. The report helpers hold the report's
 * lock for the whole write or copy.
 */
#pragma once

#include "model/ParameterTable.h"
#include "plugin/QuellhavenProcessor.h"

#include <functional>

namespace qh::test
{

inline float raw (QuellhavenProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// Every parameter moved off its default, each row to its own legal value.
inline void moveEveryParameter (QuellhavenProcessor& p, float fraction = 0.7f)
{
    // Each row gets min + (max - min) * fraction, so it always stays within its own range; a row
    // from -12 to 12 at 0.7 gets 4.8.
    for (const auto& row : qh::parameterTable)
        p.setParameterValue (row.id, row.minValue + (row.maxValue - row.minValue) * fraction);
}

inline void withChoices (QuellhavenProcessor& p, const std::function<void (qh::BuildInputs&)>& change)
{
    p.listenWork.changeChoices (change);
}

inline qh::BuildInputs choicesOf (QuellhavenProcessor& p) { return p.listenWork.getChoices(); }

inline void setReport (QuellhavenProcessor& p, const juce::String& headline, std::vector<qh::ReportNote> notes)
{
    const juce::ScopedLock sl (p.report.lock);
    p.report.headline = headline;
    p.report.notes = std::move (notes);
}

inline juce::String headlineOf (QuellhavenProcessor& p)
{
    const juce::ScopedLock sl (p.report.lock);
    return p.report.headline;
}

inline std::vector<qh::ReportNote> notesOf (QuellhavenProcessor& p)
{
    const juce::ScopedLock sl (p.report.lock);
    return p.report.notes;
}

} // namespace qh::test
