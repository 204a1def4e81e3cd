#pragma once

#include "dsp/Biquad.h"
#include "dsp/LinearPhaseEngine.h"
#include "dsp/Module.h"

#include <atomic>

namespace qh::dsp
{

// Seven-band mastering EQ: high-pass, low shelf, three bells, high shelf,
// low-pass; shelves and bells on stereo, mid or side.
//
// Natural phase runs matched second-order sections in double precision, with
// parameters smoothed and redesigned every 32 samples. It always works on mid
// and side (in double, so a stereo filter on mid and side equals it on left and
// right): filter states never change domain when a mid or side band comes or
// goes, and a band's channel mode change crossfades instead of switching.
//
// Linear phase streams through the engine (audio thread); its designs are made
// on the message thread and handed over by the engine's flags.
class Eq : public Module
{
public:
    static constexpr int bandCount = 5; // 0 low shelf, 1..3 bells, 4 high shelf
    static constexpr int subBlock = 32;

    struct Band
    {
        double logFreq = 0.0, targetLogFreq = 0.0, freqCoeff = 0.0;
        double gain = 0.0, targetGain = 0.0, gainCoeff = 0.0;
        double logQ = 0.0, targetLogQ = 0.0, qCoeff = 0.0;
        Biquad section;
        BiquadState state[2]; // mid, side
        int mode = 0;         // 0 Stereo, 1 Mid, 2 Side
        bool active = false;
        double lastLogFreq = -1e9, lastGain = -1e9, lastLogQ = -1e9;
        // How much of the filtered signal each channel takes; glides when the
        // mode changes. The filter runs on both channels so either can take over.
        double channelMix[2] { 0.0, 0.0 };
    };

    struct PassFilter
    {
        double logFreq = -1.0, targetLogFreq = -1.0, freqCoeff = 0.0;
        double amount = 0.0, targetAmount = 0.0, amountCoeff = 0.0;
        int slopeInUse = -1;
        int sectionCount = 0;
        Biquad sections[4];
        BiquadState state[4][2];
        double lastLogFreq = -1e9;
        bool active = false;
    };

    Eq();

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    int getLatencySamples() const override;
    void process (float* left, float* right, int numSamples) override;

    // Streams through the linear-phase engine. Set by the audio path; read by
    // the processor timer, hence atomic.
    std::atomic<bool> linearActive { false };

    LinearPhaseEngine engine;
    EqSettings settings;

private:
    Band bands[bandCount];
    PassFilter highPass, lowPass;
    double sampleRate = 48000.0;
    bool snapped = false;
    double modeGlideStep = 0.0; // channel-mix change per sample

    void setCoefficients();
    void processNatural (float* left, float* right, int numSamples);
    void updatePass (PassFilter& pass, bool isHighPass, bool on, float frequency, int slope);
    void updateBand (int index);
    void takeTargets();
    void snapToTargets();

    JUCE_DECLARE_NON_COPYABLE (Eq)
};

} // namespace qh::dsp
