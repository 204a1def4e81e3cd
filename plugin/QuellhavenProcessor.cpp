#include "plugin/QuellhavenProcessor.h"

#include "plugin/ParameterLayout.h"

namespace
{
const char* const firstNote =
    "Choose a genre, a style and a loudness target, play the main part of the track (the drop, not the intro) "
    "and press LISTEN. Until then only the limiter is on, holding peaks under the ceiling.";

constexpr int workerStopTimeoutMs = 5000;
} // namespace

QuellhavenProcessor::QuellhavenProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      juce::Thread ("Quellhaven listen"),
      parameters (*this, nullptr, "PARAMS", qh::createParameterLayout())
{
    listenWork.acceptTargetAsLoaded();

    report.headline = "Quellhaven";
    report.notes.push_back ({ -1, firstNote, false });

    startThread();
    startTimer (timerIntervalMs);
}

QuellhavenProcessor::~QuellhavenProcessor()
{
    stopTimer();

    // stopThread wakes only the thread's own event, not the one the worker
    // sleeps on: wake it, or every unload waits the whole time-out.
    signalThreadShouldExit();
    listenWork.wakeWorker();
    stopThread (workerStopTimeoutMs);
}

bool QuellhavenProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

void QuellhavenProcessor::prepareToPlay (double sampleRate, int)
{
    // Under the engine's preparation lock, which the timer's latency report
    // takes too.
    const juce::ScopedLock timerShut (engine.preparationLock);
    const int latency = engine.prepare (sampleRate);
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void QuellhavenProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    engine.processHostBlock (buffer, false, isNonRealtime());
}

// The chain keeps running unheard, so that when the bypass ends it plays
// current audio rather than what was left inside it.
void QuellhavenProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    engine.processHostBlock (buffer, true, isNonRealtime());
}

qh::ModuleOrder QuellhavenProcessor::getModuleOrder() const
{
    return qh::unpackModuleOrder (engine.requestedOrder.load());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuellhavenProcessor();
}
