// Nodes, reach, drags inside host gestures, double-clicks, clicks on the
// overview, hover help and the wheel.
#include "screen/ScreenRig.h"
#include "support/GestureCounter.h"
#include "ui/Palette.h"

using qh::test::leftButton;
using qh::test::mouseAt;
using qh::test::ScreenRig;
using qh::ui::ScreenPage;

namespace
{
// Reads the stored normalised value and maps it through the parameter's range, so the checks below
// compare Hz and dB rather than 0..1 values.
float realValue (QuellhavenProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    return parameter->getNormalisableRange().convertFrom0to1 (parameter->getValue());
}

// Returns the parameter as the base type GestureCounter watches; the id must name an existing
// parameter.
juce::AudioProcessorParameter& param (QuellhavenProcessor& p, const char* id) { return *p.parameters.getParameter (id); }

// Takes over the screen's onHelp and onLeave callbacks: it keeps the last help title and text and
// counts leaves. It only sees events sent after it is built.
struct HelpLog
{
    explicit HelpLog (qh::ui::Screen& s)
    {
        s.onHelp = [this] (const juce::String& t, const juce::String& x) { title = t; text = x; };
        s.onLeave = [this] { ++leaves; };
    }
    juce::String title, text;
    int leaves = 0;
};
} // namespace

TEST (ScreenNodes, EqNodesFollowTheSettings)
{
    ScreenRig rig;
    rig.set ("eq_b2_f", 1000.0f);
    rig.set ("eq_b2_g", 6.0f);
    rig.set ("eq_b1_ms", 2.0f);
    rig.set ("eq_b1_g", -3.0f);
    rig.screen->setPage (ScreenPage::eq);
    rig.tick();

    auto& s = *rig.screen;
    // The EQ page has seven nodes, in the fixed order high-pass, low shelf, three bells, high
    // shelf, low-pass, each with its index as id.
    ASSERT_EQ (s.nodes.size(), 7u);
    const char* labels[] { "HP", "LS", "1", "2", "3", "HS", "LP" };
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (s.nodes[(size_t) i].id, i);
        EXPECT_EQ (s.nodes[(size_t) i].label, labels[i]);
    }
    // 1 kHz lies two decades above 20 Hz: two thirds across the plot (46 + 600 x log10 (50) / 3).
    EXPECT_NEAR (s.nodes[3].x, 46.0f + 600.0f * std::log10 (50.0f) / 3.0f, 1e-3f);
    // 34 + 148 is the plot's centre line used in the drag test below, and 148 units span 15 dB. So
    // +6 dB sits 59.2 above it, at 122.8.
    EXPECT_NEAR (s.nodes[3].y, 34.0f + 148.0f - 148.0f * 6.0f / 15.0f, 1e-3f);
    EXPECT_EQ (s.nodes[3].colour, qh::ui::palette.amber);
    EXPECT_EQ (s.nodes[2].colour, qh::ui::palette.cyan); // a side band
    EXPECT_EQ (s.nodes[4].colour, qh::ui::palette.grey); // no gain
    EXPECT_EQ (s.nodes[0].colour, qh::ui::palette.grey); // HP off
    EXPECT_FLOAT_EQ (s.nodes[0].y, s.plotArea.getCentreY());

    s.setPage (ScreenPage::multiband);
    // The multiband page shows two crossover nodes, drawn 10 units above the plot's bottom; the
    // second sits at 6 kHz here.
    ASSERT_EQ (s.nodes.size(), 2u);
    EXPECT_EQ (s.nodes[0].label, "X1");
    EXPECT_FLOAT_EQ (s.nodes[1].x, s.freqToX (6000.0f));
    EXPECT_FLOAT_EQ (s.nodes[1].y, s.plotArea.getBottom() - 10.0f);

    // Pages other than EQ and multiband, including out-of-range numbers, get no nodes.
    for (int page : { -1, 2, 3, 4, 5, 6, 99, 42 })
    {
        s.setPage (page);
        EXPECT_TRUE (s.nodes.empty()) << page;
    }
}

TEST (ScreenNodes, ReachEndsBelowTenUnitsAndTheLaterNodeWins)
{
    ScreenRig rig;
    rig.set ("eq_b1_f", 1000.0f); // bells 1 and 2 on the same spot
    rig.set ("eq_b2_f", 1000.0f);
    rig.screen->setPage (ScreenPage::eq);
    rig.tick();
    auto& s = *rig.screen;
    // Bells 1 and 2 share this point, so nodes[2] and nodes[3] coincide and the hover must pick
    // index 3.
    const juce::Point<float> node (s.nodes[3].x, s.nodes[3].y);

    // Exactly 10 units away misses; reach is strictly under ten.
    s.mouseMove (mouseAt (s, node.translated (0.0f, 10.0f)));
    EXPECT_EQ (s.hoverNode, -1);
    // sqrt(6² + 7.9²) ≈ 9.92, just inside the reach.
    s.mouseMove (mouseAt (s, node.translated (6.0f, 7.9f))); // 9.92 away
    EXPECT_EQ (s.hoverNode, 3);

    s.mouseDown (mouseAt (s, node, leftButton()));
    EXPECT_EQ (s.draggedNode, 3);
    s.mouseUp (mouseAt (s, node));
    EXPECT_EQ (s.draggedNode, -1);
}

TEST (ScreenNodes, DragIsOneGesturePerParameterWithTheGainRounded)
{
    ScreenRig rig;
    rig.screen->setPage (ScreenPage::eq);
    rig.tick();
    auto& s = *rig.screen;
    HelpLog help (s);
    // The band index passed to onSelectBand, recorded so the test can check that pressing a node
    // selects its band.
    int selected = -1;
    s.onSelectBand = [&selected] (int band) { selected = band; };

    qh::test::GestureCounter frequency (param (*rig.processor, "eq_b2_f"));
    qh::test::GestureCounter gain (param (*rig.processor, "eq_b2_g"));

    const juce::Point<float> node (s.nodes[3].x, s.nodes[3].y);
    // Pressing the node selects band 3 and opens one host gesture on each of its two parameters
    // before any value moves.
    s.mouseDown (mouseAt (s, node, leftButton()));
    EXPECT_EQ (selected, 3);
    EXPECT_EQ (frequency.begins, 1);
    EXPECT_EQ (gain.begins, 1);

    // 2 kHz and +6.26 dB: the gain is written as 6.3, the help shows it as read.
    const float x = s.freqToX (2000.0f), y = s.plotArea.getCentreY() - 148.0f * 6.26f / 15.0f;
    // A first drag elsewhere shows that several drags stay inside the one gesture opened by
    // mouseDown.
    s.mouseDrag (mouseAt (s, { x - 40.0f, y + 20.0f }, leftButton()));
    s.mouseDrag (mouseAt (s, { x, y }, leftButton()));
    EXPECT_NEAR (realValue (*rig.processor, "eq_b2_f"), 2000.0f, 2.0f);
    // The mouse asks for +6.26 dB; the value written is rounded to one decimal.
    EXPECT_FLOAT_EQ (realValue (*rig.processor, "eq_b2_g"), 6.3f);
    EXPECT_EQ (help.title, "BAND 2");
    EXPECT_EQ (help.text, "2.00 kHz   +6.3 dB");
    // The node follows at once, rebuilt from the parameters.
    EXPECT_NEAR (s.nodes[3].x, x, 0.2f);
    EXPECT_NEAR (s.nodes[3].y, s.plotArea.getCentreY() - 148.0f * 6.3f / 15.0f, 1e-3f);

    // Beyond the plot: 20 Hz and the top of the gain range.
    s.mouseDrag (mouseAt (s, { -200.0f, -200.0f }, leftButton()));
    EXPECT_FLOAT_EQ (realValue (*rig.processor, "eq_b2_f"), 20.0f);
    EXPECT_FLOAT_EQ (realValue (*rig.processor, "eq_b2_g"), 12.0f);

    s.mouseUp (mouseAt (s, { -200.0f, -200.0f }));
    // Each parameter sees exactly one begin and one end around at least the two clamped and
    // unclamped writes.
    for (auto* c : { &frequency, &gain })
    {
        EXPECT_EQ (c->begins, 1);
        EXPECT_EQ (c->ends, 1);
        EXPECT_GE (c->changes, 2);
    }

    // Dragging after the mouse went up writes nothing.
    const int changes = gain.changes;
    s.mouseDrag (mouseAt (s, { x, y }, leftButton()));
    EXPECT_EQ (gain.changes, changes);
}

TEST (ScreenNodes, DoubleClickZeroesEveryGainInReachInOneGesture)
{
    ScreenRig rig;
    rig.set ("eq_b1_f", 1000.0f);
    rig.set ("eq_b2_f", 1000.0f);
    rig.set ("eq_b1_g", 2.0f);
    rig.set ("eq_b2_g", 2.0f);
    rig.set ("eq_hp_on", 1.0f);
    rig.screen->setPage (ScreenPage::eq);
    rig.tick();
    auto& s = *rig.screen;

    // Counters attach before the double-click so they see its whole gesture; the HP counter
    // watches a parameter that should stay untouched.
    qh::test::GestureCounter b1 (param (*rig.processor, "eq_b1_g")), b2 (param (*rig.processor, "eq_b2_g"));
    qh::test::GestureCounter hp (param (*rig.processor, "eq_hp_f"));
    // Both bells sit under the pointer, so both gains go to zero, each in one begin, one change
    // and one end.
    s.mouseDoubleClick (mouseAt (s, { s.nodes[3].x, s.nodes[3].y }, leftButton(), 2));
    for (auto* c : { &b1, &b2 })
    {
        EXPECT_EQ (c->begins, 1);
        EXPECT_EQ (c->ends, 1);
        EXPECT_EQ (c->changes, 1);
    }
    EXPECT_FLOAT_EQ (realValue (*rig.processor, "eq_b1_g"), 0.0f);
    EXPECT_FLOAT_EQ (realValue (*rig.processor, "eq_b2_g"), 0.0f);

    // The high-pass is switched on, but its node has no gain to zero, so its frequency gets no
    // gesture at all.
    s.mouseDoubleClick (mouseAt (s, { s.nodes[0].x, s.nodes[0].y }, leftButton(), 2)); // HP: nothing
    EXPECT_EQ (hp.total(), 0);
}

TEST (ScreenNodes, PageChangeOrClosingMidDragEndsTheGestures)
{
    ScreenRig rig;
    rig.screen->setPage (ScreenPage::eq);
    rig.tick();
    {
        auto& s = *rig.screen;
        qh::test::GestureCounter gain (param (*rig.processor, "eq_b3_g"));
        s.mouseDown (mouseAt (s, { s.nodes[4].x, s.nodes[4].y }, leftButton()));
        s.mouseDrag (mouseAt (s, { s.nodes[4].x, s.nodes[4].y - 30.0f }, leftButton()));
        // Leaving the page mid-drag closes the gesture and clears draggedNode, so the drag and
        // release that follow write nothing and add no second end.
        s.setPage (ScreenPage::overview);
        EXPECT_EQ (gain.begins, 1);
        EXPECT_EQ (gain.ends, 1);
        EXPECT_EQ (s.draggedNode, -1);
        const int changes = gain.changes;
        s.mouseDrag (mouseAt (s, { 300.0f, 60.0f }, leftButton()));
        s.mouseUp (mouseAt (s, { 300.0f, 60.0f }));
        EXPECT_EQ (gain.changes, changes);
        EXPECT_EQ (gain.ends, 1);
    }

    rig.screen->setPage (ScreenPage::eq);
    // The counter is attached before the press so it sees the gesture that the screen's
    // destruction must close.
    qh::test::GestureCounter frequency (param (*rig.processor, "eq_ls_f"));
    auto& s = *rig.screen;
    s.mouseDown (mouseAt (s, { s.nodes[1].x, s.nodes[1].y }, leftButton()));
    // Destroying the screen with a node held must still send the end of the gesture.
    rig.screen.reset(); // the editor closes with the mouse still down
    EXPECT_EQ (frequency.begins, 1);
    EXPECT_EQ (frequency.ends, 1);
}

TEST (ScreenNodes, CrossoverStopsAtTheEndOfItsRange)
{
    ScreenRig rig;
    rig.screen->setPage (ScreenPage::multiband);
    rig.tick();
    auto& s = *rig.screen;
    qh::test::GestureCounter x1 (param (*rig.processor, "mb_x1"));
    s.mouseDown (mouseAt (s, { s.nodes[0].x, s.nodes[0].y }, leftButton()));
    // x = 600 lies past the crossover's range; the value stops at 500 Hz and the node is redrawn
    // at that clamp, not at the mouse.
    s.mouseDrag (mouseAt (s, { 600.0f, s.nodes[0].y }, leftButton()));
    EXPECT_FLOAT_EQ (realValue (*rig.processor, "mb_x1"), 500.0f);
    EXPECT_NEAR (s.nodes[0].x, s.freqToX (500.0f), 1e-3f);
    s.mouseUp (mouseAt (s, { 600.0f, s.nodes[0].y }));
    EXPECT_EQ (x1.begins, 1);
    EXPECT_EQ (x1.ends, 1);
}

TEST (ScreenMouse, OverviewClicksAndHoverHelp)
{
    ScreenRig rig;
    rig.set ("eq_on", 1.0f);
    {
        // Notes are written under the report's lock; the counter bump afterwards is what tells the
        // screen the report changed.
        const juce::ScopedLock hold (rig.processor->report.lock);
        rig.processor->report.notes = { { qh::limiterIndex, "The limiter holds the peaks.", false } };
    }
    rig.processor->report.changeCounter.fetch_add (1);
    rig.playSine (997.0, 0.0, 0.5); // overs at full scale
    rig.tick();
    (void) rig.render (1.0f, "overview-clicks"); // painting registers the chain lines

    auto& s = *rig.screen;
    HelpLog help (s);
    // The chain lines that can be clicked are for the enabled EQ and for the limiter named in the
    // report note, in that order.
    ASSERT_EQ (s.clickAreaModules, (std::vector<int> { qh::eqIndex, qh::limiterIndex }));
    int shown = -2;
    s.onShowPage = [&shown] (int page) { shown = page; };

    // clickAreas[1] is the limiter line; clicking it asks for the limiter's page through
    // onShowPage.
    const auto chainLine = s.clickAreas[1].getCentre();
    s.mouseMove (mouseAt (s, chainLine));
    EXPECT_EQ (help.title, "REPORT");
    s.mouseDown (mouseAt (s, chainLine, leftButton()));
    EXPECT_EQ (shown, qh::limiterIndex);

    s.mouseMove (mouseAt (s, s.bottomArea.getCentre()));
    EXPECT_EQ (help.title, "METERS");
    // The full-scale sine left a true peak above 0.5; clicking the meter block below resets it to
    // zero.
    EXPECT_GT (rig.processor->engine.outputTruePeak.peak.load(), 0.5f);
    s.mouseDown (mouseAt (s, s.bottomArea.getCentre(), leftButton()));
    EXPECT_EQ (rig.processor->engine.outputTruePeak.peak.load(), 0.0f);

    // Elsewhere on the plot the help title is SCREEN and its text depends on the page: the
    // overview text differs from the clipper's.
    s.mouseMove (mouseAt (s, { 300.0f, 100.0f }));
    EXPECT_EQ (help.title, "SCREEN");
    EXPECT_TRUE (help.text.startsWith ("Loudness over the last minute"));
    s.setPage (ScreenPage::clipper);
    s.mouseMove (mouseAt (s, { 300.0f, 100.0f }));
    EXPECT_EQ (help.text, "What this module is doing now, and why LISTEN set it this way.");

    s.setPage (ScreenPage::eq);
    s.mouseMove (mouseAt (s, { s.nodes[5].x, s.nodes[5].y }));
    EXPECT_EQ (help.title, "NODE HS");
    EXPECT_EQ (help.text, "Drag across for frequency, up and down for gain. Double-click to zero the gain.");
    // Leaving the screen clears the hovered node and fires onLeave once.
    s.mouseExit (mouseAt (s, { -5.0f, -5.0f }));
    EXPECT_EQ (s.hoverNode, -1);
    EXPECT_EQ (help.leaves, 1);
}
