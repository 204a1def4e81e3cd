#pragma once

#include <juce_graphics/juce_graphics.h>

#include <deque>

namespace qh::ui
{

// Word-wrapped paragraphs kept from one paint to the next: laying out text is
// the dearest part of a frame, and the notes and sentences rarely change.
// A layout not asked for during a whole frame is dropped at its end.
// Message thread.
class TextLayoutCache
{
public:
    enum class Face
    {
        regular,
        bold,
        mono
    };

    // The layout of the text in the face and colour, wrapped to the width.
    const juce::TextLayout& get (const juce::String& text, Face face, float fontHeight, juce::Colour colour, float width);

    void beginFrame();
    void endFrame();
    int size() const { return (int) entries.size(); }

private:
    struct Entry
    {
        juce::String text;
        Face face;
        float fontHeight, width;
        juce::Colour colour;
        juce::TextLayout layout;
        bool used;
    };

    std::deque<Entry> entries; // a deque: adding an entry leaves the layouts handed out in place
};

} // namespace qh::ui
