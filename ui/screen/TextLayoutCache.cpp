/*
 * Keeps word-wrapped text layouts between paints, looked up by text, face, font height, colour and
 * width. get scans the entries in order: a match is marked used and returned, and a miss builds a
 * new layout and appends it. beginFrame clears every used mark, and endFrame erases the entries
 * that are still unmarked. So each frame should run beginFrame, then its get calls, then endFrame.
 */
#include "ui/screen/TextLayoutCache.h"

#include "ui/Fonts.h"

#include <algorithm>

namespace qh::ui
{

const juce::TextLayout& TextLayoutCache::get (const juce::String& text, Face face, float fontHeight, juce::Colour colour,
                                              float width)
{
    // The search is linear, so its cost grows with the number of kept paragraphs; because && stops
    // early, the string compare runs only after the cheap numeric keys have matched.
    for (auto& e : entries)
        if (e.face == face && e.fontHeight == fontHeight && e.width == width && e.colour == colour && e.text == text)
        {
            e.used = true;
            return e.layout;
        }

    juce::AttributedString attributed;
    const auto font = face == Face::bold ? uiBoldFont (fontHeight) : face == Face::mono ? uiMonoFont (fontHeight) : uiFont (fontHeight);
    attributed.append (text, font, colour);
    attributed.setWordWrap (juce::AttributedString::byWord);

    Entry entry { text, face, fontHeight, width, colour, {}, true };
    // The layout is built once, when the paragraph is added; later frames reuse it until a frame
    // goes by without asking for it.
    entry.layout.createLayout (attributed, width);
    entries.push_back (std::move (entry));
    return entries.back().layout;
}

void TextLayoutCache::beginFrame()
{
    for (auto& e : entries)
        e.used = false;
}

void TextLayoutCache::endFrame()
{
    // A reference returned by get should not be held past this call, because erasing from inside a
    // deque invalidates references to its elements.
    entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const Entry& e) { return ! e.used; }), entries.end());
}

} // namespace qh::ui
