/*
 * Shared helpers for the EQ tests. runEq feeds a stereo buffer through an Eq in place, block by
 * block as a host would. prepareLinear puts an Eq into linear-phase mode with its filter already
 * designed. largestStep and sineStep give a click measure and the bound a clean sine keeps under
 * it. sideAsMid and responseCases supply the settings that the magnitude and symmetry tests sweep.
 */
#pragma once

#include "dsp/Eq.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qh::test
{

// Runs a stereo signal through the EQ in host-sized blocks, in place.
inline void runEq (dsp::Eq& eq, std::vector<float>& left, std::vector<float>& right, int blockSize = 512, int start = 0,
                   int end = -1)
{
    // A negative end means the whole buffer. Start and end let a test process one span, stop to
    // change the EQ, and resume exactly where it left off.
    if (end < 0)
        end = static_cast<int> (left.size());
    for (int i = start; i < end; i += blockSize)
    {
        // The last block is shorter when the span is not a multiple of blockSize: 1000 samples in
        // blocks of 512 give 512, then 488.
        const int n = std::min (blockSize, end - i);
        eq.process (left.data() + i, right.data() + i, n);
    }
}

// An EQ in linear phase whose engine already holds the design of settings.
inline void prepareLinear (dsp::Eq& eq, const dsp::EqSettings& settings, double fs)
{
    eq.settings = settings;
    eq.linearActive = true;
    eq.prepare (fs, 512);
    // Designing straight into the current set means the first processed block already plays these
    // settings, with no pending hand-over left for the tests to account for.
    eq.engine.designIntoCurrentSet (settings);
}

// Largest sample-to-sample step of a channel from index start on.
inline double largestStep (const std::vector<float>& x, int start = 1)
{
    double largest = 0.0;
    // The scan starts at index 1 at least, since each step needs a previous sample; a buffer of
    // fewer than two samples yields 0.
    for (size_t i = static_cast<size_t> (std::max (1, start)); i < x.size(); ++i)
        largest = std::max (largest, std::abs (static_cast<double> (x[i]) - x[i - 1]));
    return largest;
}

// The step a sine of this frequency and peak can make between two samples.
inline double sineStep (double frequency, double sampleRate, double peak)
{
    // Two samples 1/fs apart on a sine of peak A differ by at most 2·A·sin(π·f/fs). A 1 kHz sine
    // of peak 0.25 at 48 kHz gives about 0.0327, so a step well above this marks a click.
    return 2.0 * std::sin (3.14159265358979323846 * frequency / sampleRate) * peak;
}

// Settings whose stereo-or-mid channel has exactly the side channel's
// sections: side bands become stereo, mid bands go.
inline dsp::EqSettings sideAsMid (dsp::EqSettings s)
{
    // Mode 1 bands lose their gain, and every band ends in mode 0, so mode 0 and mode 2 bands keep
    // their gain as stereo bands; the pass filters are untouched. In the sideBands case the 300 Hz
    // +6 dB bell survives and the 2500 Hz -5 dB bell goes flat.
    auto move = [] (float& gain, int& mode)
    {
        if (mode == 1)
            gain = 0.0f;
        mode = 0;
    };
    move (s.lowShelfGain, s.lowShelfMode);
    for (int b = 0; b < 3; ++b)
        move (s.bellGain[b], s.bellMode[b]);
    move (s.highShelfGain, s.highShelfMode);
    return s;
}

// A named settings case; the name feeds the test trace.
struct ResponseCase
{
    const char* name;
    dsp::EqSettings settings;
};

// Lambdas without captures convert to this function pointer, so each case is a default EqSettings
// edited by one lambda.
inline dsp::EqSettings every (void (*edit) (dsp::EqSettings&))
{
    dsp::EqSettings s;
    edit (s);
    return s;
}

// Every band type, every pass slope for both pass filters, and the three
// channel modes.
inline std::vector<ResponseCase> responseCases()
{
    // The tests index this list (entry 0 is the all-bands case, entry 5 the side-band case), so
    // reordering changes what they test. The first four cases step both pass slopes through 0 to
    // 3.
    return {
        { "allBandsFirstOrderPasses", every ([] (dsp::EqSettings& s) {
              s.hpOn = true, s.hpFreq = 30.0f, s.hpSlope = 0;
              s.lowShelfGain = 6.0f, s.lowShelfFreq = 90.0f, s.lowShelfQ = 0.6f;
              s.bellGain[0] = 3.0f, s.bellFreq[0] = 250.0f, s.bellQ[0] = 0.7f;
              s.bellGain[1] = -6.0f, s.bellFreq[1] = 1200.0f, s.bellQ[1] = 2.0f;
              s.bellGain[2] = 9.0f, s.bellFreq[2] = 4000.0f, s.bellQ[2] = 4.0f;
              s.highShelfGain = -4.0f, s.highShelfFreq = 10000.0f, s.highShelfQ = 0.6f;
              s.lpOn = true, s.lpFreq = 18000.0f, s.lpSlope = 0;
          }) },
        { "slope12CutShelfLowBell", every ([] (dsp::EqSettings& s) {
              s.hpOn = true, s.hpFreq = 40.0f, s.hpSlope = 1;
              s.lowShelfGain = -8.0f, s.lowShelfFreq = 120.0f, s.lowShelfQ = 1.0f;
              s.bellGain[0] = 12.0f, s.bellFreq[0] = 60.0f, s.bellQ[0] = 0.5f;
              s.lpOn = true, s.lpFreq = 16000.0f, s.lpSlope = 1;
          }) },
        { "slope24BoostShelfNarrowCut", every ([] (dsp::EqSettings& s) {
              s.hpOn = true, s.hpFreq = 80.0f, s.hpSlope = 2;
              s.bellGain[2] = -12.0f, s.bellFreq[2] = 8000.0f, s.bellQ[2] = 8.0f;
              s.highShelfGain = 8.0f, s.highShelfFreq = 6000.0f, s.highShelfQ = 0.8f;
              s.lpOn = true, s.lpFreq = 12000.0f, s.lpSlope = 2;
          }) },
        { "slope48NearNyquist", every ([] (dsp::EqSettings& s) {
              s.hpOn = true, s.hpFreq = 25.0f, s.hpSlope = 3;
              s.bellGain[1] = 4.0f, s.bellFreq[1] = 15000.0f, s.bellQ[1] = 1.5f;
              s.lpOn = true, s.lpFreq = 19000.0f, s.lpSlope = 3;
          }) },
        { "midBands", every ([] (dsp::EqSettings& s) {
              s.lowShelfGain = 5.0f, s.lowShelfMode = 1;
              s.bellGain[0] = -3.0f, s.bellFreq[0] = 500.0f;
              s.highShelfGain = 3.0f, s.highShelfMode = 1;
              s.hpOn = true, s.hpFreq = 20.0f, s.hpSlope = 1;
          }) },
        { "sideBands", every ([] (dsp::EqSettings& s) {
              s.lowShelfGain = 2.0f;
              s.bellGain[0] = 6.0f, s.bellFreq[0] = 300.0f, s.bellMode[0] = 2;
              s.bellGain[1] = -5.0f, s.bellFreq[1] = 2500.0f, s.bellQ[1] = 3.0f, s.bellMode[1] = 1;
              s.highShelfGain = -6.0f, s.highShelfMode = 2;
              s.hpOn = true, s.hpFreq = 30.0f, s.hpSlope = 2;
          }) },
    };
}

} // namespace qh::test
