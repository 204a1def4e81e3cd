// The panel ticking while the audio thread plays and the worker learns a
// reference and builds a master: the choices, the report and the meters the
// tick reads are written by those threads. Built with the thread sanitizer,
// this shows the panel reads them only as they are shared safely.
#include "plugin/QuellhavenProcessor.h"
#include "ui/Panel.h"
#include "ui/QuellhavenEditor.h"

#include "support/Programme.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
TEST (PanelBesideTheWork, TicksWhileAReferenceIsLearnedAndAMasterIsBuilt)
{
    QuellhavenProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    QuellhavenEditor editor (processor);
    auto& panel = editor.getPanel();
    panel.stopTimer(); // ticked by hand, with the processor's timer
    panel.launchMenu = [] (const juce::PopupMenu&, juce::Component&, std::function<void (int)> answer) { answer (2); };

    // The host's audio thread, faster than real time.
    const auto programme = qh::test::movingProgramme (48000.0, 7.0, -6.0, 5);
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (size_t offset = 0; ! stop.load(); offset = (offset + 512) % (programme.left.size() - 512))
        {
            buffer.copyFrom (0, 0, programme.left.data() + offset, 512);
            buffer.copyFrom (1, 0, programme.right.data() + offset, 512);
            processor.processBlock (buffer, midi);
        }
    });

    // Both timers tick, the panel's choices are read between ticks, until
    // the condition holds; generous for sanitizer builds.
    const auto tickUntil = [&] (const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (240);
        while (! done() && std::chrono::steady_clock::now() < until)
        {
            processor.timerCallback();
            panel.timerCallback();
            (void) panel.getGenreChoice();
            (void) panel.getToneChoice();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return done();
    };
    const auto heard = [&] { return processor.engine.captureCount.load() >= (int) (6.5 * 48000.0); };
    const auto idle = [&] { return processor.listenWork.workState.load() == 0; };

    panel.onLearnRefKey();
    EXPECT_TRUE (tickUntil (heard));
    panel.onLearnRefKey();
    EXPECT_TRUE (tickUntil (idle));
    EXPECT_TRUE (processor.listenWork.getChoices().referenceLearned);

    panel.setGenreChoice (2);
    panel.onListenKey();
    EXPECT_TRUE (tickUntil (heard));
    panel.onListenKey();
    EXPECT_TRUE (tickUntil ([&] { return idle() && processor.listenWork.hasAnalysis.load(); }));

    stop.store (true);
    audio.join();

    panel.timerCallback();
    EXPECT_EQ (panel.listenLcd.text, "ready");
    EXPECT_TRUE (panel.loudnessWindow.choices[6].startsWith ("Reference  "));
    EXPECT_EQ (panel.getToneChoice(), 1); // a learned reference becomes the tone
    EXPECT_FALSE (panel.screen.headline.isEmpty());
}
} // namespace
