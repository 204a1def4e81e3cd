#pragma once

#include "model/ModuleOrder.h"

#include <juce_core/juce_core.h>

#include <optional>

// The arithmetic behind the panel's commands, apart from the components so
// that it can be checked case by case. Pure functions: any thread.
namespace qh::ui
{

// A tenth of a unit, exact halves away from zero.
float roundToTenth (float value);

// TO TARGET: the limiter gain that brings the integrated loudness to the
// target, clamped to the gain's range and rounded to a tenth of a decibel;
// nothing when there is no integrated reading (below -70 LUFS).
std::optional<float> toTargetGain (float targetLufs, float gainDb, float integratedLufs);

// The limit of GAIN (+24 or -12 dB) that it already stands at, as shown to a
// tenth, in the direction TO TARGET would move it; nothing when the key can
// move it or has no reading to move it by.
std::optional<float> toTargetBlockedAt (float targetLufs, float gainDb, float integratedLufs);

// Why TO TARGET cannot move GAIN past that limit, and what to do instead.
juce::String gainAtLimitText (float limitDb);

// Whether an integrated reading is on the target as DELIVERY judges it: at
// most 1.0 LU off, as the difference reads to a tenth.
bool onTheTarget (float integratedLufs, float targetLufs);

// What TO TARGET says when GAIN stands at that limit but the reading is on
// the target already: DELIVERY's own verdict, and that GAIN stays.
juce::String onTargetAtLimitText (float limitDb, float integratedLufs, float targetLufs);

// The loudness target that follows a learned reference.
float referenceTargetLufs (float referenceLufs);

// The slot a chain strip dragged by dy would land in: one slot per 33 units,
// halves away from zero, within the first five slots.
int chainDropTarget (int slot, float dy);

// The order with the module of one of the first five slots moved to another
// of them; nothing when the result is not a valid order.
std::optional<ModuleOrder> reorderedChain (const ModuleOrder& order, int fromSlot, int toSlot);

// A page window's caption from a short label: first letter upper case, the rest lower.
juce::String captionFromShortLabel (const juce::String& shortLabel);

} // namespace qh::ui
