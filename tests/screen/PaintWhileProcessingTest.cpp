// The screen ticks and paints while the audio thread processes: everything it
// reads from the processor is an atomic word or taken under the lock (the
// thread sanitizer build checks this).
#include "screen/ScreenRig.h"

#include <atomic>
#include <thread>

TEST (PaintWhileProcessing, EveryPageDuringProcessBlock)
{
    qh::test::ScreenRig rig;
    for (auto* id : { "eq_on", "mb_on", "sa_on", "st_on", "cl_on", "di_on" })
        rig.set (id, 1.0f);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    const auto music = qh::test::whiteNoise (512, 0.4, 5);
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.copyFrom (0, 0, music.data(), 512);
            buffer.copyFrom (1, 0, music.data(), 512, 0.5f);
            rig.processor->processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    for (int page : { -1, 0, 1, 2, 3, 4, 5, 6, 99 })
    {
        rig.screen->setPage (page);
        for (int frame = 0; frame < 3; ++frame)
        {
            rig.tick();
            juce::Image image (juce::Image::RGB, 904, 476, true);
            juce::Graphics g (image);
            rig.screen->paintEntireComponent (g, true);
        }
    }

    stop.store (true);
    audio.join();
    EXPECT_GT (blocks.load(), 0);
}
