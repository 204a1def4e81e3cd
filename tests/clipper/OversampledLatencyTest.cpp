// The saturation and the clipper share one oversampler design; their latency
// is whatever JUCE reports for it at the prepared rate.
#include "dsp/Clipper.h"
#include "dsp/Saturation.h"
#include "support/ModuleHarness.h"
#include "support/Signals.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace t = qh::test;

namespace
{
// Returns the position of the sample with the largest absolute value; std::max_element returns the
// first of equal maxima, so ties go to the earliest sample.
long indexOfPeak (const std::vector<float>& x)
{
    return std::distance (x.begin(), std::max_element (x.begin(), x.end(), [] (float a, float b) {
                              return std::abs (a) < std::abs (b);
                          }));
}
} // namespace

TEST (OversampledLatency, IsJuceOversamplerLatencyRoundedAndTheSameForBothModules)
{
    int at48 = 0, at96 = 0;
    for (double fs : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (fs);
        // JUCE's own oversampler as the reference: two channels, two 2x stages at 50 kHz and below
        // (44.1 and 48 kHz) and one stage above, maximum quality and integer latency.
        juce::dsp::Oversampling<float> reference (2, fs <= 50000.0 ? 2 : 1,
                                                  juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        reference.initProcessing (512);
        // The reference reports its latency as a float, rounded here to the nearest whole sample
        // for comparison with the modules' integer latency.
        const int expected = static_cast<int> (std::lround (reference.getLatencyInSamples()));

        qh::dsp::Saturation saturation;
        qh::dsp::Clipper clipper;
        saturation.prepare (fs, 512);
        clipper.prepare (fs, 512);
        EXPECT_EQ (saturation.getLatencySamples(), expected);
        EXPECT_EQ (clipper.getLatencySamples(), expected);

        // The audio really arrives that late: an impulse below the clipper's
        // knee, and through the dry mix of the saturation.
        const auto ir = t::impulse (4096, 100, 0.25f);
        // An impulse at sample 100 must peak at 100 plus the latency, so the reported figure is
        // the real delay.
        EXPECT_EQ (indexOfPeak (t::processMono (clipper, ir)), 100 + expected);
        // With the mix at zero only the dry path is heard, and it must be delayed by the same
        // latency.
        saturation.settings.mixPercent = 0.0f;
        saturation.reset();
        EXPECT_EQ (indexOfPeak (t::processMono (saturation, ir)), 100 + expected);

        // Keep the latencies at 48 and 96 kHz for the comparison after the loop.
        if (fs == 48000.0)
            at48 = expected;
        if (fs == 96000.0)
            at96 = expected;
    }
    EXPECT_GT (at48, 0);
    EXPECT_LT (at96, at48); // one 2x stage at 96 kHz, two at 48 kHz
}

// Preparing again at a new rate and block size, after audio has run, must leave nothing behind:
// latency and output must equal those of a once-prepared module, bit for bit, since the vectors
// are compared with EXPECT_EQ.
TEST (OversampledLatency, PreparingTwiceMatchesPreparingOnce)
{
    const auto x = t::whiteNoise (6000, 0.9, 21);
    qh::dsp::Saturation satOnce, satTwice;
    qh::dsp::Clipper clipOnce, clipTwice;
    for (auto* sat : { &satOnce, &satTwice })
        sat->settings.driveDb = 12.0f;
    for (auto* clip : { &clipOnce, &clipTwice })
        clip->settings.ceilingDb = -6.0f;
    satOnce.prepare (48000.0, 512);
    clipOnce.prepare (48000.0, 512);
    satTwice.prepare (96000.0, 256);
    clipTwice.prepare (96000.0, 256);
    t::processMono (satTwice, x);
    t::processMono (clipTwice, x);
    satTwice.prepare (48000.0, 512);
    clipTwice.prepare (48000.0, 512);
    EXPECT_EQ (satTwice.getLatencySamples(), satOnce.getLatencySamples());
    // Both instances get the same input vector x, so any sample that differs comes from state left
    // over from the first preparation.
    EXPECT_EQ (t::processMono (satTwice, x), t::processMono (satOnce, x));
    EXPECT_EQ (t::processMono (clipTwice, x), t::processMono (clipOnce, x));
}
