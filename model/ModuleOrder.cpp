/*
 * Converts between module orders and the packed word, and checks orders.
 */
#include "model/ModuleOrder.h"

namespace qh
{

uint64_t packModuleOrder (const int* order)
{
    auto word = moduleOrderMarker;
    for (int slot = 0; slot < moduleCount; ++slot)
        word |= (uint64_t) ((unsigned) order[slot] & 0xfu) << (4 * slot);
    return word;
}

ModuleOrder unpackModuleOrder (uint64_t word)
{
    ModuleOrder order {};
    for (int slot = 0; slot < moduleCount; ++slot)
        order[(size_t) slot] = (int) ((word >> (4 * slot)) & 0xfu);
    return order;
}

bool isValidModuleOrder (const int* order)
{
    bool seen[moduleCount] {};

    for (int slot = 0; slot < moduleCount; ++slot)
    {
        // The unsigned cast turns a negative entry into a huge value, so one range test rejects
        // both ends.
        const auto index = (unsigned) order[slot];
        if (index >= (unsigned) moduleCount || seen[index])
            return false;
        seen[index] = true;
    }

    // The limiter and dither must sit in the same slots as in the default order.
    return order[limiterIndex] == defaultModuleOrder[limiterIndex]
        && order[ditherIndex] == defaultModuleOrder[ditherIndex];
}

ModuleOrder builtMasterOrder (bool keepBasisOrder, const ModuleOrder& basisOrder)
{
    // An invalid basis order falls back to the default even when it is meant to be kept.
    return keepBasisOrder && isValidModuleOrder (basisOrder) ? basisOrder : defaultModuleOrder;
}

} // namespace qh
