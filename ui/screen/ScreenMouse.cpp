// The Screen's mouse: hover help, clicks on the report and the meters, node
// drags inside host gestures, double-clicks that zero a gain, and the wheel.
#include "ui/screen/Screen.h"

#include "model/ParameterText.h"
#include "plugin/QuellhavenProcessor.h"
#include "ui/screen/ScreenText.h"

#include <cmath>

namespace qh::ui
{

namespace
{
// Gain spans plus and minus this many dB across half the plot height: the top edge is +15 dB, the
// vertical centre 0 dB and the bottom edge -15 dB.
constexpr float eqRange = 15.0f;

// Ids 1 to 5 are LS, bands 1 to 3 and HS in eqNodeSpecs, the entries with a gain id; HP (0), LP
// (6) and the crossover ids 10 and 11 are excluded.
bool isGainNode (int id) { return id >= 1 && id <= 5; }
} // namespace

// Help text is dropped when no onHelp handler is set.
void Screen::showHelp (const juce::String& title, const juce::String& text)
{
    if (onHelp)
        onHelp (title, text);
}

// Returns an index into nodes, not the node's id, or -1 when no node is within reach.
int Screen::nodeWithinReach (juce::Point<float> position) const
{
    int found = -1;
    // The loop does not stop at the first hit, so where nodes overlap the later one in the array
    // wins.
    for (int i = 0; i < (int) nodes.size(); ++i)
        if (position.getDistanceFrom ({ nodes[(size_t) i].x, nodes[(size_t) i].y }) < screenLayout::nodeReach)
            found = i;
    return found;
}

// The order of checks decides the result: the presets page takes every move, then the hovered node
// is tracked, then a report click area wins over the meter block, and that wins over node or
// screen help.
void Screen::mouseMove (const juce::MouseEvent& event)
{
    const auto position = event.position;
    if (page == ScreenPage::presets)
    {
        presetsMouseMove (position);
        return;
    }

    const int node = nodeWithinReach (position);
    // Repaints only when the hovered node changes, not on every move.
    if (node != hoverNode)
    {
        hoverNode = node;
        repaint();
    }
    // Set before the area checks so that a click area or the meter block can replace it with the
    // pointing hand.
    setMouseCursor (node >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);

    for (const auto& area : clickAreas)
        if (area.contains (position))
        {
            setMouseCursor (juce::MouseCursor::PointingHandCursor);
            showHelp ("REPORT", "Click to open this module.");
            return;
        }

    if (page == ScreenPage::overview && bottomArea.contains (position))
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        showHelp ("METERS", "Loudness and peaks since the last reset. Click to reset them, then play the whole track for its integrated reading.");
        return;
    }

    // Any page value outside eq..dither counts as the overview, matching ScreenPage's rule;
    // presets has already returned above.
    const bool overview = page < ScreenPage::eq || page > ScreenPage::dither;
    if (node >= 0)
        showHelp ("NODE " + nodes[(size_t) node].label,
                  page == ScreenPage::eq ? "Drag across for frequency, up and down for gain. Double-click to zero the gain."
                                         : "Drag across to move this crossover.");
    else
        showHelp ("SCREEN", overview ? "Loudness over the last minute against the target, the delivery checks, and what LISTEN found. "
                                       "Click a chain line to open its module."
                                     : "What this module is doing now, and why LISTEN set it this way.");
}

void Screen::mouseExit (const juce::MouseEvent&)
{
    // Clears the hover state without a repaint of its own.
    hoverNode = -1;
    if (onLeave)
        onLeave();
}

void Screen::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.position;
    if (page == ScreenPage::presets)
    {
        presetsMouseDown (event);
        return;
    }

    // clickAreas and clickAreaModules are parallel: the area at index i opens the module stored at
    // the same index.
    for (size_t i = 0; i < clickAreas.size(); ++i)
        if (clickAreas[i].contains (position))
        {
            if (onShowPage)
                onShowPage (clickAreaModules[i]);
            return;
        }

    if (page == ScreenPage::overview && bottomArea.contains (position))
    {
        // On the overview a click on the meter block resets the meters and starts no drag.
        processor.resetMeters();
        return;
    }

    startNodeDrag (event);
}

void Screen::startNodeDrag (const juce::MouseEvent& event)
{
    // A drag left open by a lost mouse-up ends before the next begins.
    gestures.endAll();
    // draggedNode keeps the index into nodes; the node's id, not its index, picks the parameters.
    draggedNode = nodeWithinReach (event.position);
    if (draggedNode < 0)
        return;

    const int id = nodes[(size_t) draggedNode].id;
    // A gain node opens two gestures, frequency and gain, so one drag moves both parameters under
    // the host's undo step.
    if (page == ScreenPage::eq && id >= 0 && id < (int) eqNodeSpecs.size())
    {
        if (onSelectBand)
            onSelectBand (id);
        gestures.begin (eqNodeSpecs[(size_t) id].frequencyId);
        if (isGainNode (id))
            gestures.begin (eqNodeSpecs[(size_t) id].gainId);
    }
    else if (page == ScreenPage::multiband)
    {
        // Any id other than crossoverNodeLow is taken as the high crossover, mb_x2.
        gestures.begin (crossoverIds[id == crossoverNodeLow ? 0 : 1]);
    }
}

void Screen::mouseDrag (const juce::MouseEvent& event)
{
    // Ignores drags with no node, an index beyond a rebuilt nodes array, or no open gesture, such
    // as a node whose page opened none.
    if (draggedNode < 0 || draggedNode >= (int) nodes.size() || gestures.openCount() == 0)
        return;

    dragNode (event.position);
}

void Screen::dragNode (juce::Point<float> position)
{
    // A copy, because rebuildNodes below replaces the array this would otherwise refer into.
    const auto node = nodes[(size_t) draggedNode];
    // Pointer x maps logarithmically across the plot: fraction 0 gives 20 Hz, 0.5 gives 20 x
    // sqrt(1000), about 632 Hz, and 1 gives 20 kHz. It is clamped, so a pointer beyond the plot
    // pins to the ends.
    const float frequency = 20.0f * std::pow (1000.0f, juce::jlimit (0.0f, 1.0f, (position.x - plotArea.getX()) / plotArea.getWidth()));

    if (page == ScreenPage::eq && node.id >= 0 && node.id < (int) eqNodeSpecs.size())
    {
        const auto& spec = eqNodeSpecs[(size_t) node.id];
        const float half = plotArea.getHeight() * 0.5f;
        // Worked case: with a plot 296 high, half is 148, and a pointer 74 above the centre gives
        // 74 / 148 x 15 = 7.5 dB.
        const float gain = juce::jlimit (-eqRange, eqRange, (plotArea.getY() + half - position.y) / half * eqRange);
        setParamFromReal (processor, spec.frequencyId, frequency);
        if (isGainNode (node.id))
            setParamFromReal (processor, spec.gainId, std::round (gain * 10.0f) / 10.0f);
        showHelp ("BAND " + node.label, formatFrequency (frequency) + (isGainNode (node.id) ? "   " + formatGainDb (gain) : juce::String()));
    }
    else if (page == ScreenPage::multiband)
    {
        setParamFromReal (processor, crossoverIds[node.id == crossoverNodeLow ? 0 : 1], frequency);
    }

    // Re-reads the settings so rebuildNodes places each node at the value the processor now holds,
    // not at the pointer.
    settings = processor.captureSettings();
    rebuildNodes();
    repaint();
}

void Screen::mouseUp (const juce::MouseEvent&)
{
    // Ends every open gesture, after which mouseDrag returns early until the next press.
    gestures.endAll();
    draggedNode = -1;
}

void Screen::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (page != ScreenPage::eq)
        return;

    // Unlike nodeWithinReach, every gain node within reach is zeroed, each in its own one-step
    // gesture.
    for (const auto& node : nodes)
        if (isGainNode (node.id) && event.position.getDistanceFrom ({ node.x, node.y }) < screenLayout::nodeReach)
            gestures.setInOneGesture (eqNodeSpecs[(size_t) node.id].gainId, 0.0f);

    settings = processor.captureSettings();
    rebuildNodes();
    repaint();
}

void Screen::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A sideways swipe carries no vertical movement and scrolls nothing.
    if (page != ScreenPage::presets || wheel.deltaY == 0.0f)
        return;

    // A negative deltaY moves the list one row further down; each wheel event moves exactly one
    // row, whatever its size.
    presetScroll += wheel.deltaY < 0.0f ? 1 : -1;
    // The top row never passes presetNames.size() - 6, and with six names or fewer it stays 0.
    presetScroll = juce::jlimit (0, std::max (0, presetNames.size() - 6), presetScroll);
    repaint();
}

} // namespace qh::ui
