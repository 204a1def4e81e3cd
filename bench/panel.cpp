// The panel on the message thread: one 33 ms tick with the repaints it
// causes, and opening the editor.
//
// PanelTick: the tick's own work, then the areas it asked to repaint painted
// as the window would (a software-rendered frame at the display scale). The
// screen is hidden: it repaints on every tick and is measured on its own.
// "listening" moves everything a tick can move (needles, the counting LCD,
// the blinking lamp and key, a chain summary); "steady" is a panel whose
// readings do not change. Target: under 3 ms.
//
// OpenEditor: constructing the editor and painting its first frame, which
// renders the printed face and composes the face images; the image cache is
// emptied each time, so the embedded images are decoded too (the editor
// decodes them on a few threads). What only the first editor of a process
// pays (loading the fonts) is paid before the timing. Target: under 150 ms.
// ReopenEditor is the same within seconds of closing, the images still
// cached; DecodeEmbeddedImages decodes them one after another, for
// comparison, as the editor does and as the image cache would.
#include "plugin/QuellhavenProcessor.h"
#include "ui/EmbeddedResources.h"
#include "ui/Panel.h"
#include "ui/PrintedFace.h"
#include "ui/QuellhavenEditor.h"

#include "bench/support/JuceMain.h"
#include "tests/support/RecordingPeer.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
void panelTick (benchmark::State& state, bool moving)
{
    const auto scale = (float) state.range (0);

    QuellhavenProcessor processor;
    QuellhavenEditor editor (processor);
    auto& panel = editor.getPanel();
    panel.stopTimer();
    panel.screen.setVisible (false);

    uint32_t now = 10000;
    panel.clock = [&now] { return now; };

    qh::test::RecordingWindow window (editor);
    auto& peer = window.peer();
    peer.scale = scale;
    peer.paintPending();

    // A session in progress: all four snapshots taken.
    for (int slot = 0; slot < 4; ++slot)
        processor.storeSnapshot (slot);

    if (moving)
        panel.onListenKey();

    int ticks = 0, areas = 0;
    double paintedArea = 0.0;
    for (auto _ : state)
    {
        if (moving)
        {
            const auto t = (float) ticks * 0.033f;
            processor.engine.captureCount.fetch_add (1584);
            processor.engine.outputLoudness.momentary.store (-12.0f + 4.0f * std::sin (t * 3.0f));
            processor.engine.limiterModule.lastReductionDb.store (3.0f + 2.5f * std::sin (t * 5.0f));
            processor.engine.modules[qh::multibandIndex]->meter.store (-1.5f + std::sin (t));
        }
        now += 33;
        ++ticks;

        panel.timerCallback();
        for (const auto& r : peer.pending)
            paintedArea += (double) r.getWidth() * r.getHeight();
        areas += peer.paintPending();
        benchmark::DoNotOptimize (peer.canvas.getPixelData());
    }

    state.counters["repainted areas per tick"] = benchmark::Counter ((double) areas / ticks);
    state.counters["repainted share of the panel"] = benchmark::Counter (paintedArea / ticks / (1280.0 * 800.0));
    state.SetLabel ("scale " + std::to_string (state.range (0)) + ", target < 3 ms");
}

void PanelTickListening (benchmark::State& state) { panelTick (state, true); }
void PanelTickSteady (benchmark::State& state) { panelTick (state, false); }

BENCHMARK (PanelTickListening)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (PanelTickSteady)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

void openAndPaint (QuellhavenProcessor& processor, float scale)
{
    auto editor = std::make_unique<QuellhavenEditor> (processor);
    const auto frame = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
    benchmark::DoNotOptimize (frame.getPixelData());
}

void OpenEditor (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    QuellhavenProcessor processor;
    openAndPaint (processor, scale);

    for (auto _ : state)
    {
        state.PauseTiming();
        juce::ImageCache::releaseUnusedImages();
        state.ResumeTiming();

        openAndPaint (processor, scale);
    }
    state.SetLabel ("scale " + std::to_string (state.range (0)) + ", target < 150 ms");
}

// A fixed count: a few opens give a steadier mean than the time limit would.
BENCHMARK (OpenEditor)->Arg (1)->Arg (2)->Iterations (8)->Unit (benchmark::kMillisecond);

// Opening it again while its images are still in the image cache (within
// seconds of closing it): no decoding.
void ReopenEditor (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    QuellhavenProcessor processor;
    const QuellhavenEditor keepsTheImages (processor);

    for (auto _ : state)
    {
        auto editor = std::make_unique<QuellhavenEditor> (processor);
        const auto frame = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        benchmark::DoNotOptimize (frame.getPixelData());

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
    state.SetLabel ("scale " + std::to_string (state.range (0)));
}

BENCHMARK (ReopenEditor)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// Where a cold open spends most of its time: decoding the embedded images
// from their PNG bytes, here one after another on one thread, as the editor
// decodes them ("banded") and as the image cache's own decoder would.
void DecodeEmbeddedImages (benchmark::State& state)
{
    const auto banded = state.range (0) == 1;
    for (auto _ : state)
        for (int i = 0; i < qh::ui::embedded::imageCount; ++i)
        {
            const auto& resource = qh::ui::embedded::images[i];
            const auto image = banded ? qh::ui::decodeEmbeddedImage (resource)
                                      : juce::ImageFileFormat::loadFrom (resource.data, (size_t) resource.size);
            benchmark::DoNotOptimize (image.getPixelData());
        }
    state.SetLabel (banded ? "banded" : "image cache's decoder");
}

BENCHMARK (DecodeEmbeddedImages)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);

void RenderPrintedFace (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (qh::ui::renderPrintedFaceImage().getPixelData());
}

BENCHMARK (RenderPrintedFace)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv) { return qh::bench::runBenchmarksWithJuce (argc, argv); }
