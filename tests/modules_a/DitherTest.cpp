#include "dsp/Dither.h"
#include "modules_a/ModuleHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <memory>
#include <cstdlib>
#include <cmath>

using namespace qh;
using qh::test::Stereo;

namespace
{

double scaleFor (int bits) { return bits == 1 ? 8388608.0 : 32768.0; }

Stereo quietMusic (int length, double sampleRate)
{
    Stereo s { test::sine (997.0, sampleRate, length, 0.01), test::sine (211.0, sampleRate, length, 0.02) };
    const auto n = test::whiteNoise (length, 0.001, 4);
    for (size_t i = 0; i < n.size(); ++i)
    {
        s.left[i] += n[i];
        s.right[i] -= n[i];
    }
    return s;
}

std::unique_ptr<dsp::Dither> makeDither (int bits, int shape, double sampleRate)
{
    auto d = std::make_unique<dsp::Dither>();
    d->settings.bits = bits;
    d->settings.shape = shape;
    d->prepare (sampleRate, 512);
    return d;
}

// Power of the added error (output - input) per band from 90 Hz up, relative
// to what a white error of power `whitePower` shaped by |ntf|^2 gives, dB.
// Welch averaging with a Hann window over both channels.
std::vector<double> errorSpectrumDeviationDb (const Stereo& in, const Stereo& out, double sampleRate, double whitePower,
                                              const std::function<double (double)>& ntfPower)
{
    const int order = 10, n = 1 << order;
    std::vector<double> window (n), power (n / 2 + 1, 0.0);
    double windowPower = 0.0;
    for (int i = 0; i < n; ++i)
    {
        window[static_cast<size_t> (i)] = 0.5 - 0.5 * std::cos (2.0 * 3.14159265358979323846 * i / n);
        windowPower += window[static_cast<size_t> (i)] * window[static_cast<size_t> (i)];
    }
    int segments = 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& x = ch == 0 ? in.left : in.right;
        const auto& y = ch == 0 ? out.left : out.right;
        for (size_t start = 0; start + n <= x.size(); start += n / 2, ++segments)
        {
            std::vector<float> e (n);
            for (int i = 0; i < n; ++i)
                e[static_cast<size_t> (i)] = static_cast<float> ((static_cast<double> (y[start + static_cast<size_t> (i)]) - x[start + static_cast<size_t> (i)]) * window[static_cast<size_t> (i)]);
            const auto db = test::fftMagnitudeDb (e, order);
            for (size_t k = 0; k < power.size(); ++k)
                power[k] += std::pow (10.0, db[k] / 10.0);
        }
    }
    // Octaves, but the lowest band spans two, so that every band holds
    // enough bins for a steady estimate.
    std::vector<double> edges { 90.0, 375.0 };
    while (edges.back() * 2.0 <= sampleRate / 2.0 + 1.0)
        edges.push_back (edges.back() * 2.0);
    std::vector<double> deviation;
    for (size_t band = 0; band + 1 < edges.size(); ++band)
    {
        double measured = 0.0, expected = 0.0;
        for (size_t k = 0; k < power.size(); ++k)
        {
            const double f = k * sampleRate / n;
            if (f >= edges[band] && f < edges[band + 1])
            {
                measured += power[k] / segments;
                expected += whitePower * windowPower * ntfPower (f);
            }
        }
        deviation.push_back (10.0 * std::log10 (measured / expected));
    }
    return deviation;
}

// Each band estimate spreads by about 0.1 dB (four seconds of stereo); a
// wrong tap or a missing shaping stage moves bands by whole decibels.
constexpr double bandTolerance = 0.5;

} // namespace

// Every output value is a whole number of steps of the word length, inside
// the word's range, for both word lengths, with and without shaping, also
// when the input goes beyond full scale. The meter shows the word length.
TEST (Dither, OutputLiesOnTheWordGrid)
{
    for (int bits : { 0, 1 })
    {
        for (int shape : { 0, 1 })
        {
            SCOPED_TRACE (testing::Message() << "bits " << bits << ", shape " << shape);
            auto d = makeDither (bits, shape, 44100.0);
            Stereo audio { test::whiteNoise (20000, 1.3, 1), test::sine (50.0, 44100.0, 20000, 0.999) };
            test::runBlocks (*d, audio);
            const double b = scaleFor (bits);
            for (const auto* channel : { &audio.left, &audio.right })
            {
                for (float y : *channel)
                {
                    const double steps = static_cast<double> (y) * b;
                    ASSERT_EQ (steps, std::floor (steps));
                    ASSERT_GE (steps, -b);
                    ASSERT_LE (steps, b - 1.0);
                }
            }
            EXPECT_EQ (d->meter.load(), bits == 1 ? 24.0f : 16.0f);
        }
    }
}

// Flat TPDF adds an error of 0.5 LSB RMS (1/12 from rounding plus 1/6 from
// the triangular noise), spread evenly over frequency.
TEST (Dither, FlatTpdfAddsHalfAnLsbOfWhiteNoise)
{
    struct Case
    {
        int bits;
        double expectedDbfs;
    };
    for (const auto& c : { Case { 0, -96.33 }, Case { 1, -144.49 } })
    {
        SCOPED_TRACE (testing::Message() << "bits " << c.bits);
        const auto in = quietMusic (192000, 48000.0);
        auto out = in;
        auto d = makeDither (c.bits, 0, 48000.0);
        test::runBlocks (*d, out);
        double sum = 0.0;
        for (size_t i = 0; i < in.left.size(); ++i)
        {
            const double el = static_cast<double> (out.left[i]) - in.left[i];
            const double er = static_cast<double> (out.right[i]) - in.right[i];
            sum += el * el + er * er;
        }
        const double rmsDb = 10.0 * std::log10 (sum / (2.0 * in.left.size()));
        EXPECT_NEAR (rmsDb, c.expectedDbfs, 0.05);

        const double b = scaleFor (c.bits);
        const auto deviation = errorSpectrumDeviationDb (in, out, 48000.0, 0.25 / (b * b), [] (double) { return 1.0; });
        for (double dev : deviation)
            EXPECT_NEAR (dev, 0.0, bandTolerance);
    }
}

// Shaped dither: the added error follows |1 - h1 z^-1 - h2 z^-2 - h3 z^-3|^2
// times the flat TPDF power, octave by octave: about 12 dB down at low
// frequencies, up at the top.
TEST (Dither, ShapedNoiseFollowsItsTransferCurve)
{
    const double fs = 48000.0;
    const auto in = quietMusic (192000, fs);
    auto out = in;
    auto d = makeDither (0, 1, fs);
    test::runBlocks (*d, out);
    // The curve as designed, written out here rather than read from the module.
    const double h[3] { 1.623, -0.982, 0.109 };
    auto ntfPower = [&] (double f) {
        const std::complex<double> z = std::polar (1.0, -2.0 * 3.14159265358979323846 * f / fs);
        return std::norm (1.0 - h[0] * z - h[1] * z * z - h[2] * z * z * z);
    };
    const auto deviation = errorSpectrumDeviationDb (in, out, fs, 0.25 / (32768.0 * 32768.0), ntfPower);
    ASSERT_EQ (deviation.size(), 7u);
    for (double dev : deviation)
        EXPECT_NEAR (dev, 0.0, bandTolerance);
    EXPECT_LT (ntfPower (100.0), 0.1);   // the curve really is shaped: -12 dB low
    EXPECT_GT (ntfPower (20000.0), 10.0); // and +11 dB near the top
}

// Shaping is only for 44.1 and 48 kHz: at 96 kHz Shaped gives exactly Flat.
TEST (Dither, ShapingIsOffAtHighRates)
{
    const auto in = quietMusic (9600, 96000.0);
    auto flat = in, shaped = in;
    auto a = makeDither (0, 0, 96000.0);
    auto b = makeDither (0, 1, 96000.0);
    test::runBlocks (*a, flat);
    test::runBlocks (*b, shaped);
    EXPECT_EQ (flat.left, shaped.left);
    EXPECT_EQ (flat.right, shaped.right);
}

// The noise comes from the drand48 generator seeded with 24301, left then
// right, two draws per sample: checked against the C library's own jrand48.
// Fresh instances agree, and the sequence runs on across a new preparation.
TEST (Dither, NoiseSequenceIsDrand48FromAFixedSeed)
{
    const auto in = quietMusic (4000, 48000.0);
    unsigned short state[3] { 24301 & 0xffff, 0, 0 };
    auto draw = [&] { return static_cast<double> (static_cast<uint32_t> (jrand48 (state))) / 4294967296.0; };
    auto expected = in;
    for (size_t i = 0; i < in.left.size(); ++i)
    {
        for (auto* channel : { &expected.left, &expected.right })
        {
            const double u1 = draw();
            const double u2 = draw();
            const double q = std::floor ((*channel)[i] * 32768.0 + u1 - u2 + 0.5);
            (*channel)[i] = static_cast<float> (q / 32768.0);
        }
    }

    auto first = in, second = in, reprepared = in;
    auto a = makeDither (0, 0, 48000.0);
    auto b = makeDither (0, 0, 48000.0);
    auto c = makeDither (0, 0, 48000.0);
    test::runBlocks (*a, first);
    test::runBlocks (*b, second);
    c->process (reprepared.left.data(), reprepared.right.data(), 2000);
    c->prepare (44100.0, 512);
    c->prepare (48000.0, 512);
    c->process (reprepared.left.data() + 2000, reprepared.right.data() + 2000, 2000);
    EXPECT_EQ (first.left, expected.left);
    EXPECT_EQ (first.right, expected.right);
    EXPECT_EQ (second.left, first.left);
    EXPECT_EQ (reprepared.left, first.left);
    EXPECT_EQ (reprepared.right, first.right);

    // Shaped output is just as repeatable.
    auto s1 = in, s2 = in;
    auto d1 = makeDither (1, 1, 48000.0);
    auto d2 = makeDither (1, 1, 48000.0);
    test::runBlocks (*d1, s1, 512);
    test::runBlocks (*d2, s2, 100);
    EXPECT_EQ (s1.left, s2.left);
    EXPECT_EQ (s1.right, s2.right);
}

// Digital silence on both channels is dithered for N - 1 samples and exact 0
// from the N-th on (N = 50 ms); one sound sample restarts the count; values
// below 1e-9 count as silence.
TEST (Dither, SilenceGateAfterFiftyMilliseconds)
{
    for (double fs : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (fs);
        const int limit = static_cast<int> (0.05 * fs);
        auto d = makeDither (0, 1, fs);
        const int length = 4 * limit;
        auto audio = test::silence (length);
        for (int i = 0; i < length; ++i)
            audio.right[static_cast<size_t> (i)] = (i % 2 == 0 ? 5e-10f : -5e-10f);
        const int sound = 2 * limit;
        audio.left[static_cast<size_t> (sound)] = 0.01f;
        test::runBlocks (*d, audio, 300);

        auto countNonZero = [&] (int from, int to) {
            int count = 0;
            for (int i = from; i < to; ++i)
                count += (audio.left[static_cast<size_t> (i)] != 0.0f) + (audio.right[static_cast<size_t> (i)] != 0.0f);
            return count;
        };
        EXPECT_GT (countNonZero (0, limit - 1), limit / 4);
        EXPECT_EQ (countNonZero (limit - 1, sound), 0);
        EXPECT_NEAR (audio.left[static_cast<size_t> (sound)], 0.01f, 2e-4f);
        EXPECT_GT (countNonZero (sound + 1, sound + limit), limit / 4);
        EXPECT_EQ (countNonZero (sound + limit, length), 0);
        for (float y : audio.left)
            ASSERT_FALSE (std::signbit (y) && y == 0.0f);
    }
}

// At the rails: +1.0 always gives the top code; -1.0 gives the bottom code or
// the one above it, depending on the draw.
TEST (Dither, FullScaleQuantisesToTheRails)
{
    auto d = makeDither (0, 0, 48000.0);
    Stereo audio { std::vector<float> (4000, 1.0f), std::vector<float> (4000, -1.0f) };
    test::runBlocks (*d, audio);
    int bottom = 0, aboveBottom = 0;
    for (size_t i = 0; i < 4000; ++i)
    {
        ASSERT_EQ (audio.left[i], 32767.0f / 32768.0f);
        bottom += audio.right[i] == -1.0f;
        aboveBottom += audio.right[i] == -32767.0f / 32768.0f;
    }
    EXPECT_EQ (bottom + aboveBottom, 4000);
    EXPECT_GT (bottom, 1000);
    EXPECT_GT (aboveBottom, 250); // a draw difference of 0.5 or more: 1 in 8
}

// While shaping, a stretch of hard clipping feeds back at most 4 LSB per tap,
// so the error stays bounded at every in-range sample and the loop recovers
// at once instead of winding up.
TEST (Dither, ClippedStretchCannotWindUpTheFeedback)
{
    auto d = makeDither (0, 1, 48000.0);
    auto audio = quietMusic (12000, 48000.0);
    for (size_t i = 3000; i < 6000; ++i)
    {
        audio.left[i] = (i / 40) % 2 ? 1.6f : -1.6f;
        audio.right[i] = 1.2f;
    }
    const auto in = audio;
    test::runBlocks (*d, audio);
    const double* h = dsp::Dither::shapingCoefficients;
    const double bound = 1.5 + 4.0 * (std::abs (h[0]) + std::abs (h[1]) + std::abs (h[2]));
    for (size_t i = 0; i < in.left.size(); ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const double x = (ch == 0 ? in.left[i] : in.right[i]) * 32768.0;
            const double y = (ch == 0 ? audio.left[i] : audio.right[i]) * 32768.0;
            if (std::abs (x) < 32000.0)
            {
                ASSERT_LE (std::abs (y - x), bound) << "sample " << i;
            }
        }
    }
    // Well after the clipping the error is back to the ordinary shaped size.
    double worst = 0.0;
    for (size_t i = 6100; i < in.left.size(); ++i)
        worst = std::max (worst, std::abs (static_cast<double> (audio.left[i]) - in.left[i]) * 32768.0);
    EXPECT_LT (worst, 1.5 * (1.0 + std::abs (h[0]) + std::abs (h[1]) + std::abs (h[2])));
}
