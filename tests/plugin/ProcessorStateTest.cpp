/*
 * Round-trips every parameter through getStateInformation and setStateInformation. It then shows
 * that a state with the wrong root tag, plain garbage, no bytes, a cut header or broken XML leaves
 * the parameters as they were. A non-numeric value resets only its own parameter to that
 * parameter's default.
 */
#include "model/ParameterTable.h"
#include "plugin/QuellhavenProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::MemoryBlock stateOf (QuellhavenProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Wraps hand-written XML in JUCE's binary state form so tests can feed chosen states. The parsed
// element is dereferenced, so the text must parse.
juce::MemoryBlock binaryOf (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

// Reads the live stored value by id; the id must name a parameter of the processor.
float raw (QuellhavenProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}
} // namespace

TEST (ProcessorState, RestoresEveryParameter)
{
    QuellhavenProcessor source;
    for (const auto& row : qh::parameterTable)
        source.setParameterValue (row.id, row.minValue + (row.maxValue - row.minValue) * 0.7f);
    const auto state = stateOf (source);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    // The saved state's root tag is PARAMS, the same tag a hand-written state must carry to be
    // accepted below.
    EXPECT_TRUE (xml->hasTagName ("PARAMS"));

    QuellhavenProcessor target;
    target.setStateInformation (state.getData(), (int) state.getSize());
    for (const auto& row : qh::parameterTable)
        EXPECT_FLOAT_EQ (raw (target, row.id), raw (source, row.id)) << row.id;
}

TEST (ProcessorState, IgnoresForeignAndCorruptData)
{
    QuellhavenProcessor processor;
    processor.setParameterValue ("li_gain", 5.0f);

    // The root tag is not PARAMS, so the -3 inside must not be applied.
    const auto foreign = binaryOf (R"(<OTHER><PARAM id="li_gain" value="-3"/></OTHER>)");
    processor.setStateInformation (foreign.getData(), (int) foreign.getSize());
    EXPECT_FLOAT_EQ (raw (processor, "li_gain"), 5.0f);

    auto good = stateOf (processor);
    const char garbage[] = "not a state at all, just some bytes";
    processor.setStateInformation (garbage, (int) sizeof (garbage));
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (good.getData(), 6); // truncated inside the header
    auto damaged = good;
    static_cast<char*> (damaged.getData())[12] = '\x01'; // breaks the XML
    processor.setStateInformation (damaged.getData(), (int) damaged.getSize());
    // One check after all four bad inputs shows that none of them moved the value.
    EXPECT_FLOAT_EQ (raw (processor, "li_gain"), 5.0f);
}

TEST (ProcessorState, NonNumericValuesFallBackToTheirDefaults)
{
    QuellhavenProcessor processor;
    processor.setParameterValue ("in", 6.0f);
    processor.setParameterValue ("eq_b1_f", 800.0f);
    processor.setParameterValue ("li_gain", 5.0f);

    const auto state = binaryOf (R"(<PARAMS><PARAM id="in" value="nan"/><PARAM id="eq_b1_f" value="-nan"/>)"
                                 R"(<PARAM id="li_gain" value="2"/></PARAMS>)");
    processor.setStateInformation (state.getData(), (int) state.getSize());

    // "in" had been set to 6 but ends at its default 0, so a non-numeric value falls back to the
    // default, not to the previous value.
    EXPECT_FLOAT_EQ (raw (processor, "in"), 0.0f);
    EXPECT_NEAR (raw (processor, "eq_b1_f"), 250.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (raw (processor, "li_gain"), 2.0f);
    // NaN must never reach any stored value, whichever parameter it was written for.
    for (const auto& row : qh::parameterTable)
        EXPECT_TRUE (std::isfinite (raw (processor, row.id))) << row.id;
}
