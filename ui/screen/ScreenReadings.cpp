/*
 * Copies the processor's live meters, histories, module switches and presets state into the plain
 * ScreenReadings and PresetsReadings structs that the pages paint from. Every atomic is read with
 * relaxed order, and each value that is not finite is replaced by a floor. Ring buffers are
 * rotated on the way, so index 0 of each copy is the slot at the ring's current index and the last
 * entry is the slot just before it. takeReadings fills the per-tick struct, and
 * takePresetsReadings fills the presets page's struct.
 */
#include "ui/screen/ScreenReadings.h"

#include "listen/LevelMeasures.h"
#include "plugin/QuellhavenProcessor.h"

#include <cmath>

namespace qh::ui
{

// NaN and infinities become the floor; finite values pass through unclamped.
float finiteOr (float value, float floor)
{
    return std::isfinite (value) ? value : floor;
}

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr float historyFloor = -100.0f;

void copyRing (const std::atomic<float>* ring, int start, std::array<float, ScreenReadings::historyLength>& out)
{
    const int n = ScreenReadings::historyLength;
    // Normalises any start, negative included, into 0..n-1: -1 with n = 600 becomes 599.
    start = ((start % n) + n) % n;
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = finiteOr (ring[(start + i) % n].load (relaxed), historyFloor);
}

void copyHistory (const dsp::LevelHistory& history, std::array<float, ScreenReadings::levelHistoryLength>& out,
                  float floor)
{
    const int n = dsp::LevelHistory::size;
    // Starts at the history's write index and wraps by the history's own size.
    const int start = history.writeIndex.load (relaxed);
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = finiteOr (history.get ((start + i) % n), floor);
}
} // namespace

void takeReadings (QuellhavenProcessor& p, ScreenReadings& out)
{
    out.sampleRate = p.engine.sampleRate.load();
    // A switch with no value pointer reads as off; otherwise on means above 0.5.
    for (int m = 0; m < 7; ++m)
        out.moduleOn[m] = p.engine.onSwitchValues[m] != nullptr && p.engine.onSwitchValues[m]->load (relaxed) > 0.5f;

    out.shortTermLufs = finiteOr (p.engine.outputLoudness.shortTerm.load (relaxed), historyFloor);
    out.integratedLufs = finiteOr (p.engine.outputLoudness.integratedLoudness(), historyFloor);
    out.loudnessRange = finiteOr (qh::loudnessRangeFromHistogram (p.engine.outputLoudness), 0.0f);
    const float peak = p.engine.outputTruePeak.peak.load (relaxed);
    // Converts a linear peak to dB, floored at 1e-12, which gives -240 dB, the same value used for
    // a non-finite peak. A peak of 0.5 gives about -6.02 dB.
    out.truePeakDb = std::isfinite (peak) ? (float) (20.0 * std::log10 (std::max (1e-12, (double) peak))) : -240.0f;
    out.correlation = finiteOr (p.engine.correlationMeter.correlation.load (relaxed), 0.0f);
    out.lowestCorrelation = finiteOr (p.engine.lowestCorrelation.load (relaxed), 0.0f);
    out.correlationMeasured = p.engine.correlationMeasured.load (relaxed);
    out.overCount = p.engine.overCount.load (relaxed);

    // One index serves all four rings, so the copies are rotated alike and their entries line up
    // in time.
    const int index = p.engine.historyIndex.load (relaxed);
    copyRing (p.engine.outShortTermHistory, index, out.outShortTerm);
    copyRing (p.engine.inShortTermHistory, index, out.inShortTerm);
    copyRing (p.engine.outMomentaryHistory, index, out.outMomentary);
    copyRing (p.engine.limiterReductionHistory, index, out.limiterReduction);

    for (int b = 0; b < 3; ++b)
        out.multibandReductionDb[b] = finiteOr (p.engine.multibandModule.intervalReductionDb[b].load (relaxed), 0.0f);
    copyHistory (p.engine.clipperModule.clipHistory, out.clipHistory, 0.0f);
    copyHistory (p.engine.limiterModule.reductionHistory, out.limiterReductionHistory, 0.0f);
    copyHistory (p.engine.limiterModule.inputPeakHistory, out.limiterInputPeaks, historyFloor);
    copyHistory (p.engine.limiterModule.outputPeakHistory, out.limiterOutputPeaks, historyFloor);
    out.limiterLastReductionDb = finiteOr (p.engine.limiterModule.lastReductionDb.load (relaxed), 0.0f);
    out.limiterReleaseTargetDb = finiteOr (p.engine.limiterModule.releaseTargetDb.load (relaxed), 0.0f);
    out.limiterLatencySamples = p.engine.limiterModule.getLatencySamples();
    out.deltaOn = p.engine.deltaOn.load (relaxed);
    out.saturationPeakDb = finiteOr (p.engine.saturationModule.curvePeakDb.load (relaxed), historyFloor);
    out.eqLinearLatencySamples = p.engine.eqModule.engine.getLatencySamples();

    // The choices are fetched once and used for both the target curve and useReference.
    const auto choices = p.listenWork.getChoices();
    for (int band = 0; band < thirdOctaveBandCount; ++band)
        out.targetCurveDb[band] = choices.targetCurveAt (band);
    out.useReference = choices.useReference;
}

void takePresetsReadings (QuellhavenProcessor& p, PresetsReadings& out)
{
    out.hasAnalysis = p.listenWork.hasAnalysis.load();
    out.fitSourceValid = p.snapshotStore.getFitSource().valid;
    out.basisName = p.getBasisName();
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto snapshot = p.getSnapshot (slot);
        out.slots[slot] = { snapshot.used, snapshot.label, snapshot.chainGainDb, snapshot.chainGainKnown };
    }
    out.activeSnapshot = p.activeSnapshot();
    out.snapshotMatchDb = finiteOr (p.engine.snapshotMatchDb.load (relaxed), 0.0f);
    out.presetName = p.getPresetName();

    // Fetches the choices again, here only for the recipes.
    out.recipes = p.listenWork.getChoices().recipes;
}

} // namespace qh::ui
