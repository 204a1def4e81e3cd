#pragma once

#include "model/ListenRecords.h"
#include "model/ModuleOrder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

// Reading and writing the values of saved trees (snapshots, presets, the
// plug-in state). Saved values may come from a file anyone could edit: the
// readers never let a number outside what the caller can use through.
namespace qh
{

// A property as an integer with juce::var's conversions; a double outside
// the int range saturates and a non-number reads 0.
int intOf (const juce::var& value);

// A property as a double narrowed to float; nothing when it is missing or not
// a finite number.
std::optional<float> finiteFloatOf (const juce::var& value);

// "0,1,2,3,4,5,6": the slots in order, decimal, joined by ",".
juce::String moduleOrderText (const ModuleOrder& order);

// The seven slots of such a text, or nothing unless it has exactly seven
// pieces between commas (empty pieces count). Each piece reads as a decimal
// integer: leading blanks skipped, an optional sign, digits up to the first
// other character, 0 without digits. Validity is the caller's to check.
std::optional<ModuleOrder> parseModuleOrderText (const juce::String& text);

// The working amounts as the "amKnown", "amMb0".."amMb2" and "amClip"
// properties; read back with what is missing or not finite as 0.
void writeWorkingAmounts (juce::ValueTree& tree, const WorkingAmounts& amounts);
WorkingAmounts readWorkingAmounts (const juce::ValueTree& tree);

// One "NOTE" child per note, in order, with "mod", "text" and "loud".
void appendNoteChildren (juce::ValueTree& tree, const std::vector<ReportNote>& notes);

// No report comes near this many notes; a saved tree with more is damaged,
// and the rest are not read.
constexpr int maxNoteCount = 500;

// The notes of the "NOTE" children in child order, at most maxNoteCount;
// missing properties read -1, empty and not loud.
std::vector<ReportNote> readNoteChildren (const juce::ValueTree& tree);

} // namespace qh
