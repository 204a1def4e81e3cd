/*
 * Builds copies of track analysis and build inputs in which every non-finite float is replaced by
 * the same field of a default-constructed record, and checks a capture's samples for finiteness.
 * Two keepFinite overloads do the work: the scalar one swaps a single value, and the array one
 * pairs each element with its counterpart in the default array. Chain settings are reached through
 * settingsFields, whose real accessors point into both the record being repaired and a fresh
 * default record.
 */
#include "listen/FiniteInputs.h"

#include "listen/GenreTables.h"
#include "model/ParameterBinding.h"

#include <algorithm>
#include <cmath>

namespace qh
{

namespace
{
template <typename T>
void keepFinite (T& value, T fallback)
{
    // NaN, +infinity and -infinity all fail this test and take the fallback.
    if (! std::isfinite (value))
        value = fallback;
}

template <size_t N>
void keepFinite (float (&values)[N], const float (&fallback)[N])
{
    for (size_t i = 0; i < N; ++i)
        keepFinite (values[i], fallback[i]);
}
} // namespace

TrackAnalysis withFiniteFields (const TrackAnalysis& analysis)
{
    // A single default record supplies every fallback, so a repaired field equals what a fresh
    // TrackAnalysis holds.
    const TrackAnalysis d {};
    TrackAnalysis a = analysis;
    keepFinite (a.sampleRate, d.sampleRate);
    // Member pointers let one loop apply the scalar overload to each listed float field.
    for (auto field : { &TrackAnalysis::secondsHeard, &TrackAnalysis::tempoBpm, &TrackAnalysis::integratedLufs,
                        &TrackAnalysis::loudnessRangeLu, &TrackAnalysis::truePeakDbtp, &TrackAnalysis::samplePeakDb,
                        &TrackAnalysis::plrDb, &TrackAnalysis::maxMomentaryLufs, &TrackAnalysis::crestLowDb,
                        &TrackAnalysis::crestHighDb })
        keepFinite (a.*field, d.*field);
    keepFinite (a.bandLevelDb, d.bandLevelDb);
    keepFinite (a.sideMinusMidDb, d.sideMinusMidDb);
    keepFinite (a.bandCorrelation, d.bandCorrelation);
    keepFinite (a.bandP50Db, d.bandP50Db);
    keepFinite (a.bandP90Db, d.bandP90Db);
    keepFinite (a.bandP98Db, d.bandP98Db);
    keepFinite (a.tonalP90Db, d.tonalP90Db);
    keepFinite (a.resonanceHz, d.resonanceHz);
    keepFinite (a.resonanceDb, d.resonanceDb);
    keepFinite (a.levelPercentilesDb, d.levelPercentilesDb);
    keepFinite (a.levelPercentilesHpDb, d.levelPercentilesHpDb);
    return a;
}

BuildInputs withFiniteFields (const BuildInputs& inputs)
{
    const BuildInputs d {};
    BuildInputs in = inputs;
    for (auto field : { &BuildInputs::targetLufs, &BuildInputs::ceilingDbtp, &BuildInputs::referenceLufs,
                        &BuildInputs::inputShortTermLufs, &BuildInputs::currentGainDb })
        keepFinite (in.*field, d.*field);
    keepFinite (in.referenceCurveDb, d.referenceCurveDb);
    // The basis is repaired in place against a default ChainSettings rather than against d.
    replaceNonFinite (in.basis);
    keepFinite (in.basisAmounts.multibandReduction, d.basisAmounts.multibandReduction);
    keepFinite (in.basisAmounts.clipperPeak, d.basisAmounts.clipperPeak);
    // Style -3 becomes 0, and a style of styleCount becomes styleCount - 1.
    in.style = std::clamp (in.style, 0, styleCount - 1);
    return in;
}

void replaceNonFinite (ChainSettings& settings)
{
    ChainSettings defaults;
    // Entries with a null real accessor are skipped.
    for (const auto& field : settingsFields)
        if (field.real != nullptr)
            keepFinite (*field.real (settings), *field.real (defaults));
}

bool hasOnlyFiniteSamples (const ListenCapture& capture)
{
    // Only the overlapping length is checked, so samples past the shorter channel are never
    // examined; an empty capture returns true.
    const size_t count = std::min (capture.left.size(), capture.right.size());
    for (size_t i = 0; i < count; ++i)
        if (! std::isfinite (capture.left[i]) || ! std::isfinite (capture.right[i]))
            return false;
    return true;
}

} // namespace qh
