/*
 * Checks which bus layouts the processor accepts: one input and one output bus of the same mono or
 * stereo set pass, while mono feeding stereo and matching 5.1 buses are refused.
 */
#include "plugin/QuellhavenProcessor.h"

#include <gtest/gtest.h>

TEST (ProcessorShell, AcceptsMatchingMonoOrStereoOnly)
{
    QuellhavenProcessor processor;
    using Set = juce::AudioChannelSet;
    // Builds a layout of exactly one input bus and one output bus.
    auto layout = [] (Set in, Set out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
}
