/*
 * Applies the listening aids in place in a fixed order: band solo filters first, then the mid or
 * side fold-down with the optional small-speaker filter, then one smoothed gain that carries both
 * the streaming preview level and the snapshot match. prepare must run at the session rate before
 * apply, because it designs the small-speaker sections, marks the solo design stale and snaps the
 * gain to unity. Solo coefficients are designed inside apply, and only when the chosen band
 * differs from the one last designed.
 */
#include "plugin/Monitoring.h"

#include "dsp/FilterDesign.h"
#include "plugin/SoloBands.h"

#include <algorithm>
#include <cmath>

namespace qh
{

void Monitoring::prepare (double fs)
{
    soloDesignedBand = -1;
    smallSections[0] = dsp::designHighPass (170.0, 0.7071, fs);
    smallSections[1] = dsp::designLowPass (7000.0, 0.7071, fs);
    smallSections[2] = dsp::designPeak (1200.0, 4.0, 1.2, fs);
    for (auto& s : smallStates)
        s.reset();
    // A 300 ms time constant makes a preview or match change ramp rather than step the level.
    monitorGain.setTime (fs, 0.300);
    monitorGain.snapTo (1.0);
}

void Monitoring::apply (float* left, float* right, int numSamples, double fs, const dsp::LoudnessMeter& outputLoudness,
                        const dsp::TruePeakMeter& outputTruePeak, float snapshotMatchDb)
{
    float* channels[2] { left, right };

    // BAND SOLO: a fourth-order Linkwitz-Riley high-pass and low-pass pair.
    const int band = std::clamp (bandSolo.load(), 0, 5);
    // Filter memory is reset on each band change so the previous band's state does not ring into
    // the new one.
    if (band != soloDesignedBand)
    {
        soloDesignedBand = band;
        if (band > 0)
        {
            constexpr double q = 0.7071067811865476;
            // Cutoffs are held between 20 Hz and 0.45 of the rate; at 44.1 kHz the upper limit is
            // 19845 Hz.
            dsp::designSvf (soloHighPass, std::max (soloBands[band].lowerHz, 20.0), fs, q);
            dsp::designSvf (soloLowPass, std::min (soloBands[band].upperHz, 0.45 * fs), fs, q);
        }
        for (auto& channel : soloStates)
            for (auto& s : channel)
                s.reset();
    }
    if (band > 0)
    {
        // A band starting at or below 25 Hz skips the high-pass, and one reaching 19000 Hz skips
        // the low-pass, so the outer bands stay open-ended.
        const bool highPass = soloBands[band].lowerHz > 25.0;
        const bool lowPass = soloBands[band].upperHz < 19000.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& st = soloStates[ch];
            float* x = channels[ch];
            for (int i = 0; i < numSamples; ++i)
            {
                double v = x[i];
                if (highPass)
                {
                    // Each pass has its own state, so the two identical Butterworth-Q sections
                    // cascade into the steeper slope.
                    v = st[0].tick (soloHighPass, v).high;
                    v = st[1].tick (soloHighPass, v).high;
                }
                if (lowPass)
                {
                    v = st[2].tick (soloLowPass, v).low;
                    v = st[3].tick (soloLowPass, v).low;
                }
                x[i] = static_cast<float> (v);
            }
        }
    }

    // SIDE wins over MONO; SMALL listens to the summed (or side) signal.
    const bool side = sideOn.load(), small = smallOn.load();
    if (side || monoOn.load() || small)
    {
        // A sign of -1 gives (L-R)/2, the side; +1 gives (L+R)/2, the mid.
        const float sign = side ? -1.0f : 1.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            // Halving keeps an identical L and R at their own level: L = R = x gives x.
            const float v = (left[i] + sign * right[i]) * 0.5f;
            left[i] = right[i] = v;
        }
    }
    if (small)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            double v = left[i];
            for (int k = 0; k < 3; ++k)
                v = smallStates[k].tick (smallSections[k], v);
            left[i] = right[i] = static_cast<float> (v);
        }
    }

    // STREAMING PREVIEW: the level a service would play the track at.
    const int preview = std::clamp (streamPreview.load(), 0, 2);
    double gainDb = 0.0;
    if (preview >= 1)
    {
        double level = outputLoudness.integratedLoudness();
        // Below -70 LUFS the integrated value counts as not yet measured, so short-term is used;
        // if both are silent, gain stays 0 dB.
        if (level < -70.0)
            level = outputLoudness.shortTerm.load();
        if (level > -70.0)
        {
            const double target = preview == 1 ? -14.0 : -16.0;
            // For example, a -9 LUFS track with preview 1 gets -14 - (-9) = -5 dB.
            gainDb = target - level;
            if (gainDb > 0.0)
            {
                // A boost is capped so the true peak lands no higher than -1 dBTP: a -20 LUFS
                // track wanting +6 dB with peaks at -3 dBTP gets only +2 dB. The 1e-12 floor keeps
                // log10 finite on silence, and a track already above -1 dBTP gets no boost rather
                // than a cut.
                const double headroom = -1.0 - 20.0 * std::log10 (std::max (static_cast<double> (outputTruePeak.peak.load()), 1e-12));
                gainDb = std::min (gainDb, std::max (headroom, 0.0));
            }
        }
    }
    previewGainDb.store (static_cast<float> (gainDb), std::memory_order_relaxed);

    // Match and preview add in dB and become one linear gain.
    monitorGain.target = std::pow (10.0, (snapshotMatchDb + gainDb) / 20.0);
    // The loop is skipped only at rest at unity; it keeps stepping while a ramp back to 1 is still
    // moving, and always while a preview is on.
    if (preview > 0 || std::abs (monitorGain.target - 1.0) > 1e-6 || std::abs (monitorGain.current - 1.0) > 1e-5)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = static_cast<float> (monitorGain.step());
            left[i] *= g;
            right[i] *= g;
        }
    }
}

} // namespace qh
