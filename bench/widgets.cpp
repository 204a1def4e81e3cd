// Painting cost of the panel's widgets in the software renderer, at the
// design scale and at twice it (a 2x display). The panel repaints only the
// widgets that changed on its 33 ms tick; PanelWidgets paints every one of
// them once, the worst tick there can be.

#include "ui/widgets/ChainStrip.h"
#include "ui/widgets/ChoiceWindow.h"
#include "ui/widgets/FilmKnob.h"
#include "ui/widgets/HelpWindow.h"
#include "ui/widgets/Key.h"
#include "ui/widgets/Lamp.h"
#include "ui/widgets/LcdText.h"
#include "ui/widgets/NeedleMeter.h"
#include "ui/widgets/Scribble.h"

#include "ui/Palette.h"

#include "bench/support/JuceMain.h"

#include <benchmark/benchmark.h>

namespace
{
// One repaint of a component as its peer would do it: into an image of its
// size at the display scale.
struct Painter
{
    // The image is allocated once, from the component's bounds times the scale, rounded. A 128 x
    // 104 meter at scale 2 gets a 256 x 208 image, so bounds must be set before a Painter is
    // built.
    Painter (juce::Component& c, float displayScale)
        : component (c),
          image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * displayScale),
                 juce::roundToInt ((float) c.getHeight() * displayScale), true, juce::SoftwareImageType()),
          scale (displayScale)
    {
    }

    // Clearing first gives every iteration the same transparent start, as a fresh repaint would
    // have.
    void paint()
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        // The scale maps component coordinates onto image pixels, so a widget paints at its own
        // size but fills scale-squared as many pixels.
        g.addTransform (juce::AffineTransform::scale (scale));
        // Passing false keeps the component's alpha level applied.
        component.paintEntireComponent (g, false);
    }

    juce::Component& component;
    juce::Image image;
    float scale;
};

void paintLoop (benchmark::State& state, juce::Component& component)
{
    // The benchmark's argument is the display scale, 1 or 2 as registered below.
    Painter painter (component, (float) state.range (0));
    for (auto _ : state)
    {
        painter.paint();
        // Handing the pixels to DoNotOptimize keeps the compiler from dropping the painting as
        // unused.
        benchmark::DoNotOptimize (painter.image.getPixelData());
    }
    state.SetLabel ("scale " + std::to_string (state.range (0)));
}

void Knob (benchmark::State& state)
{
    // Placed before paintLoop, because the Painter sizes its image from the knob as it is at
    // construction.
    auto knob = qh::ui::makeFilmKnob (false);
    knob->placeAt (100, 100);
    paintLoop (state, *knob);
}

void Meter (benchmark::State& state)
{
    qh::ui::HoverMeter meter;
    meter.setBounds (0, 0, 128, 104);
    meter.angle = 12.5f;
    paintLoop (state, meter);
}

void ListenKey (benchmark::State& state)
{
    qh::ui::Key key ("bigkey", "LISTEN", qh::ui::palette.keyLabel);
    key.labelHeight = 11.5f;
    key.setBounds (0, 0, 116, 58);
    key.setLit (true);
    paintLoop (state, key);
}

// Builds a widget from the forwarded constructor arguments and sets w by h bounds at the origin.
// The OwnedArray then owns it and deletes it with the array, so the returned pointer lives as long
// as widgets.
template <typename Widget, typename... Args>
Widget* addWidget (juce::OwnedArray<juce::Component>& widgets, int w, int h, Args&&... args)
{
    auto* widget = new Widget (std::forward<Args> (args)...);
    widget->setBounds (0, 0, w, h);
    widgets.add (widget);
    return widget;
}

// Every widget of the panel at its size, painted once per iteration.
void PanelWidgets (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    juce::OwnedArray<juce::Component> widgets;

    // Eleven knobs: the one at index 9 is built with false, all others with true.
    for (int i = 0; i < 11; ++i)
    {
        auto knob = qh::ui::makeFilmKnob (i != 9);
        knob->placeAt (100, 100);
        // release moves ownership from the unique_ptr into the OwnedArray.
        widgets.add (knob.release());
    }

    for (int i = 0; i < 2; ++i)
        addWidget<qh::ui::HoverMeter> (widgets, 128, 104);

    // Each row gives a key family, label, size and count. The counts add up to 29 keys.
    const struct { const char* family; const char* label; int w, h, count; } keys[] = {
        { "bigkey", "LISTEN", 116, 58, 1 }, { "refkey", "LEARN REF", 116, 42, 1 },  { "cmpkey", "COMPARE", 120, 58, 1 },
        { "trimkey", "TO TARGET", 122, 40, 1 }, { "widekey", "OVERVIEW", 136, 40, 2 }, { "storekey", "STORE", 62, 38, 1 },
        { "snapkey", "A", 42, 38, 4 },      { "monkey", "MONO", 74, 40, 4 },        { "bandkey", "LOW", 68, 40, 7 },
        { "modkey", "", 46, 38, 7 },
    };
    for (const auto& k : keys)
        for (int i = 0; i < k.count; ++i)
            addWidget<qh::ui::Key> (widgets, k.w, k.h, k.family, k.label, qh::ui::palette.keyLabel);

    for (int i = 0; i < 7; ++i)
    {
        auto* strip = addWidget<qh::ui::ChainStrip> (widgets, 226, 28);
        // Each strip's slot and module index equal its position, 0 to 6.
        strip->slot = strip->moduleIndex = i;
        strip->on = true;
        strip->summary = "-1.0 dBTP";
    }

    for (int i = 0; i < 8; ++i)
    {
        auto* window = addWidget<qh::ui::ChoiceWindow> (widgets, 168, 22);
        window->choices = { "Techno" };
        window->choiceCount = 1;
        // The getter always selects index 0, the only choice.
        window->indexGetter = [] { return 0; };
    }

    for (int i = 0; i < 3; ++i)
        addWidget<qh::ui::Lamp> (widgets, 36, 36)->setLevel (0.7f);
    for (int i = 0; i < 2; ++i)
        addWidget<qh::ui::LcdText> (widgets, 100, 22)->setText ("12.3 / 20 s", qh::ui::palette.brightAmber);
    for (int i = 0; i < 8; ++i)
    {
        auto* scribble = addWidget<qh::ui::Scribble> (widgets, 72, 34);
        scribble->title = "RELEASE";
        scribble->value = "120 ms";
    }
    addWidget<qh::ui::HelpWindow> (widgets, 670, 44)
        ->setHelp ("LISTEN", "", "Play the drop and press LISTEN: it hears up to 20 s and builds the master.");

    // All images are allocated here, outside the timed loop. There is one Painter per widget: 11
    // knobs, 2 meters, 29 keys, 7 strips, 8 windows, 3 lamps, 2 LCDs, 8 scribbles and 1 help
    // window, 71 in all.
    std::vector<std::unique_ptr<Painter>> painters;
    for (auto* w : widgets)
        painters.push_back (std::make_unique<Painter> (*w, scale));

    for (auto _ : state)
        for (auto& p : painters)
            p->paint();

    // Reports the widget count, 71, with the result.
    state.counters["widgets"] = (double) painters.size();
    state.SetLabel ("scale " + std::to_string (state.range (0)) + ", every widget once (target: under 2 ms)");
}
} // namespace

// Each benchmark runs at scale 1 and at scale 2. Single widgets report microseconds; the whole
// panel reports milliseconds.
BENCHMARK (Knob)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (Meter)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (ListenKey)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (PanelWidgets)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// Defers to runBenchmarksWithJuce, which keeps JUCE running around every benchmark.
int main (int argc, char** argv) { return qh::bench::runBenchmarksWithJuce (argc, argv); }
