/*
 * Checks what a freshly built QuellhavenProcessor reports and holds, and how it shuts down. The
 * tests read the names and the startup report note. They check the initial meter histories, the
 * module table and switch pointers, the order, sample rate and listen-work state, the running
 * worker thread and 66 ms timer, and the default stereo bus layout. Destruction is timed over
 * three rounds, with the worker given time to fall asleep in the later rounds, and a log capture
 * confirms that no thread was killed.
 */
#include "model/ParameterTable.h"
#include "plugin/QuellhavenProcessor.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using qh::test::LogCapture;

namespace
{
// Taking ownership lets reset() run the whole destructor, including stopping the worker, inside
// the timed span.
double millisecondsToDestroy (std::unique_ptr<QuellhavenProcessor> processor)
{
    const auto start = std::chrono::steady_clock::now();
    processor.reset();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST (ProcessorLifecycle, FreshProcessorReport)
{
    QuellhavenProcessor processor;
    EXPECT_EQ (processor.getName(), "Quellhaven");
    EXPECT_EQ (processor.getProgramName (0), "Quellhaven");
    EXPECT_EQ (processor.getProgramName (7), "Quellhaven");

    // The report is read while its own lock is held.
    const juce::ScopedLock sl (processor.report.lock);
    EXPECT_EQ (processor.report.headline, "Quellhaven");
    ASSERT_EQ (processor.report.notes.size(), 1u);
    EXPECT_EQ (processor.report.notes[0].module, -1);
    EXPECT_FALSE (processor.report.notes[0].loud);
    EXPECT_EQ (processor.report.notes[0].text,
               "Choose a genre, a style and a loudness target, play the main part of the track (the drop, not the "
               "intro) and press LISTEN. Until then only the limiter is on, holding peaks under the ceiling.");
}

TEST (ProcessorLifecycle, FreshProcessorState)
{
    QuellhavenProcessor processor;

    // Each loudness history starts filled with -100, the limiter reduction history starts at 0,
    // and the write index starts at 0.
    for (int i = 0; i < qh::AudioEngine::historyLength; ++i)
    {
        ASSERT_EQ (processor.engine.outShortTermHistory[i].load(), -100.0f) << i;
        ASSERT_EQ (processor.engine.inShortTermHistory[i].load(), -100.0f) << i;
        ASSERT_EQ (processor.engine.outMomentaryHistory[i].load(), -100.0f) << i;
        ASSERT_EQ (processor.engine.limiterReductionHistory[i].load(), 0.0f) << i;
    }
    EXPECT_EQ (processor.engine.historyIndex.load(), 0);

    // The modules array must hold the engine's modules in this order, and onSwitchValues[i] must
    // point at the raw value of the matching *_on parameter.
    const qh::dsp::Module* expected[] { &processor.engine.eqModule,      &processor.engine.multibandModule, &processor.engine.saturationModule,
                                        &processor.engine.stereoModule,  &processor.engine.clipperModule,   &processor.engine.limiterModule,
                                        &processor.engine.ditherModule };
    const char* onIds[] { "eq_on", "mb_on", "sa_on", "st_on", "cl_on", "li_on", "di_on" };
    for (int i = 0; i < qh::moduleCount; ++i)
    {
        EXPECT_EQ (processor.engine.modules[i], expected[i]) << i;
        EXPECT_EQ (processor.engine.modules[i]->meter.load(), 0.0f) << i;
        EXPECT_EQ (processor.engine.onSwitchValues[i], processor.parameters.getRawParameterValue (onIds[i])) << i;
    }

    // This is the packed form of the default order, so getModuleOrder and currentOrder must agree
    // with it.
    EXPECT_EQ (processor.engine.requestedOrder.load(), 0x8000000006543210ull);
    EXPECT_EQ (processor.getModuleOrder(), qh::defaultModuleOrder);
    EXPECT_EQ (processor.engine.currentOrder, qh::defaultModuleOrder);
    EXPECT_EQ (processor.engine.sampleRate.load(), 48000.0);
    EXPECT_EQ (processor.engine.blockSize, 512);
    EXPECT_EQ (processor.engine.orderFadeGain, 1.0f);
    EXPECT_EQ (processor.listenWork.workState.load(), 0);
    EXPECT_EQ (processor.engine.captureCapacity.load(), 0);
    EXPECT_EQ (processor.listenWork.loudnessChoice.load(), 3);
    EXPECT_NEAR (processor.listenWork.lastSeenTargetLufs.load(), -9.0f, 1.0e-5f); // the tree holds values as normalised floats
    EXPECT_EQ (processor.engine.lowestCorrelation.load(), 1.0f);
    EXPECT_EQ (processor.engine.correlationMeter.correlation.load(), 1.0f);
    EXPECT_EQ (processor.engine.correlationMeter.sideToMidDb.load(), -60.0f);
    EXPECT_EQ (processor.parameters.state.getType().toString(), "PARAMS");
    EXPECT_EQ ((int) processor.getParameters().size(), qh::parameterCount);
}

TEST (ProcessorLifecycle, WorkerAndTimerRunFromConstruction)
{
    QuellhavenProcessor processor;
    // The worker thread and the 66 ms timer are both started by the constructor, with no prepare
    // call needed.
    EXPECT_TRUE (processor.isThreadRunning());
    EXPECT_EQ (processor.getThreadName(), "Quellhaven listen");
    EXPECT_TRUE (processor.isTimerRunning());
    EXPECT_EQ (processor.getTimerInterval(), 66);
}

// The worker sleeps on its own event, which stopThread does not signal: a
// destructor that forgot to wake it would wait the full 5 s and then kill it.
TEST (ProcessorLifecycle, DestructionWakesTheSleepingWorker)
{
    // Collects log messages for the whole test, so that a killed thread in any round shows up in
    // the check at the end.
    LogCapture log;

    for (int round = 0; round < 3; ++round)
    {
        auto processor = std::make_unique<QuellhavenProcessor>();
        // Round 0 destroys the processor at once; later rounds wait first so that the worker is
        // asleep when destruction starts.
        if (round > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (50)); // let the worker fall asleep
        EXPECT_TRUE (processor->isThreadRunning());

        // The one-second limit sits well below the five-second wait, so a worker that was not
        // woken fails here.
        EXPECT_LT (millisecondsToDestroy (std::move (processor)), 1000.0) << "round " << round;
    }

    EXPECT_FALSE (log.mentionsAKilledThread()) << log.messages.joinIntoString ("\n");
}

TEST (ProcessorLifecycle, StereoBusesByDefault)
{
    QuellhavenProcessor processor;
    // The default layout is one stereo input bus and one stereo output bus, with no MIDI in or
    // out, no tail and a single program.
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
}
