#include "plugin/QuellhavenProcessor.h"

// The state is the parameter tree "PARAMS" as XML in JUCE's binary wrapper.
void QuellhavenProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

// Unreadable data and documents of another kind are ignored.
void QuellhavenProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    parameters.replaceState (juce::ValueTree::fromXml (*xml));
}
