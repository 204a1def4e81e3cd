#include "dsp/Saturation.h"
#include "support/AllocationCounter.h"
#include "support/Aliasing.h"
#include "support/ModuleHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

using qh::dsp::Saturation;
namespace t = qh::test;

namespace
{
constexpr double pi = 3.14159265358979323846;

std::unique_ptr<Saturation> makeSaturation (double fs, qh::dsp::SaturationSettings s)
{
    auto sat = std::make_unique<Saturation>();
    sat->settings = s;
    sat->prepare (fs, 512);
    return sat;
}

qh::dsp::SaturationSettings with (int type, float driveDb, float mixPercent = 100.0f)
{
    qh::dsp::SaturationSettings s;
    s.type = type;
    s.driveDb = driveDb;
    s.mixPercent = mixPercent;
    return s;
}

// Level of a steady sine at frequency f, from the DFT over [start, end).
double toneLevelDb (const std::vector<float>& x, double f, double fs, int start, int end)
{
    std::complex<double> sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += static_cast<double> (x[static_cast<size_t> (i)]) * std::polar (1.0, -2.0 * pi * f * i / fs);
    return t::toDb (2.0 * std::abs (sum) / (end - start));
}

// Transfer function of an impulse response at f, relative to a pure delay.
std::complex<double> responseAt (const std::vector<float>& ir, double f, double fs, int delay)
{
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < ir.size(); ++i)
        sum += static_cast<double> (ir[i]) * std::polar (1.0, -2.0 * pi * f * (static_cast<double> (i) - delay) / fs);
    return sum;
}

// Second-order all-pass by the bilinear transform (the sum of the two
// fourth-order Linkwitz-Riley halves of a split), run in direct form.
std::vector<float> allPass (const std::vector<float>& x, double f0, double fs)
{
    const double w0 = 2.0 * pi * f0 / fs, alpha = std::sin (w0) / (2.0 * 0.7071067811865476);
    const double a0 = 1.0 + alpha, b0 = (1.0 - alpha) / a0, b1 = -2.0 * std::cos (w0) / a0, b2 = 1.0;
    const double a1 = b1, a2 = b0;
    std::vector<float> y (x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double v = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x[i]; y2 = y1; y1 = v;
        y[i] = static_cast<float> (v);
    }
    return y;
}
} // namespace

TEST (Saturation, SmallSignalsPassAtUnityGainAndDriveZeroFeedsHalfTheSignal)
{
    const double fs = 48000.0;
    const int n = 24000;
    const auto x = t::sine (1000.0, fs, n, 1e-3);
    for (int type = 0; type < 3; ++type)
        for (float drive : { 0.0f, 12.0f })
        {
            SCOPED_TRACE (testing::Message() << "type " << type << " drive " << drive);
            auto sat = makeSaturation (fs, with (type, drive));
            const auto y = t::processMono (*sat, x);
            EXPECT_NEAR (toneLevelDb (y, 1000.0, fs, 4000, n), toneLevelDb (x, 1000.0, fs, 4000, n), 0.02);
            if (type == 1) // no emphasis: the curve sees the sine x 10^(drive/20) / 2
            {
                EXPECT_NEAR (sat->curvePeakDb.load(), t::toDb (1e-3) - 6.0206 + drive, 0.05);
            }
            EXPECT_FLOAT_EQ (sat->meter.load(), drive);
        }
}

TEST (Saturation, MixZeroIsTheInputDelayedBehindTheSplitAllPass)
{
    for (double fs : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        // Transformer: no DC blocker; its emphasis and the tilt cancel with
        // their inverses. Heavy drive must not leak into a dry mix.
        auto s = with (2, 24.0f, 0.0f);
        s.tonePercent = 60.0f;
        auto sat = makeSaturation (fs, s);
        const int latency = sat->getLatencySamples();

        const auto ir = t::processMono (*sat, t::impulse (1 << 15, 0));
        EXPECT_EQ (std::distance (ir.begin(), std::max_element (ir.begin(), ir.end(), [] (float a, float b) {
                                      return std::abs (a) < std::abs (b);
                                  })),
                   latency);
        for (double f : { 20.0, 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 20000.0 })
            EXPECT_NEAR (t::toDb (std::abs (responseAt (ir, f, fs, latency))), 0.0, 0.01) << f << " Hz";

        // Against an independent model: the input delayed by the latency
        // through the all-pass that the two split halves sum to.
        std::vector<float> tones (static_cast<size_t> (fs / 2), 0.0f);
        const double top = fs > 50000.0 ? 20000.0 : 2000.0;
        for (double f = 50.0; f <= top; f *= 1.37)
        {
            const auto partial = t::sine (f, fs, static_cast<int> (tones.size()), 0.03, f);
            for (size_t i = 0; i < tones.size(); ++i)
                tones[i] += partial[i];
        }
        auto dry = with (2, 0.0f, 0.0f);
        dry.tonePercent = 60.0f;
        auto driven = makeSaturation (fs, s), clean = makeSaturation (fs, dry);
        const auto y = t::processMono (*driven, tones);
        EXPECT_EQ (y, t::processMono (*clean, tones)); // bit for bit

        std::vector<float> delayed (tones.size(), 0.0f);
        std::copy (tones.begin(), tones.end() - latency, delayed.begin() + latency);
        const auto model = allPass (delayed, 20.0, fs);
        std::vector<float> error (y.size());
        for (size_t i = 0; i < y.size(); ++i)
            error[i] = y[i] - model[i];
        const int from = static_cast<int> (fs / 8);
        // At 4x JUCE completes its 59.5-sample latency with a 1.5-sample
        // Thiran all-pass, whose phase bends in the top octaves; at 2x the
        // latency is whole and the match holds to 20 kHz.
        const double bound = fs > 50000.0 ? -65.0 : -55.0;
        EXPECT_LT (t::toDb (t::rms (error, from) / t::rms (model, from)), bound);
    }
}

TEST (Saturation, TubeAtMixZeroIsFlatAboveTheDcBlocker)
{
    auto sat = makeSaturation (48000.0, with (1, 24.0f, 0.0f));
    const auto ir = t::processMono (*sat, t::impulse (1 << 15, 0));
    for (double f : { 300.0, 1000.0, 5000.0, 12000.0, 20000.0 })
        EXPECT_NEAR (t::toDb (std::abs (responseAt (ir, f, 48000.0, sat->getLatencySamples()))), 0.0, 0.01) << f;
}

TEST (Saturation, CleanLowsBypassTheCurveAndTrimScalesOnlyTheHighs)
{
    const double fs = 48000.0;
    const int n = 1 << 15;
    const double low = 14.0 * fs / 16384.0; // 41 Hz, on an FFT bin
    auto s = with (1, 24.0f);
    s.cleanBelowHz = 400.0f;
    {
        auto sat = makeSaturation (fs, s);
        const auto y = t::processMono (*sat, t::sine (low, fs, n, 1.0));
        const std::vector<float> tail (y.end() - 16384, y.end());
        const auto spectrum = t::fftMagnitudeDb (tail, 14);
        EXPECT_LT (std::max (spectrum[28], spectrum[42]) - spectrum[14], -60.0) << "a low sine stays clean";
    }
    {
        auto sat = makeSaturation (fs, s);
        const double high = 1400.0 * fs / 16384.0; // 4.1 kHz
        const auto y = t::processMono (*sat, t::sine (high, fs, n, 1.0));
        const std::vector<float> tail (y.end() - 16384, y.end());
        const auto spectrum = t::fftMagnitudeDb (tail, 14);
        EXPECT_GT (spectrum[4200] - spectrum[1400], -30.0) << "a high sine distorts";
    }

    s = with (1, 0.0f);
    s.cleanBelowHz = 400.0f;
    s.trimDb = -12.0f;
    auto sat = makeSaturation (fs, s);
    const auto x = t::sine (40.0, fs, n, 0.01);
    const auto y = t::processMono (*sat, x);
    EXPECT_NEAR (toneLevelDb (y, 40.0, fs, 8400, 8400 + 19200), toneLevelDb (x, 40.0, fs, 8400, 8400 + 19200), 0.1);
    const auto xh = t::sine (6000.0, fs, n, 0.01);
    const auto yh = t::processMono (*sat, xh);
    EXPECT_NEAR (toneLevelDb (yh, 6000.0, fs, 8000, n) - toneLevelDb (xh, 6000.0, fs, 8000, n), -12.0, 0.05);
}

TEST (Saturation, CleanBelowUnderTwentyHertzIsTwentyHertz)
{
    auto at5 = with (0, 9.0f), at20 = with (0, 9.0f);
    at5.cleanBelowHz = 5.0f;
    at20.cleanBelowHz = 20.0f;
    const auto x = t::whiteNoise (20000, 0.7, 11);
    auto a = makeSaturation (48000.0, at5), b = makeSaturation (48000.0, at20);
    EXPECT_EQ (t::processMono (*a, x), t::processMono (*b, x));
}

TEST (Saturation, ToneTiltsWhatTheCurveSeesAndIsUndoneAfterIt)
{
    // Tube has no emphasis, so the published curve level shows the tilt alone.
    const double fs = 48000.0;
    struct Case
    {
        float tone;
        double highShiftDb, lowShiftDb;
    };
    for (const auto& c : { Case { 100.0f, 3.0, -3.0 }, Case { -100.0f, -3.0, 3.0 } })
    {
        SCOPED_TRACE (c.tone);
        for (double f : { 12000.0, 60.0 })
        {
            const auto x = t::sine (f, fs, 24000, 1e-3);
            auto flat = makeSaturation (fs, with (1, 0.0f));
            auto s = with (1, 0.0f);
            s.tonePercent = c.tone;
            auto tilted = makeSaturation (fs, s);
            const auto yFlat = t::processMono (*flat, x);
            const auto yTilted = t::processMono (*tilted, x);
            const double expected = f > 1000.0 ? c.highShiftDb : c.lowShiftDb;
            EXPECT_NEAR (tilted->curvePeakDb.load() - flat->curvePeakDb.load(), expected, 0.3) << f;
            EXPECT_NEAR (toneLevelDb (yTilted, f, fs, 8000, 24000), toneLevelDb (yFlat, f, fs, 8000, 24000), 0.02) << f;
        }
    }
}

TEST (Saturation, ChangingTypeSwapsTheBumpAtTheNextBlock)
{
    const double fs = 48000.0;
    const int n = 48000;
    const auto x = t::sine (55.0, fs, 2 * n, 0.1);
    const std::vector<float> first (x.begin(), x.begin() + n), second (x.begin() + n, x.end());

    // The Tape bump (+0.8 dB at 55 Hz) shows at mix 0 and goes with Tube.
    auto sat = makeSaturation (fs, with (0, 3.0f, 0.0f));
    const auto tape = t::processMono (*sat, first);
    EXPECT_NEAR (toneLevelDb (tape, 55.0, fs, n / 2, n) - toneLevelDb (first, 55.0, fs, n / 2, n), 0.8, 0.15);

    sat->settings.type = 1;
    const auto tube = t::processMono (*sat, second);
    EXPECT_NEAR (toneLevelDb (tube, 55.0, fs, n / 2, n) - toneLevelDb (second, 55.0, fs, n / 2, n), 0.0, 0.1);
}

TEST (Saturation, HardDrivenHighSineKeepsItsAliasesDown)
{
    // A full-scale 15 kHz sine (on an FFT bin at both rates); aliases are every
    // line from 20 Hz to 20 kHz that is not a harmonic, relative to the
    // fundamental. At 12 dB drive the curves are deep in saturation and the
    // 4x (2x at 96 kHz, the same 192 kHz inside) oversampling keeps aliases
    // 45 dB down, where the plain curve at the base rate leaves them near
    // -15 dB. At the full 24 dB the output is nearly square: its 13th
    // harmonic (195 kHz) folds to 3 kHz inside the oversampler at 1/13 of the
    // fundamental, -22 dB, which no filtering after the curve can remove; the
    // bound there is -20 dB.
    const double f = 15000.0;
    for (double fs : { 48000.0, 96000.0 })
    {
        const int order = fs > 50000.0 ? 15 : 14;
        const int settle = static_cast<int> (fs / 4);
        const auto x = t::sine (f, fs, (1 << order) + settle, 1.0);
        for (int type = 0; type < 3; ++type)
            for (const auto& [drive, bound] : { std::pair { 12.0f, -45.0 }, std::pair { 24.0f, -20.0 } })
            {
                SCOPED_TRACE (testing::Message() << fs << " Hz, type " << type << ", drive " << drive);
                auto sat = makeSaturation (fs, with (type, drive));
                const auto y = t::processMono (*sat, x);
                const std::vector<float> steady (y.begin() + settle, y.end());
                const double aliases = t::worstAliasDb (steady, f, fs, order, 20.0, 20000.0);
                EXPECT_LT (aliases, bound);

                if (fs < 50000.0 && drive < 20.0f)
                {
                    std::vector<float> plain (steady.size());
                    const double h = std::pow (10.0, drive / 20.0) * 0.5;
                    for (size_t i = 0; i < plain.size(); ++i)
                        plain[i] = static_cast<float> (qh::dsp::saturationCurve (type, x[i + static_cast<size_t> (settle)] * h) / h);
                    EXPECT_LT (aliases, t::worstAliasDb (plain, f, fs, order, 20.0, 20000.0) - 25.0);
                }
            }
    }
}

TEST (Saturation, ProcessNeitherAllocatesNorChangesLatencyWhateverTheSettings)
{
    auto sat = makeSaturation (48000.0, with (0, 3.0f));
    const int latency = sat->getLatencySamples();
    auto left = t::whiteNoise (700, 0.9, 3), right = t::whiteNoise (700, 0.9, 4);
    int64_t allocations = 0;
    bool finite = true;
    for (int round = 0; round < 24; ++round)
    {
        sat->settings.type = round % 3;
        sat->settings.driveDb = static_cast<float> ((round * 7) % 25);
        sat->settings.tonePercent = round % 2 == 0 ? -100.0f : 100.0f;
        sat->settings.cleanBelowHz = round % 4 < 2 ? 20.0f : 400.0f;
        sat->settings.mixPercent = static_cast<float> ((round * 37) % 101);
        sat->settings.trimDb = round % 2 == 0 ? -12.0f : 12.0f;
        {
            t::AllocationScope scope;
            sat->process (left.data(), right.data(), round % 5 == 0 ? 700 : 512 - round);
            allocations += scope.allocations();
        }
        for (size_t i = 0; i < left.size(); ++i)
            finite = finite && std::isfinite (left[i]) && std::isfinite (right[i]);
        EXPECT_EQ (sat->getLatencySamples(), latency);
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (finite);
}

TEST (Saturation, UnpreparedModuleLeavesAudioAlone)
{
    Saturation sat;
    EXPECT_EQ (sat.curvePeakDb.load(), -100.0f);
    auto left = t::sine (1000.0, 48000.0, 256), right = left;
    const auto original = left;
    sat.process (left.data(), right.data(), 256);
    EXPECT_EQ (left, original);
}
