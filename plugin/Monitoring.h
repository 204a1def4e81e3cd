#pragma once

#include "dsp/Biquad.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/Svf.h"
#include "dsp/TruePeakMeter.h"
#include "plugin/OnePoleSmoother.h"

#include <atomic>

namespace qh
{

// The listening aids on the output, after the meters and COMPARE: BAND SOLO,
// MONO, SIDE, SMALL and STREAMING PREVIEW, with the snapshot level match.
// The switches are editor -> audio; everything else is audio only but for
// previewGainDb, which the editor reads. Never run for offline renders.
class Monitoring
{
public:
    // Preparation.
    void prepare (double sampleRate);

    // Audio thread, in place. The preview reads the output meters; the
    // snapshot level match comes from the timer.
    void apply (float* left, float* right, int numSamples, double sampleRate, const dsp::LoudnessMeter& outputLoudness,
                const dsp::TruePeakMeter& outputTruePeak, float snapshotMatchDb);

    std::atomic<bool> monoOn { false }, sideOn { false }, smallOn { false };
    std::atomic<int> bandSolo { 0 };      // 0 off, 1-5
    std::atomic<int> streamPreview { 0 }; // 0 off, 1 (-14 LUFS), 2 (-16 LUFS)
    std::atomic<float> previewGainDb { 0.0f };

    int soloDesignedBand = -1; // -1: stale
    dsp::SvfCoefficients soloHighPass, soloLowPass;
    dsp::SvfState soloStates[2][4]; // per channel: two high-pass, then two low-pass sections
    dsp::Biquad smallSections[3];   // high-pass, low-pass, peak
    dsp::BiquadState smallStates[3];
    OnePoleSmoother monitorGain;
};

} // namespace qh
