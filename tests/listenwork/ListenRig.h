#pragma once

#include "plugin/QuellhavenProcessor.h"
#include "support/Programme.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace qh::test
{

// The processor as a host runs it: prepared, fed by processBlock, its timer
// called directly on a clock the test moves, its worker running for real.
struct ListenRig
{
    explicit ListenRig (double fs = 48000.0) : sampleRate (fs)
    {
        processor = std::make_unique<QuellhavenProcessor>();
        processor->setClock ([this] { return now; });
        processor->setRateAndBufferSizeDetails (fs, 512);
        processor->prepareToPlay (fs, 512);
    }

    QuellhavenProcessor& p() { return *processor; }
    int state() { return processor->listenWork.workState.load(); }
    float raw (const char* id) { return processor->parameters.getRawParameterValue (id)->load(); }

    void play (const StereoProgramme& audio, int from = 0, int count = -1)
    {
        const int end = count < 0 ? audio.size() : std::min (audio.size(), from + count);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int offset = from; offset < end; offset += 512)
        {
            const int m = std::min (512, end - offset);
            buffer.setSize (2, m, false, false, true);
            buffer.copyFrom (0, 0, audio.left.data() + offset, m);
            buffer.copyFrom (1, 0, audio.right.data() + offset, m);
            processor->processBlock (buffer, midi);
        }
    }

    void playSeconds (double seconds, double gainDb = -6.0)
    {
        play (movingProgramme (sampleRate, seconds, gainDb));
    }

    void tick (uint32_t ms = QuellhavenProcessor::timerIntervalMs)
    {
        now += ms;
        processor->timerCallback();
        if (states.empty() || states.back() != state())
            states.push_back (state());
    }

    // Ticks every 66 ms of the test's clock (and a few real milliseconds)
    // until the work state is idle again; false after the time-out, which
    // leaves room for sanitizer builds on a busy machine.
    bool tickUntilIdle (double timeoutSeconds = 240.0)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double> (timeoutSeconds);
        while (std::chrono::steady_clock::now() < until)
        {
            tick();
            if (state() == WorkState::idle)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return false;
    }

    // Waits (without ticking) until the worker has something for the timer.
    bool waitForWorker (const std::function<bool()>& done, double timeoutSeconds = 240.0)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double> (timeoutSeconds);
        while (! done())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return true;
    }

    juce::String headline()
    {
        const juce::ScopedLock sl (processor->report.lock);
        return processor->report.headline;
    }

    std::vector<ReportNote> notes()
    {
        const juce::ScopedLock sl (processor->report.lock);
        return processor->report.notes;
    }

    // LISTEN armed, the programme played, then LISTEN pressed again.
    void listenTo (const StereoProgramme& audio, int mode = ListenMode::listen)
    {
        processor->listenWork.armCapture (mode);
        states = { state() };
        play (audio);
        processor->finishListening();
    }

    double sampleRate;
    uint32_t now = 100000;
    std::vector<int> states; // every work state a tick saw, without repeats
    std::unique_ptr<QuellhavenProcessor> processor;
};

} // namespace qh::test
