#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A desktop window without a desktop: a top-level component whose peer
// collects the areas its components ask to repaint and paints them on
// request into an image, as a real window would, at any scale. Lets tests
// and benchmarks see which repaints a piece of work causes and what they
// cost, with or without an X server. Message thread only; header-only so the
// benchmarks can use it too.
namespace qh::test
{

class RecordingPeer : public juce::ComponentPeer
{
public:
    RecordingPeer (juce::Component& c, int flags) : juce::ComponentPeer (c, flags) {}

    // Everything asked for since the last paint, in the component's units.
    juce::RectangleList<int> pending;
    int repaintRequests = 0;
    float scale = 1.0f;
    juce::Image canvas;

    // Paints the pending areas, as the window would on its next frame, and
    // returns how many were painted.
    int paintPending()
    {
        const auto areas = pending.getNumRectangles();
        if (pending.isEmpty())
            return 0;

        const auto size = (component.getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();
        if (canvas.getWidth() != size.getWidth() || canvas.getHeight() != size.getHeight())
            canvas = juce::Image (juce::Image::RGB, juce::jmax (1, size.getWidth()), juce::jmax (1, size.getHeight()), true);

        juce::RectangleList<int> clip;
        for (const auto& r : pending)
            clip.add ((r.toFloat() * scale).getSmallestIntegerContainer());
        pending.clear();

        juce::LowLevelGraphicsSoftwareRenderer context (canvas);
        context.clipToRectangleList (clip);
        context.addTransform (juce::AffineTransform::scale (scale));
        handlePaint (context);
        return areas;
    }

    void clear()
    {
        pending.clear();
        repaintRequests = 0;
    }

    void repaint (const juce::Rectangle<int>& area) override
    {
        ++repaintRequests;
        pending.add (area.getIntersection (component.getLocalBounds()));
    }

    void performAnyPendingRepaintsNow() override { paintPending(); }

    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override
    {
        bounds = newBounds;
        handleMovedOrResized();
    }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
};

// A top-level component on a recording peer.
class RecordingWindow : public juce::Component
{
public:
    explicit RecordingWindow (juce::Component& content)
    {
        setSize (content.getWidth(), content.getHeight());
        addAndMakeVisible (content);
        setVisible (true);
        addToDesktop (0);
    }

    ~RecordingWindow() override
    {
        removeFromDesktop();
        removeAllChildren(); // the content belongs to the caller
    }

    RecordingPeer& peer() { return *static_cast<RecordingPeer*> (getPeer()); }

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new RecordingPeer (*this, styleFlags); }
};

} // namespace qh::test
