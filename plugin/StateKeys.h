#pragma once

#include <juce_core/juce_core.h>

// The names of the saved trees' nodes and properties that more than one
// writer or reader uses: a SNAP tree (snapshots, preset files), the fit basis
// and the plug-in state's product child. Saved projects and preset files
// hold these texts: never change one.
namespace qh::stateKeys
{

inline const juce::Identifier snapType { "SNAP" };
inline const juce::Identifier parametersType { "P" }; // a SNAP's parameter values, one property per id

inline const juce::Identifier orderKey { "order" };
inline const juce::Identifier genreKey { "genre" };
inline const juce::Identifier styleKey { "style" };
inline const juce::Identifier recipesKey { "recipes" };
inline const juce::Identifier useRefKey { "useRef" };
inline const juce::Identifier targetKey { "target" };
inline const juce::Identifier headlineKey { "headline" };
inline const juce::Identifier labelKey { "label" };
inline const juce::Identifier nameKey { "name" };

// What the chain was doing when a snapshot or basis was taken.
inline const juce::Identifier amKnownKey { "amKnown" };
inline const juce::Identifier amMbKeys[3] { "amMb0", "amMb1", "amMb2" };
inline const juce::Identifier amClipKey { "amClip" };

} // namespace qh::stateKeys
