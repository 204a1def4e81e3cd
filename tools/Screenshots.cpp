// Renders the whole editor to PNG files so that a person can look at it:
// each scene (a state of the processor) at each scale.
//
//   screenshots <output folder> [scene name prefix]
//
// A scene sets the processor up as it would be at that moment, lets the
// panel tick, and names the component to render. More scenes (the screen's
// pages, say) are rows added to the table below.
#include "plugin/QuellhavenProcessor.h"
#include "ui/Panel.h"
#include "ui/PrintedFace.h"
#include "ui/QuellhavenEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <iostream>

namespace
{
struct Scene
{
    const char* name;
    std::function<void (QuellhavenProcessor&, qh::ui::Panel&)> setUp;
    std::function<juce::Component& (qh::ui::Panel&)> subject = [] (qh::ui::Panel& panel) -> juce::Component& { return panel; };
};

void prepare (QuellhavenProcessor& processor)
{
    processor.prepareToPlay (48000.0, 512);
}

void tick (qh::ui::Panel& panel, int times = 1)
{
    for (int i = 0; i < times; ++i)
        panel.timerCallback();
}

// The demo for the screen's pages: eight seconds of a beat, a bass line, a
// wide pad and hats, with a level that moves from bar to bar, so that every
// history, meter and spectrum has something to show.
void playDemo (QuellhavenProcessor& processor, qh::ui::Panel& panel, double seconds)
{
    const double fs = processor.sampleRate.load(), twoPi = juce::MathConstants<double>::twoPi;
    const double barLevels[4] { 1.0, 0.6, 0.85, 0.5 };
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (17);
    int64_t n = 0;
    for (int block = 0; block < (int) (seconds * fs / 512); ++block)
    {
        for (int i = 0; i < 512; ++i, ++n)
        {
            const double t = (double) n / fs, beat = std::fmod (t, 0.5), level = barLevels[(int) (t / 2.0) % 4];
            const double kick = std::exp (-9.0 * beat) * std::sin (twoPi * 50.0 * beat * (1.0 + 1.5 * std::exp (-25.0 * beat)));
            const double bass = 0.25 * std::sin (twoPi * (t < 4.0 ? 55.0 : 65.4) * t);
            const double hat = std::fmod (t + 0.25, 0.5) < 0.03 ? 0.08 * (random.nextFloat() * 2.0 - 1.0) : 0.0;
            const double padL = 0.06 * std::sin (twoPi * 440.0 * t) + 0.04 * std::sin (twoPi * 659.3 * t);
            const double padR = 0.06 * std::sin (twoPi * 440.0 * t + 1.1) + 0.04 * std::sin (twoPi * 554.4 * t);
            buffer.setSample (0, i, (float) (level * (0.6 * kick + bass + hat + padL)));
            buffer.setSample (1, i, (float) (level * (0.6 * kick + bass - hat + padR)));
        }
        processor.processBlock (buffer, midi);
        if (block % 3 == 0)
            panel.timerCallback(); // about every 33 ms of audio, as the editor would
    }
}

// A master as a finished build leaves it, with a report in every module's
// column, heard through the demo.
void setUpMaster (QuellhavenProcessor& processor, qh::ui::Panel& panel)
{
    const std::pair<const char*, float> values[] {
        { "eq_on", 1 }, { "mb_on", 1 }, { "sa_on", 1 }, { "st_on", 1 }, { "cl_on", 1 }, { "li_on", 1 }, { "di_on", 1 },
        { "eq_hp_on", 1 }, { "eq_hp_f", 28 }, { "eq_ls_g", 1.5f }, { "eq_b1_g", -2.0f }, { "eq_b1_f", 320 }, { "eq_b2_g", 1.2f },
        { "eq_b2_f", 2500 }, { "eq_b2_q", 1.2f }, { "eq_hs_g", 2.0f }, { "eq_b3_ms", 2 }, { "eq_b3_g", 2.5f }, { "eq_b3_f", 6000 },
        { "mb_lo_rat", 2.0f }, { "mb_lo_thr", -24 }, { "mb_mi_rat", 1.6f }, { "mb_mi_thr", -26 }, { "mb_hi_rat", 2.5f }, { "mb_hi_thr", -34 },
        { "sa_drive", 6 }, { "st_mono", 120 }, { "st_wh", 115 }, { "cl_ceil", -2.5f }, { "cl_drive", 5 }, { "li_gain", 7.5f },
    };
    for (const auto& [id, value] : values)
        processor.setParameterValue (id, value);

    {
        const juce::ScopedLock sl (processor.lock);
        processor.headline = "House / Warm / -9.0 LUFS";
        processor.notes = {
            { -1, "Heard 42 s of the track: a full mix, bass-heavy, with a wide top.", false },
            { qh::eqIndex, "A gentle cut at 320 Hz clears the low mids; the top opens by 2 dB towards the genre's target.", false },
            { qh::multibandIndex, "The low band holds kick and bass together at 2:1; the top is calmed on the hats.", false },
            { qh::saturationIndex, "Tape at 6 dB of drive adds warmth above 120 Hz, level-matched.", false },
            { qh::stereoIndex, "Mono below 120 Hz keeps the bass centred; the top is widened a little.", false },
            { qh::clipperIndex, "The clipper takes the kick's peaks before the limiter.", false },
            { qh::limiterIndex, "7.5 dB of gain reaches -9 LUFS with peaks held under -1 dBTP.", true },
            { qh::ditherIndex, "16-bit dither for the final export.", false },
        };
    }
    processor.changeCounter.fetch_add (1);
    prepare (processor);
    tick (panel);
    playDemo (processor, panel, 8.0);
}

juce::Component& screenOf (qh::ui::Panel& panel) { return panel.screen; }

Scene pageScene (const char* name, int page)
{
    return { name,
             [page] (QuellhavenProcessor& processor, qh::ui::Panel& panel) {
                 panel.showPage (page);
                 setUpMaster (processor, panel);
                 if (page == 99)
                 {
                     // Two recipes, two snapshots of the master (one with
                     // more gain, the second playing) and the analysis kept.
                     processor.setRecipe (0, true);
                     processor.setRecipe (4, true);
                     processor.listenWork.hasAnalysis.store (true);
                     processor.storeSnapshot (0);
                     processor.setParameterValue ("li_gain", 9.0f);
                     processor.storeSnapshot (1);
                     playDemo (processor, panel, 2.0);
                 }
                 tick (panel, 3);
             },
             screenOf };
}

const Scene scenes[] {
    { "idle",
      [] (QuellhavenProcessor&, qh::ui::Panel& panel) { tick (panel); } },

    { "listening",
      [] (QuellhavenProcessor& processor, qh::ui::Panel& panel) {
          prepare (processor);
          uint32_t now = 1000;
          panel.clock = [&now] { return now; };
          panel.onListenKey();
          playDemo (processor, panel, 6.0);
          now += 6200; // the blink's lit half
          tick (panel);
          panel.clock = nullptr;
      } },

    { "built",
      [] (QuellhavenProcessor& processor, qh::ui::Panel& panel) {
          // LISTEN for real: the demo heard for ten seconds, LISTEN pressed
          // again, then the processor's timer hands the capture to the
          // worker and applies the master it builds.
          prepare (processor);
          panel.onListenKey();
          playDemo (processor, panel, 10.0);
          panel.onListenKey();
          const auto until = juce::Time::getMillisecondCounter() + 120000;
          do
          {
              processor.timerCallback();
              tick (panel);
              juce::Thread::sleep (5);
          } while (processor.workState.load() != 0 && juce::Time::getMillisecondCounter() < until);

          if (processor.workState.load() != 0 || ! processor.listenWork.hasAnalysis.load())
              std::cerr << "the build did not finish\n";

          // The master playing for a few seconds.
          playDemo (processor, panel, 4.0);
          tick (panel, 30);
      } },

    // The screen's pages, each as it shows the demo master.
    pageScene ("page-overview", -1),
    pageScene ("page-eq", 0),
    pageScene ("page-multiband", 1),
    pageScene ("page-saturation", 2),
    pageScene ("page-stereo", 3),
    pageScene ("page-clipper", 4),
    pageScene ("page-limiter", 5),
    pageScene ("page-dither", 6),
    pageScene ("page-presets", 99),
};

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile(); // FileOutputStream appends
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: screenshots <output folder> [scene name prefix]\n";
        return 2;
    }

    const juce::String only = argc > 2 ? argv[2] : "";
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    int failures = 0;
    const auto write = [&] (const juce::Image& image, const juce::String& name) {
        const auto file = folder.getChildFile (name);
        if (writePng (image, file))
            std::cout << file.getFullPathName() << "\n";
        else
            ++failures;
    };

    // The printed face alone, as the panel composes it over the face image.
    if (only.isEmpty())
        write (qh::ui::renderPrintedFaceImage(), "printed-face@2x.png");

    for (const auto& scene : scenes)
    {
        if (! juce::String (scene.name).startsWith (only))
            continue;

        QuellhavenProcessor processor;
        {
            QuellhavenEditor editor (processor);
            auto& panel = editor.getPanel();
            scene.setUp (processor, panel);
            auto& subject = scene.subject (panel);

            for (const auto scale : { 1.0f, 2.0f })
            {
                write (subject.createComponentSnapshot (subject.getLocalBounds(), true, scale),
                       juce::String (scene.name) + "@" + juce::String ((int) scale) + "x.png");
            }
        }
        processor.releaseResources();
    }

    return failures == 0 ? 0 : 1;
}
