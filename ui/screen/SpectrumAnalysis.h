#pragma once

#include "model/ListenRecords.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace qh::dsp
{
class ScopeRing;
}

namespace qh::ui
{

// The Screen's analysis of the processor's output, run once per panel tick:
// the newest 8192 frames, Hann-windowed, as mid and side power spectra, read
// into 160 log bands (20 Hz .. 20 kHz), side-minus-mid per band, smoothed
// third octaves and the newest frames for the scatter plot.
// Message thread; the buffers are allocated once, by the constructor.
class SpectrumAnalysis
{
public:
    static constexpr int order = 13;
    static constexpr int size = 1 << order;
    static constexpr int binCount = size / 2 + 1;
    static constexpr int bandCount = 160;
    static constexpr int scatterLength = 2048;
    static constexpr float floorDb = -240.0f;
    static constexpr float fallPerTickDb = 0.6f;

    SpectrumAnalysis();

    // Centre of log band k: 20 x 1000^(k / 159) Hz.
    static float bandCentre (int k);

    // One tick. The third octaves are analysed only when wanted (the EQ page
    // shows them), the scatter frames only when wanted (the STEREO page).
    void update (const dsp::ScopeRing& ring, double sampleRate, bool wantThirdOctaves, bool wantScatter);

    float spectrumDb[bandCount];     // output level, peak-held: a fall is limited per tick
    float sideMinusMidDb[bandCount]; // side minus mid level, smoothed
    float thirdOctaveDb[thirdOctaveBandCount];
    bool thirdOctaveEmpty[thirdOctaveBandCount]; // no bin of the transform lies in the band
    bool thirdOctaveValid = false;
    float scatterLeft[scatterLength] {}, scatterRight[scatterLength] {};

private:
    float level (const std::vector<float>& power, double sampleRate, float lo, float hi) const;

    juce::dsp::FFT fft { order };
    std::vector<float> window, scopeLeft, scopeRight, midSpectrum, sideSpectrum, midPower, sidePower, totalPower;
    bool sideMinusMidSeeded[bandCount] {};
};

} // namespace qh::ui
