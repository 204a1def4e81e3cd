/*
 * Holds one constant row for each host parameter, in host order. Each row gives the parameter's
 * id, display name and editor caption, its range and default in real units, its unit kind, whether
 * its range is logarithmic, a choice row's items and whether the host may automate it. Other code
 * reads these rows to build, show and parse parameters, so a row's position is its host index. The
 * two lookups below find a row by exact id, scanning from the first row. Only the eq_phase and
 * tgt_lufs rows are marked not automatable.
 */
#include "model/ParameterTable.h"

#include <cstring>

namespace qh
{

namespace
{
// Short local names for the unit kinds keep each row of the table on one line, with its columns
// aligned.
constexpr auto dB = UnitKind::decibels;
constexpr auto hz = UnitKind::hertz;
constexpr auto hzOff = UnitKind::hertzOrOff;
constexpr auto ms = UnitKind::milliseconds;
constexpr auto pct = UnitKind::percent;
constexpr auto signedPct = UnitKind::signedPercent;
constexpr auto ratio = UnitKind::ratio;
constexpr auto plain = UnitKind::plain;
// A choice row runs from 0 to its item count minus one, and its default is an index; for example
// eq_hp_sl spans 0 to 3 over the four slopes, and its default of 1 reads "12 dB/oct".
constexpr auto choice = UnitKind::choice;
// Toggle rows span 0 to 1 and read as on above 0.5. Every toggle starts off except li_on, whose
// default is 1, so the limiter is on in a fresh instance.
constexpr auto toggle = UnitKind::toggle;
// lufs and dbtp differ from decibels only in their text: one decimal with a "LUFS" or "dBTP"
// suffix, and no plus sign.
constexpr auto lufs = UnitKind::lufs;
constexpr auto dbtp = UnitKind::dbtp;

// Names for the logScale column, so a row reads as linear or logRange instead of a bare bool.
constexpr bool linear = false;
// A logRange row needs a minimum above zero, because logRangeTo0to1 divides by the minimum and
// takes the log of maximum over minimum. Every such row here starts at 0.2 or more, the lowest
// being the bell Q rows at 0.2.
constexpr bool logRange = true;

// The four slope items shared by the HP and LP slope rows, whose range 0 to 3 matches them. If the
// range and the item count ever disagree, choiceItem clamps the index to the last item instead of
// failing.
constexpr const char* slopes = "6 dB/oct|12 dB/oct|24 dB/oct|48 dB/oct";
// The three channel items of the shelf and bell channel rows, indices 0 to 2, with index 0
// (Stereo) as the default.
constexpr const char* channels = "Stereo|Mid|Side";
} // namespace

// clang-format off
const std::array<ParamSpec, parameterCount> parameterTable { {
    { "in",        "Input",                  "INPUT",       -24.0f,   24.0f,     0.0f, dB, linear, nullptr, true },
    { "eq_on",     "EQ On",                  "EQ",            0.0f,    1.0f,     0.0f, toggle, linear, nullptr, true },
    { "mb_on",     "Multiband On",           "MULTIBAND",     0.0f,    1.0f,     0.0f, toggle, linear, nullptr, true },
    { "sa_on",     "Saturation On",          "SATURATION",    0.0f,    1.0f,     0.0f, toggle, linear, nullptr, true },
    { "st_on",     "Stereo On",              "STEREO",        0.0f,    1.0f,     0.0f, toggle, linear, nullptr, true },
    { "cl_on",     "Clipper On",             "CLIPPER",       0.0f,    1.0f,     0.0f, toggle, linear, nullptr, true },
    { "li_on",     "Limiter On",             "LIMITER",       0.0f,    1.0f,     1.0f, toggle, linear, nullptr, true },
    { "di_on",     "Dither On",              "DITHER",        0.0f,    1.0f,     0.0f, toggle, linear, nullptr, true },
    { "eq_phase",  "EQ Phase",               "PHASE",         0.0f,    1.0f,     0.0f, choice, linear, "Natural|Linear", false },
    { "eq_hp_on",  "EQ HP On",               "HP",            0.0f,    1.0f,     0.0f, toggle, linear, nullptr, true },
    { "eq_hp_f",   "EQ HP Freq",             "FREQ",         10.0f,  400.0f,    20.0f, hz, logRange, nullptr, true },
    { "eq_hp_sl",  "EQ HP Slope",            "SLOPE",         0.0f,    3.0f,     1.0f, choice, linear, slopes,  true },
    { "eq_ls_g",   "EQ Low Gain",            "LOW",         -12.0f,   12.0f,     0.0f, dB, linear, nullptr, true },
    { "eq_ls_f",   "EQ Low Freq",            "FREQ",         20.0f,  600.0f,    90.0f, hz, logRange, nullptr, true },
    { "eq_ls_q",   "EQ Low Q",               "SHAPE",         0.3f,    1.5f,     0.6f, plain, logRange, nullptr, true },
    { "eq_ls_ms",  "EQ Low Channel",         "CHANNEL",       0.0f,    2.0f,     0.0f, choice, linear, channels, true },
    { "eq_b1_g",   "EQ B1 Gain",             "BELL 1",      -12.0f,   12.0f,     0.0f, dB, linear, nullptr, true },
    { "eq_b1_f",   "EQ B1 Freq",             "FREQ",         20.0f, 20000.0f,  250.0f, hz, logRange, nullptr, true },
    { "eq_b1_q",   "EQ B1 Q",                "Q",             0.2f,    8.0f,     0.7f, plain, logRange, nullptr, true },
    { "eq_b1_ms",  "EQ B1 Channel",          "CHANNEL",       0.0f,    2.0f,     0.0f, choice, linear, channels, true },
    { "eq_b2_g",   "EQ B2 Gain",             "BELL 2",      -12.0f,   12.0f,     0.0f, dB, linear, nullptr, true },
    { "eq_b2_f",   "EQ B2 Freq",             "FREQ",         20.0f, 20000.0f, 1200.0f, hz, logRange, nullptr, true },
    { "eq_b2_q",   "EQ B2 Q",                "Q",             0.2f,    8.0f,     0.7f, plain, logRange, nullptr, true },
    { "eq_b2_ms",  "EQ B2 Channel",          "CHANNEL",       0.0f,    2.0f,     0.0f, choice, linear, channels, true },
    { "eq_b3_g",   "EQ B3 Gain",             "BELL 3",      -12.0f,   12.0f,     0.0f, dB, linear, nullptr, true },
    { "eq_b3_f",   "EQ B3 Freq",             "FREQ",         20.0f, 20000.0f, 4000.0f, hz, logRange, nullptr, true },
    { "eq_b3_q",   "EQ B3 Q",                "Q",             0.2f,    8.0f,     0.7f, plain, logRange, nullptr, true },
    { "eq_b3_ms",  "EQ B3 Channel",          "CHANNEL",       0.0f,    2.0f,     0.0f, choice, linear, channels, true },
    { "eq_hs_g",   "EQ High Gain",           "HIGH",        -12.0f,   12.0f,     0.0f, dB, linear, nullptr, true },
    { "eq_hs_f",   "EQ High Freq",           "FREQ",       1000.0f, 20000.0f, 10000.0f, hz, logRange, nullptr, true },
    { "eq_hs_q",   "EQ High Q",              "SHAPE",         0.3f,    1.5f,     0.6f, plain, logRange, nullptr, true },
    { "eq_hs_ms",  "EQ High Channel",        "CHANNEL",       0.0f,    2.0f,     0.0f, choice, linear, channels, true },
    { "eq_lp_on",  "EQ LP On",               "LP",            0.0f,    1.0f,     0.0f, toggle, linear, nullptr, true },
    { "eq_lp_f",   "EQ LP Freq",             "FREQ",       2000.0f, 22000.0f, 19000.0f, hz, logRange, nullptr, true },
    { "eq_lp_sl",  "EQ LP Slope",            "SLOPE",         0.0f,    3.0f,     1.0f, choice, linear, slopes,  true },
    { "mb_x1",     "MB Low X",               "LOW X",        40.0f,  500.0f,   120.0f, hz, logRange, nullptr, true },
    { "mb_x2",     "MB High X",              "HIGH X",     1000.0f, 12000.0f, 6000.0f, hz, logRange, nullptr, true },
    { "mb_lo_thr", "MB Low Threshold",       "THRESH",      -50.0f,    0.0f,   -20.0f, dB, linear, nullptr, true },
    { "mb_lo_rat", "MB Low Ratio",           "RATIO",         1.0f,    8.0f,     1.0f, ratio, logRange, nullptr, true },
    { "mb_lo_att", "MB Low Attack",          "ATTACK",        0.5f,  100.0f,    30.0f, ms, logRange, nullptr, true },
    { "mb_lo_rel", "MB Low Release",         "RELEASE",      20.0f, 1000.0f,   200.0f, ms, logRange, nullptr, true },
    { "mb_lo_g",   "MB Low Gain",            "GAIN",        -12.0f,   12.0f,     0.0f, dB, linear, nullptr, true },
    { "mb_mi_thr", "MB Mid Threshold",       "THRESH",      -50.0f,    0.0f,   -20.0f, dB, linear, nullptr, true },
    { "mb_mi_rat", "MB Mid Ratio",           "RATIO",         1.0f,    8.0f,     1.0f, ratio, logRange, nullptr, true },
    { "mb_mi_att", "MB Mid Attack",          "ATTACK",        0.5f,  100.0f,    15.0f, ms, logRange, nullptr, true },
    { "mb_mi_rel", "MB Mid Release",         "RELEASE",      20.0f, 1000.0f,   150.0f, ms, logRange, nullptr, true },
    { "mb_mi_g",   "MB Mid Gain",            "GAIN",        -12.0f,   12.0f,     0.0f, dB, linear, nullptr, true },
    { "mb_hi_thr", "MB High Threshold",      "THRESH",      -50.0f,    0.0f,   -20.0f, dB, linear, nullptr, true },
    { "mb_hi_rat", "MB High Ratio",          "RATIO",         1.0f,    8.0f,     1.0f, ratio, logRange, nullptr, true },
    { "mb_hi_att", "MB High Attack",         "ATTACK",        0.5f,  100.0f,     3.0f, ms, logRange, nullptr, true },
    { "mb_hi_rel", "MB High Release",        "RELEASE",      20.0f, 1000.0f,    80.0f, ms, logRange, nullptr, true },
    { "mb_hi_g",   "MB High Gain",           "GAIN",        -12.0f,   12.0f,     0.0f, dB, linear, nullptr, true },
    { "sa_type",   "Saturation Type",        "TYPE",          0.0f,    2.0f,     0.0f, choice, linear, "Tape|Tube|Transformer", true },
    { "sa_drive",  "Saturation Drive",       "DRIVE",         0.0f,   24.0f,     3.0f, dB, linear, nullptr, true },
    { "sa_tone",   "Saturation Tone",        "TONE",       -100.0f,  100.0f,     0.0f, signedPct, linear, nullptr, true },
    { "sa_x",      "Saturation Clean Below", "CLEAN BELOW",  20.0f,  400.0f,    20.0f, hzOff, logRange, nullptr, true },
    { "sa_mix",    "Saturation Mix",         "MIX",           0.0f,  100.0f,   100.0f, pct, linear, nullptr, true },
    { "sa_trim",   "Saturation Trim",        "TRIM",        -12.0f,   12.0f,     0.0f, dB, linear, nullptr, true },
    { "st_mono",   "Stereo Mono Below",      "MONO BELOW",   20.0f,  400.0f,    20.0f, hzOff, logRange, nullptr, true },
    { "st_x1",     "Stereo Low X",           "LOW X",        80.0f, 1000.0f,   250.0f, hz, logRange, nullptr, true },
    { "st_x2",     "Stereo High X",          "HIGH X",     1000.0f, 10000.0f, 3000.0f, hz, logRange, nullptr, true },
    { "st_wl",     "Stereo Low Width",       "LOW WIDTH",     0.0f,  200.0f,   100.0f, pct, linear, nullptr, true },
    { "st_wm",     "Stereo Mid Width",       "MID WIDTH",     0.0f,  200.0f,   100.0f, pct, linear, nullptr, true },
    { "st_wh",     "Stereo High Width",      "HIGH WIDTH",    0.0f,  200.0f,   100.0f, pct, linear, nullptr, true },
    { "st_bal",    "Stereo Balance",         "BALANCE",    -100.0f,  100.0f,     0.0f, signedPct, linear, nullptr, true },
    { "cl_ceil",   "Clipper Ceiling",        "CEILING",     -24.0f,    0.0f,    -1.0f, dB, linear, nullptr, true },
    { "cl_soft",   "Clipper Softness",       "SOFTNESS",      0.0f,  100.0f,    40.0f, pct, linear, nullptr, true },
    { "cl_drive",  "Clipper Drive",          "DRIVE",         0.0f,   12.0f,     0.0f, dB, linear, nullptr, true },
    { "li_gain",   "Limiter Gain",           "GAIN",        -12.0f,   24.0f,     0.0f, dB, linear, nullptr, true },
    { "li_ceil",   "Limiter Ceiling",        "CEILING",      -6.0f,    0.0f,    -1.0f, dbtp, linear, nullptr, true },
    { "li_rel",    "Limiter Release",        "RELEASE",       5.0f, 1000.0f,   120.0f, ms, logRange, nullptr, true },
    { "li_adapt",  "Limiter Adaptive",       "ADAPTIVE",      0.0f,  100.0f,    70.0f, pct, linear, nullptr, true },
    { "li_look",   "Limiter Lookahead",      "LOOKAHEAD",     0.5f,    5.0f,     2.0f, ms, linear, nullptr, true },
    { "li_link",   "Limiter Link",           "LINK",          0.0f,  100.0f,   100.0f, pct, linear, nullptr, true },
    { "tgt_lufs",  "Loudness Target",        "TARGET",      -24.0f,   -5.0f,    -9.0f, lufs, linear, nullptr, false },
    { "di_bits",   "Dither Bits",            "BITS",          0.0f,    1.0f,     0.0f, choice, linear, "16-bit|24-bit", true },
    { "di_shape",  "Dither Shape",           "SHAPE",         0.0f,    1.0f,     1.0f, choice, linear, "Flat|Shaped", true },
} };
// clang-format on

int parameterIndexOf (const char* id)
{
    // A null id returns -1 before any strcmp is reached, since strcmp needs two valid strings.
    if (id == nullptr)
        return -1;

    // A linear scan with exact, case-sensitive comparison: "in" finds row 0, "eq_on" finds row 1
    // and "IN" finds nothing. If two rows shared an id, the first one would always win.
    for (int i = 0; i < parameterCount; ++i)
        if (std::strcmp (parameterTable[(size_t) i].id, id) == 0)
            return i;

    // Unknown ids, including the empty string, end here.
    return -1;
}

// Built on parameterIndexOf, so both lookups agree on which row an id names.
const ParamSpec* findParamSpec (const char* id)
{
    const auto index = parameterIndexOf (id);
    // Returns a pointer into the static table, which stays valid for the program's life; the
    // caller must not free it.
    return index < 0 ? nullptr : &parameterTable[(size_t) index];
}

} // namespace qh
