#include "plugin/QuellhavenProcessor.h"

QuellhavenProcessor::QuellhavenProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

QuellhavenProcessor::~QuellhavenProcessor() = default;

bool QuellhavenProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

void QuellhavenProcessor::prepareToPlay (double, int) {}

void QuellhavenProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

juce::AudioProcessorEditor* QuellhavenProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void QuellhavenProcessor::getStateInformation (juce::MemoryBlock&) {}

void QuellhavenProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuellhavenProcessor();
}
