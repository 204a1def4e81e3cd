/*
 * Seven plain records, one for each module of the chain in ModuleIndex order, holding nothing but
 * fields and their defaults; Multiband reads its record at the start of each process() call.
 */
#pragma once

// The settings record that each module mirrors. Field order matches the
// parameter rows the fields are bound to; defaults are the parameter defaults.

namespace qh::dsp
{

struct EqSettings
{
    int phase = 0; // 0 natural, 1 linear
    bool hpOn = false;
    float hpFreq = 20.0f;
    int hpSlope = 1; // 0..3 = 6, 12, 24, 48 dB/oct
    float lowShelfGain = 0.0f;
    float lowShelfFreq = 90.0f;
    float lowShelfQ = 0.6f;
    int lowShelfMode = 0; // 0 Stereo, 1 Mid, 2 Side
    float bellGain[3] { 0.0f, 0.0f, 0.0f };
    float bellFreq[3] { 250.0f, 1200.0f, 4000.0f };
    float bellQ[3] { 0.7f, 0.7f, 0.7f };
    int bellMode[3] { 0, 0, 0 };
    float highShelfGain = 0.0f;
    float highShelfFreq = 10000.0f;
    float highShelfQ = 0.6f;
    int highShelfMode = 0;
    bool lpOn = false;
    float lpFreq = 19000.0f;
    int lpSlope = 1;
};

struct MultibandBandSettings
{
    // The soft knee is 6 dB wide, so reduction begins 3 dB below this: at -20, from -23 dB.
    float thresholdDb = -20.0f;
    // Clamped to at least 1 when read; 1 gives a slope of 0, so the default bands reduce nothing.
    float ratio = 1.0f;
    // Zero or less gives an instant attack; a change redesigns the band's times on the next
    // process().
    float attackMs = 30.0f;
    float releaseMs = 200.0f;
    // Make-up gain, approached with a 20 ms glide.
    float gainDb = 0.0f;
};

struct MultibandSettings
{
    // Held at or below half of crossoverHigh: 4000 against 6000 becomes 3000.
    float crossoverLow = 120.0f;
    float crossoverHigh = 6000.0f;
    MultibandBandSettings band[3] {
        { -20.0f, 1.0f, 30.0f, 200.0f, 0.0f },
        { -20.0f, 1.0f, 15.0f, 150.0f, 0.0f },
        { -20.0f, 1.0f, 3.0f, 80.0f, 0.0f },
    };
};

struct SaturationSettings
{
    int type = 0; // 0 Tape, 1 Tube, 2 Transformer
    float driveDb = 3.0f;
    float tonePercent = 0.0f;
    float cleanBelowHz = 20.0f;
    float mixPercent = 100.0f;
    float trimDb = 0.0f;
};

struct StereoSettings
{
    float monoBelowHz = 20.0f;
    float crossoverLow = 250.0f;
    float crossoverHigh = 3000.0f;
    float widthLow = 100.0f;
    float widthMid = 100.0f;
    float widthHigh = 100.0f;
    float balance = 0.0f;
};

struct ClipperSettings
{
    float ceilingDb = -1.0f;
    float softnessPercent = 40.0f;
    float driveDb = 0.0f;
};

struct LimiterSettings
{
    float gainDb = 0.0f;
    float ceilingDb = -1.0f;
    float releaseMs = 120.0f;
    float adaptivePercent = 70.0f;
    float lookaheadMs = 2.0f;
    float linkPercent = 100.0f;
};

struct DitherSettings
{
    int bits = 0;  // 0 16-bit, 1 24-bit
    int shape = 1; // 0 Flat, 1 Shaped
};

} // namespace qh::dsp
