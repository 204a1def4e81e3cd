/*
 * Folds each field's 32-bit pattern into a 64-bit FNV-1a style hash, taking bells one at a time,
 * so values such as 0.0 and -0.0 hash differently.
 */
#include "model/ChainSettings.h"

#include "model/ParameterBinding.h"

#include <cstring>

namespace qh
{

uint64_t ChainSettings::fingerprint (const ChainSettings& settings)
{
    constexpr uint64_t start = 0xcbf29ce484222325ull; // FNV-1a offset basis
    constexpr uint64_t prime = 0x100000001b3ull;

    uint64_t h = start;
    for (const auto* field : bandByBandFields())
    {
        const float value = fieldValue (*field, settings);
        uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        h = (h ^ (uint64_t) bits) * prime;
    }
    return h;
}

} // namespace qh
