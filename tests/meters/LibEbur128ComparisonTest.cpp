/*
 * Compares the loudness and true-peak meters with libebur128 on 150 s of seeded synthetic
 * programme at three sample rates. The generator joins random segments and then band-limits them.
 * The test feeds the same 100 ms blocks to both sides, interleaved for the library. Momentary and
 * short-term readings are compared once the 3 s window is full. Integrated loudness, loudness
 * range and true peak are compared at the end, and the true peak is also checked against a 16x
 * reference around the loudest block.
 */
#include "dsp/FilterDesign.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/TruePeakMeter.h"
#include "meters/MeterSignals.h"
#include "support/TruePeakReference.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

// Our meters against libebur128, an independent implementation, on two and
// a half minutes of varied synthetic programme.
namespace
{
constexpr double pi = 3.14159265358979323846;

// Noise bursts with random colour, tones, tone and noise mixtures, level
// steps and gaps of silence, each segment 1-8 s, from a fixed seed.
qh::test::Stereo programme (double rate, double seconds, uint32_t seed)
{
    std::mt19937 engine (seed);
    std::uniform_real_distribution<double> uniform (0.0, 1.0);
    // Draws uniformly from [a, b) with the seeded engine, so each seed always gives the same
    // programme.
    auto between = [&] (double a, double b) { return a + (b - a) * uniform (engine); };
    uint32_t noiseState = seed * 2654435761u + 1u;
    // A separate 32-bit xorshift source for the noise. Dividing its state by 2^31 and subtracting
    // 1 maps it onto [-1, 1).
    auto noise = [&noiseState] {
        noiseState ^= noiseState << 13;
        noiseState ^= noiseState >> 17;
        noiseState ^= noiseState << 5;
        return static_cast<double> (noiseState) / 2147483648.0 - 1.0;
    };

    qh::test::Stereo out;
    const auto total = static_cast<size_t> (seconds * rate);
    out.left.reserve (total);
    out.right.reserve (total);
    while (out.left.size() < total)
    {
        // Kinds run from 0 to 3, and 3 falls to the default branch, which gives silence.
        const int kind = static_cast<int> (between (0.0, 4.0));
        // Each segment lasts 1 to 8 s, cut short at the end so the total is reached exactly.
        const auto length = std::min (total - out.left.size(), static_cast<size_t> (between (1.0, 8.0) * rate));
        // A level from -45 to -8 dBFS, converted to linear amplitude.
        const double level = std::pow (10.0, between (-45.0, -8.0) / 20.0);
        const double balance = between (0.5, 1.0);
        // Log-uniform between 40 Hz and 15 kHz, so every octave is equally likely.
        const double frequency = std::exp (between (std::log (40.0), std::log (15000.0)));
        // The one-pole noise smoothing: 1 passes the noise unchanged, while 0.05 gives a much
        // darker colour.
        const double smoothing = between (0.05, 1.0);
        const double rotation = 2.0 * pi * frequency / rate;
        double lpL = 0.0, lpR = 0.0;
        for (size_t i = 0; i < length; ++i)
        {
            lpL += (noise() - lpL) * smoothing;
            lpR += (noise() - lpR) * smoothing;
            const double tone = std::sin (rotation * static_cast<double> (i));
            double l = 0.0, r = 0.0;
            switch (kind)
            {
                case 0: l = lpL, r = lpR; break;                                    // noise burst
                case 1: l = tone, r = balance * tone; break;                        // tone
                case 2: l = 0.5 * (tone + lpL), r = 0.5 * (balance * tone + lpR); break; // mixture
                default: break;                                                     // silence
            }
            // 5 ms fades: steps in level, not clicks.
            const double edge = std::min (1.0, std::min (static_cast<double> (i), static_cast<double> (length - 1 - i)) / (0.005 * rate));
            out.left.push_back (static_cast<float> (level * edge * l));
            // The right channel is scaled by balance again here, so for a tone it carries balance²
            // of the left.
            out.right.push_back (static_cast<float> (level * edge * balance * r));
        }
    }

    // Band-limit to 0.4 of the rate, as programme is: Tech 3341's true-peak
    // tolerance holds for band-limited signals.
    qh::dsp::Biquad sections[qh::dsp::maxPassSections];
    const int n = qh::dsp::designLowPassCascade (sections, 3, 0.4 * rate, rate);
    for (auto* channel : { &out.left, &out.right })
    {
        // Each channel gets a fresh filter state, so the left channel's history doesn't carry into
        // the right.
        qh::dsp::BiquadState state[qh::dsp::maxPassSections];
        for (auto& v : *channel)
        {
            double y = v;
            for (int k = 0; k < n; ++k)
                y = state[k].tick (sections[k], y);
            v = static_cast<float> (y);
        }
    }
    return out;
}

struct Ebur128Deleter
{
    // ebur128_destroy takes the address of the pointer, so the deleter passes the address of its
    // local copy.
    void operator() (ebur128_state* s) const { ebur128_destroy (&s); }
};

class MetersAgainstLibebur128 : public testing::TestWithParam<double>
{
};
} // namespace

TEST_P (MetersAgainstLibebur128, ReadingsIntegratedRangeAndTruePeakAgree)
{
    const double rate = GetParam();
    // The rate doubles as the seed, so each rate meters a different programme.
    const auto signal = programme (rate, 150.0, static_cast<uint32_t> (rate));
    std::unique_ptr<ebur128_state, Ebur128Deleter> reference (
        ebur128_init (2, static_cast<unsigned long> (rate), EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK));
    ASSERT_NE (reference, nullptr);
    qh::dsp::LoudnessMeter meter;
    meter.prepare (rate);
    qh::dsp::TruePeakMeter truePeak;

    // Blocks of 100 ms, for example 4410 frames at 44.1 kHz. A partial block at the end is never
    // fed.
    const int block = static_cast<int> (std::lround (0.1 * rate));
    std::vector<float> interleaved (2 * static_cast<size_t> (block));
    int compared = 0, peakBlock = 0;
    float peakSoFar = 0.0f;
    std::vector<double> shortTermReadings;
    double worstMomentary = 0.0, worstShortTerm = 0.0;
    for (int start = 0, b = 0; start + block <= signal.size(); start += block, ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            interleaved[2 * static_cast<size_t> (i)] = signal.left[static_cast<size_t> (start + i)];
            interleaved[2 * static_cast<size_t> (i) + 1] = signal.right[static_cast<size_t> (start + i)];
        }
        ebur128_add_frames_float (reference.get(), interleaved.data(), static_cast<size_t> (block));
        meter.process (signal.left.data() + start, signal.right.data() + start, block);
        truePeak.process (signal.left.data() + start, signal.right.data() + start, block);
        // Remembers the block where the running true peak last rose, to place the reference window
        // later.
        if (truePeak.peak.load() > peakSoFar)
            peakSoFar = truePeak.peak.load(), peakBlock = b;
        // Blocks 0..28 only feed data. From block 29 on, 30 blocks (3 s) have been fed, which
        // fills the short-term window.
        if (b < 29)
            continue;

        double m = 0.0, s = 0.0;
        ebur128_loudness_momentary (reference.get(), &m);
        ebur128_loudness_shortterm (reference.get(), &s);
        // Where both read something above the absolute gate.
        if (m > -70.0 && meter.momentary.load() > -70.0f)
        {
            worstMomentary = std::max (worstMomentary, std::abs (meter.momentary.load() - m));
            ++compared;
        }
        else
            ASSERT_FALSE (m > -69.9 || meter.momentary.load() > -69.9f) << "block " << b << ": " << meter.momentary.load() << " against " << m;
        // Every short-term reading from block 29 on is kept, gated ones included, for the range
        // computed below.
        shortTermReadings.push_back (s);
        if (s > -70.0 && meter.shortTerm.load() > -70.0f)
            worstShortTerm = std::max (worstShortTerm, std::abs (meter.shortTerm.load() - s));
    }
    // With 1500 blocks, at most 1471 momentary readings can be compared.
    EXPECT_GT (compared, 750); // most of the programme is not silence
    EXPECT_LE (worstMomentary, 0.1);
    EXPECT_LE (worstShortTerm, 0.1);

    double integrated = 0.0, range = 0.0;
    ebur128_loudness_global (reference.get(), &integrated);
    ebur128_loudness_range (reference.get(), &range);
    EXPECT_NEAR (meter.integratedLoudness(), integrated, 0.1);
    // libebur128 takes its own range from one short-term reading a second
    // (printed below for information); ours counts one every 100 ms, as were
    // libebur128's readings taken above. On those the histogram's 0.1 LU bins
    // are the only difference.
    const double ourRange = qh::test::loudnessRangeOf (meter);
    EXPECT_NEAR (ourRange, qh::test::loudnessRangeOf (shortTermReadings), 0.1);

    double peakL = 0.0, peakR = 0.0;
    ebur128_true_peak (reference.get(), 0, &peakL);
    ebur128_true_peak (reference.get(), 1, &peakR);
    // Converts linear peaks to dB. libebur128 reports each channel separately, so the louder one
    // is taken.
    const double ours = 20.0 * std::log10 (truePeak.peak.load()), theirs = 20.0 * std::log10 (std::max (peakL, peakR));

    // The 16x reference around the loudest block.
    const int from = std::max (0, (peakBlock - 2) * block), to = std::min (signal.size(), (peakBlock + 2) * block);
    const double truth = 20.0 * std::log10 (std::max (qh::test::truePeakReference (signal.left.data(), signal.size(), from, to),
                                                      qh::test::truePeakReference (signal.right.data(), signal.size(), from, to)));
    // Our reading may exceed the reference by up to 0.2 dB but fall short of it by up to 0.4 dB.
    EXPECT_LE (ours, truth + 0.2);
    EXPECT_GE (ours, truth - 0.4);
    EXPECT_LE (ours, theirs + 0.2);
    EXPECT_GE (ours, theirs - 0.4);
    std::printf ("%.0f Hz: momentary within %.1e LU, short-term %.1e LU; integrated %.2f / %.2f; range %.2f / %.2f / %.2f; true peak %.2f / %.2f / %.2f dB\n",
                 rate, worstMomentary, worstShortTerm, meter.integratedLoudness(), integrated, ourRange, qh::test::loudnessRangeOf (shortTermReadings), range, ours, theirs, truth);
}

INSTANTIATE_TEST_SUITE_P (Rates, MetersAgainstLibebur128, testing::Values (44100.0, 48000.0, 96000.0));
