// The screen's cost per 33 ms panel tick on the message thread: the spectrum
// analysis, and the repaint of the screen with whatever the panel has to
// paint behind it, at 1x (904 x 476 pixels) and 2x (1808 x 952). Each run is
// 100 frames of a playing processor, after the first paint that draws the
// screen's cached images; mean and worst are in milliseconds of the thread's
// CPU time.
#include "plugin/QuellhavenProcessor.h"
#include "ui/EmbeddedResources.h"
#include "ui/screen/Screen.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <cmath>
#include <memory>
#include <random>

#include "bench/support/JuceMain.h"

namespace
{
constexpr int frames = 100;
constexpr double fs = 48000.0;

// What sits behind the screen on the panel: two full-size face images.
class Backdrop : public juce::Component
{
public:
    Backdrop() : face (qh::ui::loadImage ("face")), overlay (juce::Image::ARGB, 2560, 1600, true)
    {
        juce::Graphics g (overlay);
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.drawRect (overlay.getBounds().reduced (40), 4);
        setSize (1280, 800);
    }

    void paint (juce::Graphics& g) override
    {
        g.drawImage (face, getLocalBounds().toFloat());
        g.drawImage (overlay, getLocalBounds().toFloat());
    }

private:
    juce::Image face, overlay;
};

// A processor with every module on, fed a beat, a bass line and noise.
struct Rig
{
    Rig()
    {
        processor.setRateAndBufferSizeDetails (fs, 512);
        processor.prepareToPlay (fs, 512);
        for (auto* id : { "eq_on", "mb_on", "sa_on", "st_on", "cl_on", "di_on" })
            processor.setParameterValue (id, 1.0f);
        processor.setParameterValue ("eq_b2_g", 4.0f);
        screen = std::make_unique<qh::ui::Screen> (processor);
        backdrop.addAndMakeVisible (*screen);
        screen->setBounds (38, 88, 904, 476);
        play (5.0);
    }

    ~Rig()
    {
        backdrop.removeAllChildren();
        screen.reset();
    }

    void play (double seconds)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < (int) (seconds * fs / 512); ++block)
        {
            for (int i = 0; i < 512; ++i, ++sample)
            {
                const double t = sample / fs, beat = std::fmod (t, 0.5);
                const double kick = std::exp (-12.0 * beat) * std::sin (6.2832 * 55.0 * beat * (1.0 + 2.0 * std::exp (-30.0 * beat)));
                const double bass = 0.3 * std::sin (6.2832 * 82.4 * t);
                const double hiss = 0.05 * noise (engine);
                buffer.setSample (0, i, (float) (0.5 * kick + bass + hiss));
                buffer.setSample (1, i, (float) (0.5 * kick + 0.8 * bass - hiss));
            }
            processor.processBlock (buffer, midi);
        }
    }

    QuellhavenProcessor processor;
    Backdrop backdrop;
    std::unique_ptr<qh::ui::Screen> screen;
    std::mt19937 engine { 3 };
    std::normal_distribution<double> noise { 0.0, 1.0 };
    int64_t sample = 0;
};

// The message thread's own CPU time: other programs on a shared machine do
// not count against the screen.
double threadMilliseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

void report (benchmark::State& state, const char* name, double sum, double worst)
{
    state.counters[std::string (name) + "_mean_ms"] = sum / frames;
    state.counters[std::string (name) + "_worst_ms"] = worst;
}

// Arguments: page, scale, opaque screen (1) or not (0, to show what the
// panel would repaint behind it).
void screenTick (benchmark::State& state)
{
    Rig rig;
    const int page = (int) state.range (0);
    const float scale = (float) state.range (1);
    rig.screen->setOpaque (state.range (2) != 0);
    rig.screen->setPage (page);
    juce::Image frame (juce::Image::RGB, (int) (1280 * scale), (int) (800 * scale), true);
    auto paintFrame = [&] {
        // What the window does for the screen's repaint: paints the panel
        // clipped to the screen's bounds.
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (rig.screen->getBounds());
        rig.backdrop.paintEntireComponent (g, true);
    };
    // The first paint at a scale draws the cached images (once per editor).
    rig.screen->tick();
    paintFrame();

    for (auto _ : state)
    {
        double updateSum = 0.0, updateWorst = 0.0, paintSum = 0.0, paintWorst = 0.0;
        for (int f = 0; f < frames; ++f)
        {
            state.PauseTiming();
            rig.play (0.033);
            state.ResumeTiming();

            double start = threadMilliseconds();
            rig.screen->updateSpectrum();
            const double update = threadMilliseconds() - start;

            rig.screen->tick(); // the rest of the tick, so the paint shows this frame
            start = threadMilliseconds();
            paintFrame();
            const double paint = threadMilliseconds() - start;

            updateSum += update;
            updateWorst = std::max (updateWorst, update);
            paintSum += paint;
            paintWorst = std::max (paintWorst, paint);
        }
        report (state, "update", updateSum, updateWorst);
        report (state, "paint", paintSum, paintWorst);
    }
    state.SetLabel ((page == 99 ? juce::String ("presets") : "page " + juce::String (page)).toStdString() + " at "
                    + std::to_string ((int) scale) + "x" + (state.range (2) != 0 ? "" : ", not opaque"));
}
} // namespace

BENCHMARK (screenTick)
    ->ArgsProduct ({ { -1, 0, 1, 3, 5 }, { 1, 2 }, { 1 } })
    ->Args ({ -1, 1, 0 })
    ->Args ({ -1, 2, 0 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv) { return qh::bench::runBenchmarksWithJuce (argc, argv); }
