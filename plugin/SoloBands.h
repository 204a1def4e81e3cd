#pragma once

namespace qh
{

// Band edges in Hz of BAND SOLO by its index; index 0 is off.
struct SoloBand
{
    double lowerHz, upperHz;
};

inline constexpr SoloBand soloBands[6] {
    { 0.0, 0.0 },
    { 20.0, 60.0 },
    { 60.0, 250.0 },
    { 250.0, 2000.0 },
    { 2000.0, 6000.0 },
    { 6000.0, 20000.0 },
};

} // namespace qh
