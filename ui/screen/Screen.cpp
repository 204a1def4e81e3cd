/*
 * Copies everything a frame needs from the processor on each tick, then paints from those copies
 * alone. tick() refreshes the settings, the report, the readings and the spectrum, then rebuilds
 * the draggable nodes from the new settings. paint() layers a cached base image, the current page,
 * the nodes and a cached glass image. Both caches are rebuilt only when the physical pixel scale
 * or the size changes, and a rebuilt glass is split into runs so only its non-clear parts are
 * drawn each frame. setPage() closes open host gestures and resets drag and hover before the nodes
 * change.
 */
#include "ui/screen/Screen.h"

#include "plugin/QuellhavenProcessor.h"
#include "ui/EmbeddedResources.h"
#include "ui/Fonts.h"
#include "ui/LargeImage.h"
#include "ui/Palette.h"

#include <cmath>

namespace qh::ui
{

// The glass image is loaded once here; both caches are left empty and built on the first paint.
Screen::Screen (QuellhavenProcessor& p) : processor (p), gestures (p), glass (loadImage ("screen_glass"))
{
    // Opaque: the rounded corners show a cached crop of the face behind, so
    // the panel never has to repaint its full-size images under the screen.
    setOpaque (true);
    setSize ((int) screenLayout::width, (int) screenLayout::height);
}

Screen::~Screen()
{
    // Closes any gesture a node drag left open, so the host sees its end when the editor closes.
    gestures.endAll();
}

void Screen::resized()
{
    using namespace screenLayout;
    plotArea = plot.rect();
    sideArea = side.rect();
    bottomArea = bottom.rect();
    // The title spans the width less 28 units.
    titleArea = { titleX, titleY, (float) getWidth() - 28.0f, titleHeight };
}

//==============================================================================
void Screen::tick()
{
    // The settings come first because rebuildNodes() reads them, and the readings come before
    // updateSpectrum(), which uses their sample rate.
    settings = processor.captureSettings();
    copyReport();
    takeReadings (processor, readings);
    updateSpectrum();
    rebuildNodes();
    if (page == ScreenPage::presets)
        refreshPresets();
    repaint();
}

void Screen::copyReport()
{
    // The atomic counter is compared without the lock; the strings are copied under the lock only
    // when it moved. lastChangeCount starts at -1, so the first tick copies whenever the counter
    // holds any other value.
    const int counter = processor.report.changeCounter.load();
    if (counter == lastChangeCount)
        return;

    lastChangeCount = counter;
    const juce::ScopedLock hold (processor.report.lock);
    headline = processor.report.headline;
    notes = processor.report.notes;
}

void Screen::updateSpectrum()
{
    // The two flags say whether the EQ page or the stereo page is showing.
    analysis.update (processor.engine.outputScope, readings.sampleRate, page == ScreenPage::eq, page == ScreenPage::stereo);
}

void Screen::setPage (int newPage)
{
    // Reselecting the current page returns early, so an ongoing drag is not cancelled.
    if (newPage == page)
        return;

    // Gestures end and the drag and hover indices are cleared before the node list is rebuilt for
    // the new page.
    gestures.endAll();
    draggedNode = -1;
    hoverNode = -1;
    page = newPage;
    rebuildNodes();
    if (page == ScreenPage::presets)
        refreshPresets();
    repaint();
}

void Screen::setSelectedBand (int band)
{
    if (band == selectedBand)
        return;

    selectedBand = band;
    repaint();
}

//==============================================================================
float Screen::freqToX (float hertz) const
{
    // A log axis from 20 Hz to 20 kHz: t = log10(f / 20) / 3, so 200 Hz gives 1/3 and 1 kHz about
    // 0.566. Inputs below 1 Hz are raised to 1 to avoid log of zero, and t is clamped to the
    // plot's edges.
    const float t = std::log10 (std::max (hertz, 1.0f) / 20.0f) / 3.0f;
    return plotArea.getX() + plotArea.getWidth() * juce::jlimit (0.0f, 1.0f, t);
}

float Screen::gainToY (float db, float range) const
{
    const float half = plotArea.getHeight() * 0.5f;
    // 0 dB sits at the vertical centre and ±range at the edges, with 5% of overshoot allowed; with
    // range 15, +7.5 dB sits a quarter of the height above the centre.
    return plotArea.getY() + half - half * juce::jlimit (-1.05f, 1.05f, db / range);
}

void Screen::rebuildNodes()
{
    nodes.clear();
    const auto& eq = settings.eq;

    if (page == ScreenPage::eq)
    {
        // The seven EQ nodes in id order: high-pass, low shelf, three bells, high shelf, low-pass.
        // Each id also indexes eqNodeSpecs.
        const float frequency[7] { eq.hpFreq, eq.lowShelfFreq, eq.bellFreq[0], eq.bellFreq[1], eq.bellFreq[2],
                                   eq.highShelfFreq, eq.lpFreq };
        const float gain[7] { 0.0f, eq.lowShelfGain, eq.bellGain[0], eq.bellGain[1], eq.bellGain[2], eq.highShelfGain, 0.0f };
        const int mode[7] { 0, eq.lowShelfMode, eq.bellMode[0], eq.bellMode[1], eq.bellMode[2], eq.highShelfMode, 0 };

        for (int id = 0; id < 7; ++id)
        {
            const bool hasGain = eqNodeSpecs[(size_t) id].gainId != nullptr;
            // The filters count as active when switched on; the other nodes count as active when
            // their gain is more than 0.05 dB from zero.
            const bool active = id == 0 ? eq.hpOn : id == 6 ? eq.lpOn : std::abs (gain[id]) > 0.05f;
            // Inactive nodes are grey, mode 2 is cyan and any other mode amber.
            const auto colour = ! active ? palette.grey : mode[id] == 2 ? palette.cyan : palette.amber;
            // A node whose spec has no gain id sits at the vertical centre; the others follow
            // their gain on a ±15 dB scale.
            const float y = hasGain ? gainToY (gain[id], 15.0f) : plotArea.getCentreY();
            nodes.push_back ({ freqToX (frequency[id]), y, id, eqNodeSpecs[(size_t) id].label, colour });
        }
    }
    else if (page == ScreenPage::multiband)
    {
        // Both crossover nodes sit 10 units above the plot's bottom edge.
        const float y = plotArea.getBottom() - 10.0f;
        nodes.push_back ({ freqToX (settings.multiband.crossoverLow), y, crossoverNodeLow, "X1", palette.amber });
        nodes.push_back ({ freqToX (settings.multiband.crossoverHigh), y, crossoverNodeHigh, "X2", palette.amber });
    }

    // Other pages leave the list empty, so a drag or hover index from the previous page falls out
    // of range and is reset to -1.
    if (draggedNode >= (int) nodes.size())
        draggedNode = -1;
    if (hoverNode >= (int) nodes.size())
        hoverNode = -1;
}

//==============================================================================
void Screen::paint (juce::Graphics& g)
{
    layouts.beginFrame();
    // Painted bottom to top: the opaque base, the page, the nodes, then the glass over everything.
    paintCachedImage (g, baseCache, baseCacheScale, true);

    switch (page)
    {
        case ScreenPage::eq: paintEqPage (g); break;
        case ScreenPage::multiband: paintMultibandPage (g); break;
        case ScreenPage::saturation: paintSaturationPage (g); break;
        case ScreenPage::stereo: paintStereoPage (g); break;
        case ScreenPage::clipper: paintClipperPage (g); break;
        case ScreenPage::limiter: paintLimiterPage (g); break;
        case ScreenPage::dither: paintDitherPage (g); break;
        case ScreenPage::presets: paintPresetsPage (g); break;
        // Any unlisted page value falls back to the overview.
        default: paintOverview (g); break;
    }

    paintNodes (g);
    paintCachedImage (g, glassCache, glassCacheScale, false);
    layouts.endFrame();
}

void Screen::paintCachedImage (juce::Graphics& g, juce::Image& cache, float& cacheScale, bool base)
{
    const auto bounds = getLocalBounds().toFloat();
    // The cache is sized in physical pixels so it maps one to one onto the display.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::roundToInt (bounds.getWidth() * scale), h = juce::roundToInt (bounds.getHeight() * scale);
    // The base is always drawn; the glass is skipped when its image failed to load.
    if (w <= 0 || h <= 0 || (! base && glass.isNull()))
        return;

    if (cache.isNull() || cacheScale != scale || cache.getWidth() != w || cache.getHeight() != h)
    {
        // The base is opaque RGB; the glass needs ARGB for its transparency.
        cache = makeLargeImage (base ? juce::Image::RGB : juce::Image::ARGB, w, h);
        juce::Graphics c (cache);
        // Drawing happens in component units, scaled up to the cache's pixels.
        c.addTransform (juce::AffineTransform::scale ((float) w / bounds.getWidth(), (float) h / bounds.getHeight()));
        if (base)
        {
            // What the panel shows around the rounded corners: its face image
            // (drawn at twice the panel's units), or black without one.
            c.fillAll (juce::Colours::black);
            const auto face = loadImage ("face");
            // The face image is read at twice the panel's units, starting at this screen's
            // position on the panel, and shrunk into the screen's bounds.
            if (face.isValid())
                c.drawImage (face, 0, 0, (int) bounds.getWidth(), (int) bounds.getHeight(),
                             (int) (screenLayout::onPanel.x * 2.0f), (int) (screenLayout::onPanel.y * 2.0f),
                             (int) (bounds.getWidth() * 2.0f), (int) (bounds.getHeight() * 2.0f));
            c.setColour (palette.screenBackground);
            c.fillRoundedRectangle (bounds, screenLayout::cornerSize);
        }
        else
        {
            c.drawImage (glass, bounds, juce::RectanglePlacement::stretchToFit);
        }
        // cacheScale refers to glassCacheScale on the glass path, and findGlassRuns() reads that
        // field for its tile size, so this assignment must come first.
        cacheScale = scale;
        if (! base)
            findGlassRuns();
    }

    // Maps the cache's pixels back to component units.
    const auto toUnits = juce::AffineTransform::scale (bounds.getWidth() / (float) w, bounds.getHeight() / (float) h);
    if (base)
    {
        g.drawImageTransformed (cache, toUnits);
        return;
    }
    // Each run is cut out of the cache, moved to its pixel position, then scaled to units; clear
    // tiles are never drawn.
    for (const auto& run : glassRuns)
        g.drawImageTransformed (cache.getClippedImage (run), juce::AffineTransform::translation ((float) run.getX(), (float) run.getY())
                                                                 .followedBy (toUnits));
}

void Screen::findGlassRuns()
{
    // Tiles of 16 units; a run is a row of neighbouring tiles with any
    // pixel that is not fully clear.
    glassRuns.clear();
    // 16 units in cache pixels, at least 1; a scale of 2 gives 32-pixel tiles.
    const int tile = juce::jmax (1, juce::roundToInt (16.0f * glassCacheScale));
    const juce::Image::BitmapData pixels (glassCache, juce::Image::BitmapData::readOnly);
    for (int ty = 0; ty < glassCache.getHeight(); ty += tile)
    {
        juce::Rectangle<int> run;
        for (int tx = 0; tx < glassCache.getWidth(); tx += tile)
        {
            // Tiles on the right and bottom edges are cut to the image, so they can be smaller.
            const auto area = juce::Rectangle<int> (tx, ty, tile, tile).getIntersection (glassCache.getBounds());
            bool clear = true;
            // The scan stops at the first pixel with any alpha.
            for (int y = area.getY(); y < area.getBottom() && clear; ++y)
                for (int x = area.getX(); x < area.getRight() && clear; ++x)
                    clear = pixels.getPixelColour (x, y).getAlpha() == 0;

            // Adjacent non-clear tiles in a row merge into one run, and a clear tile closes it;
            // runs never span rows.
            if (! clear)
                run = run.isEmpty() ? area : run.getUnion (area);
            else if (! run.isEmpty())
            {
                glassRuns.push_back (run);
                run = {};
            }
        }
        // Saves a run that reaches the right edge of the row.
        if (! run.isEmpty())
            glassRuns.push_back (run);
    }
}

void Screen::paintNodes (juce::Graphics& g)
{
    for (const auto& node : nodes)
    {
        // Only the selected band's node on the EQ page is drawn larger, with a thicker outline.
        const bool enlarged = page == ScreenPage::eq && node.id == selectedBand;
        const float r = enlarged ? 8.0f : 6.5f;
        const juce::Rectangle<float> circle (node.x - r, node.y - r, 2.0f * r, 2.0f * r);
        g.setColour (palette.screenBackground);
        g.fillEllipse (circle);
        g.setColour (node.colour);
        g.drawEllipse (circle, enlarged ? 2.0f : 1.4f);
        g.setFont (uiBoldFont (8.6f));
        // The label is centred in a 24 × 12 box on the node's centre.
        g.drawText (node.label, juce::Rectangle<float> (node.x - 12.0f, node.y - 6.0f, 24.0f, 12.0f),
                    juce::Justification::centred, false);
    }
}

} // namespace qh::ui
