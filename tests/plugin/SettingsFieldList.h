/*
 * Each NamedField pairs a parameter id with a reader that widens the matching ChainSettings member
 * to double and a writer that casts a double back to that member's own type. A test can therefore
 * read or set any field by id alone. namedFields builds the list once and hands out the same
 * vector on every call.
 */
#pragma once

#include "model/ChainSettings.h"

#include <functional>
#include <type_traits>
#include <vector>

// Every field of qh::ChainSettings named by hand with the parameter it must
// be bound to: an independent account to hold the binding table against.
namespace qh::test
{

// One entry: id is the parameter id the member must be bound to, and get and set reach that member
// of whatever ChainSettings they are given, holding no settings of their own.
struct NamedField
{
    const char* id;
    // Reads through a const reference, so a getter cannot change the settings it inspects; a bool
    // member comes back as 0.0 or 1.0.
    std::function<double (const ChainSettings&)> get;
    // Writes in place into the settings passed; nothing clamps the value, it is only converted to
    // the member's type.
    std::function<void (ChainSettings&, double)> set;
};

// Expands to a NamedField whose lambdas name the member directly. decltype of a subscripted member
// such as moduleOn[0] is a reference type, hence remove_reference_t before the cast. For a bool
// member any nonzero double stores true, and for an integral member the cast truncates toward
// zero, so 15.9 stores 15.
#define QH_FIELD(id, member)                                                                                   \
    NamedField                                                                                                 \
    {                                                                                                          \
        id, [] (const ChainSettings& s) { return (double) s.member; }, [] (ChainSettings& s, double v) {       \
            s.member = static_cast<std::remove_reference_t<decltype (s.member)>> (v);                          \
        }                                                                                                      \
    }

// The vector is a function-local static, built on the first call and kept until the program ends,
// so the returned reference never dangles and every caller sees the same entries in the same
// order.
inline const std::vector<NamedField>& namedFields()
{
    // moduleOn[0] to moduleOn[6] line up with the eq, mb, sa, st, cl, li and di switches in that
    // order, so an index into moduleOn names one module.
    static const std::vector<NamedField> fields {
        QH_FIELD ("in", inputGainDb),
        QH_FIELD ("tgt_lufs", targetLufs),
        QH_FIELD ("eq_on", moduleOn[0]),
        QH_FIELD ("mb_on", moduleOn[1]),
        QH_FIELD ("sa_on", moduleOn[2]),
        QH_FIELD ("st_on", moduleOn[3]),
        QH_FIELD ("cl_on", moduleOn[4]),
        QH_FIELD ("li_on", moduleOn[5]),
        QH_FIELD ("di_on", moduleOn[6]),
        QH_FIELD ("eq_phase", eq.phase),
        QH_FIELD ("eq_hp_on", eq.hpOn),
        QH_FIELD ("eq_hp_f", eq.hpFreq),
        QH_FIELD ("eq_hp_sl", eq.hpSlope),
        QH_FIELD ("eq_ls_g", eq.lowShelfGain),
        QH_FIELD ("eq_ls_f", eq.lowShelfFreq),
        QH_FIELD ("eq_ls_q", eq.lowShelfQ),
        QH_FIELD ("eq_ls_ms", eq.lowShelfMode),
        QH_FIELD ("eq_b1_g", eq.bellGain[0]),
        QH_FIELD ("eq_b2_g", eq.bellGain[1]),
        QH_FIELD ("eq_b3_g", eq.bellGain[2]),
        QH_FIELD ("eq_b1_f", eq.bellFreq[0]),
        QH_FIELD ("eq_b2_f", eq.bellFreq[1]),
        QH_FIELD ("eq_b3_f", eq.bellFreq[2]),
        QH_FIELD ("eq_b1_q", eq.bellQ[0]),
        QH_FIELD ("eq_b2_q", eq.bellQ[1]),
        QH_FIELD ("eq_b3_q", eq.bellQ[2]),
        QH_FIELD ("eq_b1_ms", eq.bellMode[0]),
        QH_FIELD ("eq_b2_ms", eq.bellMode[1]),
        QH_FIELD ("eq_b3_ms", eq.bellMode[2]),
        QH_FIELD ("eq_hs_g", eq.highShelfGain),
        QH_FIELD ("eq_hs_f", eq.highShelfFreq),
        QH_FIELD ("eq_hs_q", eq.highShelfQ),
        QH_FIELD ("eq_hs_ms", eq.highShelfMode),
        QH_FIELD ("eq_lp_on", eq.lpOn),
        QH_FIELD ("eq_lp_f", eq.lpFreq),
        QH_FIELD ("eq_lp_sl", eq.lpSlope),
        QH_FIELD ("mb_x1", multiband.crossoverLow),
        QH_FIELD ("mb_x2", multiband.crossoverHigh),
        QH_FIELD ("mb_lo_thr", multiband.band[0].thresholdDb),
        QH_FIELD ("mb_lo_rat", multiband.band[0].ratio),
        QH_FIELD ("mb_lo_att", multiband.band[0].attackMs),
        QH_FIELD ("mb_lo_rel", multiband.band[0].releaseMs),
        QH_FIELD ("mb_lo_g", multiband.band[0].gainDb),
        QH_FIELD ("mb_mi_thr", multiband.band[1].thresholdDb),
        QH_FIELD ("mb_mi_rat", multiband.band[1].ratio),
        QH_FIELD ("mb_mi_att", multiband.band[1].attackMs),
        QH_FIELD ("mb_mi_rel", multiband.band[1].releaseMs),
        QH_FIELD ("mb_mi_g", multiband.band[1].gainDb),
        QH_FIELD ("mb_hi_thr", multiband.band[2].thresholdDb),
        QH_FIELD ("mb_hi_rat", multiband.band[2].ratio),
        QH_FIELD ("mb_hi_att", multiband.band[2].attackMs),
        QH_FIELD ("mb_hi_rel", multiband.band[2].releaseMs),
        QH_FIELD ("mb_hi_g", multiband.band[2].gainDb),
        QH_FIELD ("sa_type", saturation.type),
        QH_FIELD ("sa_drive", saturation.driveDb),
        QH_FIELD ("sa_tone", saturation.tonePercent),
        QH_FIELD ("sa_x", saturation.cleanBelowHz),
        QH_FIELD ("sa_mix", saturation.mixPercent),
        QH_FIELD ("sa_trim", saturation.trimDb),
        QH_FIELD ("st_mono", stereo.monoBelowHz),
        QH_FIELD ("st_x1", stereo.crossoverLow),
        QH_FIELD ("st_x2", stereo.crossoverHigh),
        QH_FIELD ("st_wl", stereo.widthLow),
        QH_FIELD ("st_wm", stereo.widthMid),
        QH_FIELD ("st_wh", stereo.widthHigh),
        QH_FIELD ("st_bal", stereo.balance),
        QH_FIELD ("cl_ceil", clipper.ceilingDb),
        QH_FIELD ("cl_soft", clipper.softnessPercent),
        QH_FIELD ("cl_drive", clipper.driveDb),
        QH_FIELD ("li_gain", limiter.gainDb),
        QH_FIELD ("li_ceil", limiter.ceilingDb),
        QH_FIELD ("li_rel", limiter.releaseMs),
        QH_FIELD ("li_adapt", limiter.adaptivePercent),
        QH_FIELD ("li_look", limiter.lookaheadMs),
        QH_FIELD ("li_link", limiter.linkPercent),
        QH_FIELD ("di_bits", dither.bits),
        QH_FIELD ("di_shape", dither.shape),
    };
    return fields;
}

#undef QH_FIELD

} // namespace qh::test
