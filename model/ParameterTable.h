#pragma once

#include <array>
#include <cstdint>

namespace qh
{

// Selects the value text of a row. Stored as a 32-bit integer.
enum class UnitKind : int32_t
{
    decibels = 0,
    hertz = 1,
    hertzOrOff = 2,
    milliseconds = 3,
    percent = 4,
    signedPercent = 5,
    ratio = 6,
    plain = 7,
    choice = 8,
    toggle = 9,
    lufs = 10,
    dbtp = 11
};

// One host parameter. Values are in the parameter's real unit; a toggle is
// 0 or 1 and a choice its index.
struct ParamSpec
{
    const char* id;         // host id and state key
    const char* name;       // display name given to the host
    const char* shortLabel; // the editor's caption
    float minValue;
    float maxValue;
    float defaultValue;
    UnitKind unitKind;
    bool logScale;
    const char* choices; // items joined by "|", null unless a choice row
    bool automatable;
};

constexpr int parameterCount = 77;

// The one source of the host parameters, in host order.
extern const std::array<ParamSpec, parameterCount> parameterTable;

// The row whose id equals id exactly, or null.
const ParamSpec* findParamSpec (const char* id);

// Position of that row in the table, or -1.
int parameterIndexOf (const char* id);

} // namespace qh
