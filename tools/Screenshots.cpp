// Renders the whole editor to PNG files so that a person can look at it:
// each scene (a state of the processor) at each scale.
//
//   screenshots <output folder> [scene name prefix]
//
// A scene sets the processor up as it would be at that moment, lets the
// panel tick, and names the component to render. The scenes after a build
// share one processor that LISTEN really heard the demo programme on and
// built a master for; everything they show is that master's own result.
#include "plugin/QuellhavenProcessor.h"
#include "support/Programme.h"
#include "ui/Panel.h"
#include "ui/PrintedFace.h"
#include "ui/QuellhavenEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <iostream>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The processor and its editor, on a clock that follows the audio played
// rather than the wall, so that the timers see the time the music took.
struct Session
{
    Session()
    {
        processor.setClock ([this] { return now; });
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        editor = std::make_unique<QuellhavenEditor> (processor);
        panel().stopTimer(); // ticked here, in step with the audio
        panel().clock = [this] { return now; };
    }

    ~Session()
    {
        editor.reset();
        processor.releaseResources();
    }

    qh::ui::Panel& panel() { return editor->getPanel(); }

    // Both timers, as the host's message thread runs them: the panel's every
    // 33 ms, the processor's every 66 ms.
    void advance (uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; ++t)
        {
            ++now;
            if (now % 33u == 0u)
                panel().timerCallback();
            if (now % (uint32_t) QuellhavenProcessor::timerIntervalMs == 0u)
                processor.timerCallback();
        }
    }

    // The demo programme (kick, bass, off-beat hats and a wide pad at
    // 120 BPM, each bar at its own level) through processBlock, in host
    // blocks, with the timers running between the blocks.
    void play (double seconds)
    {
        const auto audio = qh::test::movingProgramme (sampleRate, seconds, demoGainDb, demoSeed++);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double owedMs = 0.0;
        for (int offset = 0; offset < audio.size(); offset += blockSize)
        {
            const int n = std::min (blockSize, audio.size() - offset);
            buffer.setSize (2, n, false, false, true);
            buffer.copyFrom (0, 0, audio.left.data() + offset, n);
            buffer.copyFrom (1, 0, audio.right.data() + offset, n);
            processor.processBlock (buffer, midi);

            owedMs += 1000.0 * n / sampleRate;
            advance ((uint32_t) owedMs);
            owedMs -= std::floor (owedMs);
        }
    }

    // Lets the listen worker finish what it was asked, ticking the timers
    // as the host would meanwhile; false when it did not finish in time.
    bool waitForTheWorker()
    {
        const auto until = juce::Time::getMillisecondCounter() + 120000;
        do
        {
            advance (66);
            juce::Thread::sleep (5);
        } while (processor.listenWork.workState.load() != 0 && juce::Time::getMillisecondCounter() < until);
        return processor.listenWork.workState.load() == 0;
    }

    // LISTEN as a user presses it: the genre and style chosen, LISTEN
    // pressed, ten seconds of the demo heard, LISTEN pressed again; then the
    // worker analyses and builds, and the processor's timer applies the
    // master.
    bool listenAndBuild()
    {
        panel().setGenreChoice (2); // Techno
        panel().setStyleChoice (2); // Punchy
        advance (100);
        panel().onListenKey();
        play (10.0);
        panel().onListenKey();
        return waitForTheWorker() && processor.listenWork.hasAnalysis.load();
    }

    uint32_t now = 100000;
    double demoGainDb = -2.0;
    uint32_t demoSeed = 11;
    QuellhavenProcessor processor;
    std::unique_ptr<QuellhavenEditor> editor;
};

struct Scene
{
    const char* name;
    std::function<void (Session&)> setUp;
    // Runs on the one session whose master LISTEN built, after the scenes
    // before it that did too; otherwise on a fresh processor.
    bool afterTheBuild = false;
    std::function<juce::Component& (qh::ui::Panel&)> subject = [] (qh::ui::Panel& panel) -> juce::Component& { return panel; };
};

juce::Component& screenOf (qh::ui::Panel& panel) { return panel.screen; }

// A page of the screen as it shows the built master playing the demo.
Scene pageScene (const char* name, int page)
{
    return { name,
             [page] (Session& s) {
                 s.panel().showPage (page);
                 if (page == 99)
                 {
                     // Two recipes (each rebuilds the master from what LISTEN
                     // heard) and two snapshots of it, the second with more
                     // gain and playing.
                     s.processor.setRecipe (0, true);
                     s.waitForTheWorker();
                     s.processor.setRecipe (4, true);
                     s.waitForTheWorker();
                     s.processor.storeSnapshot (0);
                     s.processor.setParameterValue ("li_gain", s.processor.captureSettings().limiter.gainDb + 1.5f);
                     s.processor.storeSnapshot (1);
                 }
                 s.play (4.0);
             },
             true, screenOf };
}

const Scene scenes[] {
    { "idle", [] (Session& s) { s.advance (100); } },

    { "listening",
      [] (Session& s) {
          s.panel().onListenKey();
          s.play (6.0);
          s.advance ((800 - s.now % 800) % 800 + 10); // into the blink's lit half
          s.panel().timerCallback();
      } },

    // The master LISTEN built, playing for a few seconds.
    { "built", [] (Session& s) { s.play (4.0); }, true },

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

    std::unique_ptr<Session> built; // made, and LISTEN run on it, when the first scene needs it
    for (const auto& scene : scenes)
    {
        if (! juce::String (scene.name).startsWith (only))
            continue;

        std::unique_ptr<Session> fresh;
        if (scene.afterTheBuild && built == nullptr)
        {
            built = std::make_unique<Session>();
            if (! built->listenAndBuild())
            {
                std::cerr << "the build did not finish\n";
                return 1;
            }
        }
        auto& session = scene.afterTheBuild ? *built : *(fresh = std::make_unique<Session>());

        scene.setUp (session);
        auto& subject = scene.subject (session.panel());
        for (const auto scale : { 1.0f, 2.0f })
            write (subject.createComponentSnapshot (subject.getLocalBounds(), true, scale),
                   juce::String (scene.name) + "@" + juce::String ((int) scale) + "x.png");
    }

    return failures == 0 ? 0 : 1;
}
