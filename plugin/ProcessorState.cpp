#include "plugin/QuellhavenProcessor.h"

#include <cmath>

namespace
{
// A saved value that is not a finite number ("nan" reads as one) would pass
// the parameter ranges unclamped and reach the audio; such a parameter
// falls back to its default instead.
void dropNonFiniteValues (juce::ValueTree& state)
{
    static const juce::Identifier value { "value" };

    for (auto child : state)
        if (child.hasProperty (value) && ! std::isfinite ((double) child.getProperty (value)))
            child.removeProperty (value, nullptr);
}
} // namespace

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

    // What was loaded wins over work asked for before it.
    listenWork.discardWorkInFlight();

    auto state = juce::ValueTree::fromXml (*xml);
    dropNonFiniteValues (state);
    parameters.replaceState (state);
    listenWork.acceptTargetAsLoaded();
}
