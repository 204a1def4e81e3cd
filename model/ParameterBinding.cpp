/*
 * Maps every chain parameter id to one field of ChainSettings through accessor lambdas, each entry
 * setting exactly one of three accessors (real, choice or toggle). readBindings copies atomic
 * parameter values into a record by position, pairing bindings[i] with settingsFields[i], so
 * bindings must be built in table order. ParameterBinding::apply instead writes through pointers
 * held by each binding. bandByBandFields gives a reordering of the same table with each EQ bell's
 * fields together, and fieldValue reads any field back as a float.
 */
#include "model/ParameterBinding.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

namespace qh
{

// clang-format off
#define QH_REAL(id, field)   SettingsField { id, [] (ChainSettings& s) { return &s.field; }, nullptr, nullptr }
// Each macro fills one accessor slot and leaves the other two null; readers pick the conversion
// from which slot is set.
#define QH_CHOICE(id, field) SettingsField { id, nullptr, [] (ChainSettings& s) { return &s.field; }, nullptr }
#define QH_TOGGLE(id, field) SettingsField { id, nullptr, nullptr, [] (ChainSettings& s) { return &s.field; } }

// Table order is the order readBindings expects its bindings in.
const std::array<SettingsField, settingsFieldCount> settingsFields { {
    QH_REAL   ("in",        inputGainDb),
    QH_REAL   ("tgt_lufs",  targetLufs),
    QH_TOGGLE ("eq_on",     moduleOn[eqIndex]),
    QH_TOGGLE ("mb_on",     moduleOn[multibandIndex]),
    QH_TOGGLE ("sa_on",     moduleOn[saturationIndex]),
    QH_TOGGLE ("st_on",     moduleOn[stereoIndex]),
    QH_TOGGLE ("cl_on",     moduleOn[clipperIndex]),
    QH_TOGGLE ("li_on",     moduleOn[limiterIndex]),
    QH_TOGGLE ("di_on",     moduleOn[ditherIndex]),

    QH_CHOICE ("eq_phase",  eq.phase),
    QH_TOGGLE ("eq_hp_on",  eq.hpOn),
    QH_REAL   ("eq_hp_f",   eq.hpFreq),
    QH_CHOICE ("eq_hp_sl",  eq.hpSlope),
    QH_REAL   ("eq_ls_g",   eq.lowShelfGain),
    QH_REAL   ("eq_ls_f",   eq.lowShelfFreq),
    QH_REAL   ("eq_ls_q",   eq.lowShelfQ),
    QH_CHOICE ("eq_ls_ms",  eq.lowShelfMode),
    QH_REAL   ("eq_b1_g",   eq.bellGain[0]),
    QH_REAL   ("eq_b2_g",   eq.bellGain[1]),
    QH_REAL   ("eq_b3_g",   eq.bellGain[2]),
    QH_REAL   ("eq_b1_f",   eq.bellFreq[0]),
    QH_REAL   ("eq_b2_f",   eq.bellFreq[1]),
    QH_REAL   ("eq_b3_f",   eq.bellFreq[2]),
    QH_REAL   ("eq_b1_q",   eq.bellQ[0]),
    QH_REAL   ("eq_b2_q",   eq.bellQ[1]),
    QH_REAL   ("eq_b3_q",   eq.bellQ[2]),
    QH_CHOICE ("eq_b1_ms",  eq.bellMode[0]),
    QH_CHOICE ("eq_b2_ms",  eq.bellMode[1]),
    QH_CHOICE ("eq_b3_ms",  eq.bellMode[2]),
    QH_REAL   ("eq_hs_g",   eq.highShelfGain),
    QH_REAL   ("eq_hs_f",   eq.highShelfFreq),
    QH_REAL   ("eq_hs_q",   eq.highShelfQ),
    QH_CHOICE ("eq_hs_ms",  eq.highShelfMode),
    QH_TOGGLE ("eq_lp_on",  eq.lpOn),
    QH_REAL   ("eq_lp_f",   eq.lpFreq),
    QH_CHOICE ("eq_lp_sl",  eq.lpSlope),

    QH_REAL   ("mb_x1",     multiband.crossoverLow),
    QH_REAL   ("mb_x2",     multiband.crossoverHigh),
    QH_REAL   ("mb_lo_thr", multiband.band[0].thresholdDb),
    QH_REAL   ("mb_lo_rat", multiband.band[0].ratio),
    QH_REAL   ("mb_lo_att", multiband.band[0].attackMs),
    QH_REAL   ("mb_lo_rel", multiband.band[0].releaseMs),
    QH_REAL   ("mb_lo_g",   multiband.band[0].gainDb),
    QH_REAL   ("mb_mi_thr", multiband.band[1].thresholdDb),
    QH_REAL   ("mb_mi_rat", multiband.band[1].ratio),
    QH_REAL   ("mb_mi_att", multiband.band[1].attackMs),
    QH_REAL   ("mb_mi_rel", multiband.band[1].releaseMs),
    QH_REAL   ("mb_mi_g",   multiband.band[1].gainDb),
    QH_REAL   ("mb_hi_thr", multiband.band[2].thresholdDb),
    QH_REAL   ("mb_hi_rat", multiband.band[2].ratio),
    QH_REAL   ("mb_hi_att", multiband.band[2].attackMs),
    QH_REAL   ("mb_hi_rel", multiband.band[2].releaseMs),
    QH_REAL   ("mb_hi_g",   multiband.band[2].gainDb),

    QH_CHOICE ("sa_type",   saturation.type),
    QH_REAL   ("sa_drive",  saturation.driveDb),
    QH_REAL   ("sa_tone",   saturation.tonePercent),
    QH_REAL   ("sa_x",      saturation.cleanBelowHz),
    QH_REAL   ("sa_mix",    saturation.mixPercent),
    QH_REAL   ("sa_trim",   saturation.trimDb),

    QH_REAL   ("st_mono",   stereo.monoBelowHz),
    QH_REAL   ("st_x1",     stereo.crossoverLow),
    QH_REAL   ("st_x2",     stereo.crossoverHigh),
    QH_REAL   ("st_wl",     stereo.widthLow),
    QH_REAL   ("st_wm",     stereo.widthMid),
    QH_REAL   ("st_wh",     stereo.widthHigh),
    QH_REAL   ("st_bal",    stereo.balance),

    QH_REAL   ("cl_ceil",   clipper.ceilingDb),
    QH_REAL   ("cl_soft",   clipper.softnessPercent),
    QH_REAL   ("cl_drive",  clipper.driveDb),

    QH_REAL   ("li_gain",   limiter.gainDb),
    QH_REAL   ("li_ceil",   limiter.ceilingDb),
    QH_REAL   ("li_rel",    limiter.releaseMs),
    QH_REAL   ("li_adapt",  limiter.adaptivePercent),
    QH_REAL   ("li_look",   limiter.lookaheadMs),
    QH_REAL   ("li_link",   limiter.linkPercent),

    QH_CHOICE ("di_bits",   dither.bits),
    QH_CHOICE ("di_shape",  dither.shape),
} };

#undef QH_REAL
#undef QH_CHOICE
#undef QH_TOGGLE
// clang-format on

int choiceFromRaw (float raw)
{
    // std::round takes halves away from zero, so 1.5 gives 2 and 2.4 gives 2.
    return (int) std::round (raw);
}

bool toggleFromRaw (float raw)
{
    // Strictly above one half, so a raw value of exactly 0.5 reads as off.
    return raw > 0.5f;
}

void ParameterBinding::apply() const
{
    // A relaxed load makes this one value atomic but gives no ordering against other parameters.
    const auto raw = source->load (std::memory_order_relaxed);

    // A binding with none of the three targets set writes nothing.
    if (toFloat != nullptr)
        *toFloat = raw;
    else if (toChoice != nullptr)
        *toChoice = choiceFromRaw (raw);
    else if (toToggle != nullptr)
        *toToggle = toggleFromRaw (raw);
}

void readBindings (ChainSettings& record, const std::vector<ParameterBinding>& bindings)
{
    // Extra bindings are ignored, and fields past a short bindings list keep the record's current
    // values.
    const auto count = std::min (bindings.size(), settingsFields.size());

    for (size_t i = 0; i < count; ++i)
    {
        const auto raw = bindings[i].source->load (std::memory_order_relaxed);
        const auto& field = settingsFields[i];

        // The toggle branch is the fallback, so an entry without real or choice must have its
        // toggle accessor set.
        if (field.real != nullptr)
            *field.real (record) = raw;
        else if (field.choice != nullptr)
            *field.choice (record) = choiceFromRaw (raw);
        else
            *field.toggle (record) = toggleFromRaw (raw);
    }
}

const std::array<const SettingsField*, settingsFieldCount>& bandByBandFields()
{
    // Built once, on the first call; later calls return the same array.
    static const auto fields = []
    {
        // In field order the bells run gain 1-3, frequency 1-3, Q 1-3, mode
        // 1-3; here each bell's four fields follow one another.
        const auto isBell = [] (const SettingsField& f) { return std::strncmp (f.id, "eq_b", 4) == 0; };
        std::array<const SettingsField*, settingsFieldCount> ordered {};
        size_t next = 0;
        bool bellsDone = false;
        for (const auto& field : settingsFields)
        {
            // Non-bell fields keep table order; the first bell field met is replaced by all twelve
            // bell fields, and later bell fields are skipped.
            if (! isBell (field))
                ordered[next++] = &field;
            else if (! bellsDone)
            {
                // The result runs eq_b1_g, eq_b1_f, eq_b1_q, eq_b1_ms, then the same four for bell
                // 2 and bell 3.
                for (const char* bell : { "eq_b1_", "eq_b2_", "eq_b3_" })
                    for (const char* part : { "g", "f", "q", "ms" })
                        for (const auto& candidate : settingsFields)
                            if (std::string (candidate.id) == std::string (bell) + part)
                                ordered[next++] = &candidate;
                bellsDone = true;
            }
        }
        // Checks, in debug builds only, that every field was placed exactly once.
        assert (next == ordered.size());
        return ordered;
    }();
    return fields;
}

float fieldValue (const SettingsField& field, const ChainSettings& record)
{
    // The accessors serve writers as well, so they take a mutable record;
    // nothing is written through them here.
    auto& source = const_cast<ChainSettings&> (record);
    // Real values return as stored, choices as their index, and toggles as 1 or 0.
    if (field.real != nullptr)
        return *field.real (source);
    if (field.choice != nullptr)
        return (float) *field.choice (source);
    return *field.toggle (source) ? 1.0f : 0.0f;
}

void applyBindings (const std::vector<ParameterBinding>& bindings)
{
    // Bindings are applied in vector order, each from its own parameter.
    for (const auto& binding : bindings)
        binding.apply();
}

} // namespace qh
