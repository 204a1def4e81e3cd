// Renders the whole editor to PNG files so that a person can look at it:
// each scene (a state of the processor) at each scale.
//
//   screenshots <output folder>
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

// A few seconds of a steady two-tone mix through the chain, so that the
// meters, histories and the scope ring hold something to show.
void prepare (QuellhavenProcessor& processor)
{
    processor.prepareToPlay (48000.0, 512);
}

void play (QuellhavenProcessor& processor, double seconds)
{
    const double fs = processor.sampleRate.load();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double phase = 0.0;

    for (int64_t done = 0; done < (int64_t) (seconds * fs); done += 512)
    {
        for (int i = 0; i < 512; ++i, phase += 1.0 / fs)
        {
            const auto s = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * phase)
                           + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 2500.0 * phase);
            buffer.setSample (0, i, (float) s);
            buffer.setSample (1, i, (float) (0.9 * s));
        }
        processor.processBlock (buffer, midi);
    }
}

void tick (qh::ui::Panel& panel, int times = 1)
{
    for (int i = 0; i < times; ++i)
        panel.timerCallback();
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
          play (processor, 2.5);
          tick (panel, 30);
          panel.clock = nullptr;
      } },

    { "built",
      [] (QuellhavenProcessor& processor, qh::ui::Panel& panel) {
          // What a finished build leaves behind: a master on the parameters,
          // the analysis kept and the report.
          for (auto* id : { "eq_on", "mb_on", "sa_on", "cl_on", "li_on" })
              processor.setParameterValue (id, 1.0f);
          processor.setParameterValue ("eq_hp_on", 1.0f);
          processor.setParameterValue ("eq_hp_f", 28.0f);
          processor.setParameterValue ("li_gain", 6.5f);
          processor.hasAnalysis.store (true);
          processor.heardAudioKept.store (true);
          {
              const juce::ScopedLock sl (processor.lock);
              processor.headline = "Techno / Punchy / -9.0 LUFS";
          }
          processor.changeCounter.fetch_add (1);
          prepare (processor);
          play (processor, 3.0);
          panel.showPage (0);
          tick (panel, 30);
      } },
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
        std::cerr << "usage: screenshots <output folder>\n";
        return 2;
    }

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
    write (qh::ui::renderPrintedFaceImage(), "printed-face@2x.png");

    for (const auto& scene : scenes)
    {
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
