#pragma once

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

namespace qh::bench
{

// The whole main of a benchmark executable that needs JUCE: JUCE is started
// before the benchmarks and shut down after them, while everything it
// deletes at shutdown still exists. Started from a function-local static it
// would shut down during static destruction, after some of that is gone.
inline int runBenchmarksWithJuce (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace qh::bench
