#pragma once

#include <vector>

namespace qh::dsp
{

// Turns a required reduction (dB) into a smooth gain that reaches it before the
// sample that needs it arrives:
//
//   reduction -> release envelope (instant attack, adaptive release) -> gain
//             -> sliding minimum over 2n - 1 -> two moving averages of n
//             -> extra delay -> gain
//
// The minimum spans exactly the two averages, so the ramp (2n - 1 samples long)
// never lets the gain at the aligned sample rise above what it asked for. The
// total delay is 2n - 2 plus the extra delay, kept equal to the configured
// delay whatever the window. Audio or worker thread; prepare() allocates.
class LookaheadGainComputer
{
public:
    void prepare (int maxWindow, int maxDelay);
    void configure (int window, int delay, float initialGain);

    // The smallest gain still on its way to the output.
    float currentMinimum() const;

    float process (double reductionDb);

    // process() over count samples: gains[i] for reductionsDb[i], and, when
    // slowEnvelopes is given, the slow envelope after each sample. The same
    // arithmetic sample for sample, with the exponentials taken in vectors.
    void process (const double* reductionsDb, float* gains, double* slowEnvelopes, int count);

    // Whether both would give the same gains from here on for the same
    // reductions (only the parts of the rings in use count), and taking over
    // that state. Prepared alike; no allocation.
    bool sameStateAs (const LookaheadGainComputer& other) const;
    void copyStateFrom (const LookaheadGainComputer& other);

    // Envelopes in dB of reduction, and the timing set by the owner.
    double releaseEnvelope = 0.0;
    double slowEnvelope = 0.0;
    double releaseCoefficient = 0.0;
    double riseCoefficient = 1.0;
    double fallCoefficient = 1.0;
    double adaptiveFactor = 0.0;

    int getWindow() const { return window; }
    int getExtraDelay() const { return extraLength; }

private:
    // The envelopes' step for a reduction, returning the new release envelope.
    double followEnvelopes (double reductionDb);
    // The gains at the envelope through the minimum, the averages and the delay.
    void ramp (float* gains, int count);

    int window = 1, rampDelay = 0, span = 1;
    double inverseWindow = 1.0;
    int maxWindow = 0, maxDelay = 0;

    // The sliding minimum in blocks of span gains (van Herk, Gil and
    // Werman): the window at position k of the current block is the
    // previous block from k + 1 on, whose minima from each position to its
    // end (suffixMinima, +inf past it) were taken when it was complete, and
    // this block up to k (prefixMinimum). Three comparisons a sample; the
    // only branches are on a NaN gain and once a block for the suffix minima. A NaN gain is its own
    // minimum and, as in a queue that drops every gain not below the new
    // one, no gain before it counts after it.
    std::vector<float> blockGains, suffixMinima;
    int blockFill = 0;
    float prefixMinimum = 0.0f, lastMinimum = 1.0f;

    std::vector<float> average1, average2;
    double sum1 = 0.0, sum2 = 0.0;
    int position1 = 0, position2 = 0;

    std::vector<float> extraDelay;
    int extraPosition = 0, extraLength = 0;

    int resumCounter = 0;

    // 10^(-e/20) is only recomputed when the envelope moved.
    double gainEnvelope = 0.0;
    float envelopeGain = 1.0f;
};

} // namespace qh::dsp
