#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// Reading saved XML (plug-in states, preset files) that may come from anyone.
// JUCE's parser recurses once per nesting level and expands DTD entities, so
// the text is checked before it reaches the parser.
namespace qh
{

// Neither a state nor a preset file comes near this; anything larger is not one.
constexpr size_t maxSavedDocumentBytes = 1u << 20;

// True when the text is made only of what our own writer produces (elements
// with quoted attributes, the declaration, comments, processing instructions,
// CDATA, text with the predefined and numeric entities) and its elements nest
// at most maxDepth deep (the root is depth 1). Anything else, a DTD above
// all, is refused: over-refusing is safe, under-counting is not.
bool isShallowPlainXml (const juce::String& text, int maxDepth);

// The document element of text, or null when the text fails the check above
// or does not parse.
std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::String& text, int maxDepth);

} // namespace qh
