#include "plugin/QuellhavenProcessor.h"

#include "plugin/ParameterLayout.h"

#include <algorithm>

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
    modules[qh::eqIndex] = &eqModule;
    modules[qh::multibandIndex] = &multibandModule;
    modules[qh::saturationIndex] = &saturationModule;
    modules[qh::stereoIndex] = &stereoModule;
    modules[qh::clipperIndex] = &clipperModule;
    modules[qh::limiterIndex] = &limiterModule;
    modules[qh::ditherIndex] = &ditherModule;

    const char* const onSwitchIds[qh::moduleCount] { "eq_on", "mb_on", "sa_on", "st_on", "cl_on", "li_on", "di_on" };
    for (int i = 0; i < qh::moduleCount; ++i)
        onSwitchValues[i] = parameters.getRawParameterValue (onSwitchIds[i]);

    bindSettings();
    requestedOrder.store (qh::defaultModuleOrderWord);
    listenWork.acceptTargetAsLoaded();

    for (int i = 0; i < historyLength; ++i)
    {
        outShortTermHistory[i].store (-100.0f, std::memory_order_relaxed);
        inShortTermHistory[i].store (-100.0f, std::memory_order_relaxed);
        outMomentaryHistory[i].store (-100.0f, std::memory_order_relaxed);
        limiterReductionHistory[i].store (0.0f, std::memory_order_relaxed);
    }

    headline = "Quellhaven";
    notes.push_back ({ -1, firstNote, false });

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

qh::ModuleOrder QuellhavenProcessor::getModuleOrder() const
{
    return qh::unpackModuleOrder (requestedOrder.load());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuellhavenProcessor();
}
