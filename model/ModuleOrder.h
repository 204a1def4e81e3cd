#pragma once

#include "dsp/Module.h"

#include <array>
#include <cstdint>

// The chain order: slot i (0-6) holds a module index. Packed four bits per
// slot into one 64-bit word (slot i in bits 4i..4i+3, bit 63 set) so the
// audio thread can read it atomically.
namespace qh
{

using ModuleOrder = std::array<int, moduleCount>;

constexpr ModuleOrder defaultModuleOrder { 0, 1, 2, 3, 4, 5, 6 };
constexpr uint64_t moduleOrderMarker = uint64_t { 1 } << 63;
constexpr uint64_t defaultModuleOrderWord = 0x8000000006543210ull;

uint64_t packModuleOrder (const int* order);
inline uint64_t packModuleOrder (const ModuleOrder& order) { return packModuleOrder (order.data()); }

ModuleOrder unpackModuleOrder (uint64_t word);

// Every entry in 0..6, none repeated, the limiter and dither in the last two
// slots.
bool isValidModuleOrder (const int* order);
inline bool isValidModuleOrder (const ModuleOrder& order) { return isValidModuleOrder (order.data()); }

// The order a built master plays in, and so the order it is solved in: the
// fit basis' order when the result keeps it and it is valid, else the
// default order.
ModuleOrder builtMasterOrder (bool keepBasisOrder, const ModuleOrder& basisOrder);

} // namespace qh
