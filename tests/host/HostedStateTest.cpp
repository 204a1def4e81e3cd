// A project's state handed between instances of the built VST3 as a host
// hands it, through JUCE's own VST3 hosting.
#include "model/ParameterTable.h"
#include "support/RichState.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qh::test;

namespace
{
// Gives null instead of failing when the bundle yields anything but exactly one plug-in type, so
// each test asserts on the result itself.
std::unique_ptr<juce::AudioPluginInstance> loadInstance()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, QH_VST3_BUNDLE);
    if (types.size() != 1)
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

// The host keeps the component's state as base 64 in "IComponent": the
// plug-in's own block, then the data JUCE's wrapper appends.
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    // An empty block comes back when the state does not parse as XML or has no "IComponent" child.
    if (const auto xml = xmlOf (hostState))
        if (const auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

juce::MemoryBlock pluginBlockOf (const juce::MemoryBlock& hostState)
{
    const auto component = componentStateOf (hostState);
    // Fewer than 8 bytes cannot hold the length field, so the plug-in block is empty.
    if (component.getSize() < 8)
        return {};
    uint32_t length = 0;
    // The length is the 32-bit value at bytes 4 to 7, read in this machine's byte order. The block
    // kept is that length plus 9 bytes, cut to the component's size: a length of 100 keeps the
    // first 109 bytes.
    std::memcpy (&length, static_cast<const char*> (component.getData()) + 4, 4);
    return { component.getData(), std::min<size_t> (length + 9, component.getSize()) };
}

// hostState with the plug-in's block replaced by block.
juce::MemoryBlock withPluginBlock (const juce::MemoryBlock& hostState, const juce::MemoryBlock& block)
{
    const auto component = componentStateOf (hostState);
    const auto ownSize = pluginBlockOf (hostState).getSize();
    juce::MemoryBlock replaced (block);
    // The bytes after the old plug-in block, which the wrapper appended, follow the new block
    // unchanged.
    replaced.append (static_cast<const char*> (component.getData()) + ownSize, component.getSize() - ownSize);

    // The state must parse and hold "IComponent"; neither the XML nor the child is checked for
    // null.
    auto xml = xmlOf (hostState);
    auto* child = xml->getChildByName ("IComponent");
    child->deleteAllTextElements();
    child->addTextElement (replaced.toBase64Encoding());
    return blockOf (*xml);
}
} // namespace

TEST (HostedState, ARichProjectTravelsBetweenInstancesToTheByte)
{
    auto a = loadInstance();
    auto b = loadInstance();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    // A fresh instance saves the fresh document.
    const auto freshHostState = stateOf (*a);
    QuellhavenProcessor fresh;
    // The block cut out of the hosted save must equal, byte for byte, what a processor built here
    // saves.
    EXPECT_EQ (pluginBlockOf (freshHostState), stateOf (fresh));

    QuellhavenProcessor source;
    makeRichState (source);
    // The rich state reaches the instance spliced into a real host state, since the wrapper's own
    // data must still follow it.
    loadState (*a, withPluginBlock (freshHostState, stateOf (source)));
    const auto savedByA = stateOf (*a);

    loadState (*b, savedByA);
    // Saving straight after loading must reproduce the loaded state exactly.
    EXPECT_EQ (stateOf (*b), savedByA);
    for (int i = 0; i < qh::parameterCount; ++i)
        EXPECT_EQ (b->getParameters()[i]->getValue(), a->getParameters()[i]->getValue()) << qh::parameterTable[(size_t) i].id;

    // Everything arrived, and is what the processor itself saves after
    // opening the same project.
    EXPECT_EQ (pluginBlockOf (savedByA), reopenedRichState());
    const auto product = xmlOf (pluginBlockOf (savedByA));
    ASSERT_NE (product, nullptr);
    const auto* child = product->getChildByName ("QUELLHAVEN");
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getStringAttribute ("order"), "3,0,4,1,2,5,6");
    EXPECT_TRUE (child->getStringAttribute ("analysis").startsWith ("1120."));
    EXPECT_EQ (child->getChildByName ("SNAPS")->getStringAttribute ("active"), "1");
    EXPECT_EQ (child->getChildByName ("SNAPS")->getChildByName ("BASIS")->getStringAttribute ("name"), "snapshot B");
}

TEST (HostedState, ParametersOnlyProjectsStillLoad)
{
    auto instance = loadInstance();
    ASSERT_NE (instance, nullptr);
    // An old document with parameter values only, and no product child.
    const auto old = blockOf (*juce::parseXML (R"(<PARAMS><PARAM id="li_gain" value="4.0"/><PARAM id="mb_on" value="1"/></PARAMS>)"));
    loadState (*instance, withPluginBlock (stateOf (*instance), old));

    QuellhavenProcessor local;
    const auto index = qh::parameterIndexOf ("li_gain");
    // The expected normalised value comes from the mapping of a processor built in this process.
    EXPECT_NEAR (instance->getParameters()[index]->getValue(), local.parameters.getParameter ("li_gain")->convertTo0to1 (4.0f), 1.0e-6f);
    EXPECT_EQ (instance->getParameters()[qh::parameterIndexOf ("mb_on")]->getValue(), 1.0f);
}
