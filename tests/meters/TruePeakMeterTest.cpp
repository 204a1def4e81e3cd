#include "dsp/TruePeakMeter.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"
#include "support/TruePeakReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using qh::dsp::TruePeakMeter;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Raised-cosine fades over 20 ms at both ends keep an abrupt start or stop
// from adding its own overshoot to the steady peak.
void fadeEnds (std::vector<float>& s)
{
    const int fade = 960, n = static_cast<int> (s.size());
    for (int i = 0; i < fade; ++i)
    {
        const auto g = static_cast<float> (0.5 - 0.5 * std::cos (pi * i / fade));
        s[static_cast<size_t> (i)] *= g;
        s[static_cast<size_t> (n - 1 - i)] *= g;
    }
}

double meterPeakDb (const std::vector<float>& left, const std::vector<float>& right)
{
    TruePeakMeter meter;
    meter.process (left.data(), right.data(), static_cast<int> (left.size()));
    return 20.0 * std::log10 (meter.peak.load());
}

// The meter's arithmetic written out sample by sample as the straight
// reading of the design: sinc x Kaiser (64 taps, beta 8) split into four
// phases normalised to unity gain, a mirrored 16-sample history.
struct LiteralMeter
{
    double table[4][16];
    double history[2][32] {};
    int index = 0;
    double peak = 0.0;

    LiteralMeter()
    {
        auto i0 = [] (double x) {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k <= 39; ++k)
            {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        };
        for (int p = 0; p < 4; ++p)
        {
            double h[16], sum = 0.0;
            for (int t = 0; t < 16; ++t)
            {
                const int k = 4 * t + p;
                const double x = (k - 31.5) / 4.0;
                const double r = 2.0 * k / 63.0 - 1.0;
                h[t] = std::sin (pi * x) / (pi * x) * i0 (8.0 * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0 (8.0);
                sum += h[t];
            }
            for (int t = 0; t < 16; ++t)
                table[p][t] = h[t] / sum;
        }
    }

    void process (const float* l, const float* r, int count)
    {
        double m = 0.0;
        for (int i = 0; i < count; ++i)
        {
            const float* in[2] = { l, r };
            for (int ch = 0; ch < 2; ++ch)
            {
                history[ch][index] = history[ch][index + 16] = in[ch][i];
                for (int p = 0; p < 4; ++p)
                {
                    double y = 0.0;
                    for (int t = 0; t < 16; ++t)
                        y += table[p][t] * history[ch][index + 16 - t];
                    m = std::max (m, std::abs (y));
                }
            }
            index = (index + 1) & 15;
        }
        if (static_cast<float> (m) > static_cast<float> (peak))
            peak = static_cast<float> (m);
    }
};
} // namespace

// Tech 3341's true-peak criterion (+0.2 / -0.4 dB) on sines whose continuous
// peak is known, including inter-sample peaks at a quarter of the rate where
// every sample lies 3 dB below the peak; the independent oversampled
// reference agrees with the same figures.
TEST (TruePeakMeter, SinesReadTheirContinuousPeak)
{
    struct Case
    {
        double frequency, phase, peakDb;
    };
    const Case cases[] = {
        { 1000.0, 0.0, -6.0 }, { 576.0, 0.3, -6.0 }, { 1152.0, 1.1, -6.0 }, { 3000.0, 0.25 * pi, -1.0 },
        { 12000.0, 0.25 * pi, 0.0 }, { 12000.0, 0.25 * pi, 20.0 * std::log10 (std::sqrt (2.0)) }, { 12000.0, 0.1, -6.0 },
        { 8000.0, 0.5, -3.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frequency << " Hz, phase " << c.phase);
        auto s = qh::test::sine (c.frequency, 48000.0, 12000, std::pow (10.0, c.peakDb / 20.0), c.phase);
        fadeEnds (s);
        const double measured = meterPeakDb (s, s);
        EXPECT_LE (measured, c.peakDb + 0.2);
        EXPECT_GE (measured, c.peakDb - 0.4);
        EXPECT_NEAR (20.0 * std::log10 (qh::test::truePeakReference (s)), c.peakDb, 0.05);
    }
}

TEST (TruePeakMeter, StepOvershootsAndConstantReadsOne)
{
    std::vector<float> step (64, 1.0f);
    std::fill (step.begin(), step.begin() + 20, 0.0f);
    TruePeakMeter meter;
    meter.process (step.data(), step.data(), 64);
    EXPECT_NEAR (meter.peak.load(), 1.13, 0.02);

    meter.peak.store (0.0f);
    meter.process (step.data() + 40, step.data() + 40, 24);
    EXPECT_EQ (meter.peak.load(), 1.0f);

    meter.reset();
    EXPECT_EQ (meter.peak.load(), 0.0f);
    const std::vector<float> zeros (64, 0.0f);
    meter.process (zeros.data(), zeros.data(), 64); // the history was cleared too
    EXPECT_EQ (meter.peak.load(), 0.0f);
}

// The vectorised meter computes exactly what the sample-by-sample design
// computes, whatever the block sizes, and never allocates.
TEST (TruePeakMeter, EqualsTheLiteralArithmeticForAnyBlockSize)
{
    const auto left = qh::test::whiteNoise (48000, 0.9, 21);
    const auto right = qh::test::whiteNoise (48000, 0.5, 22);
    TruePeakMeter meter;
    LiteralMeter literal;
    std::mt19937 engine (5);
    std::uniform_int_distribution<int> sizes (1, 700);
    qh::test::AllocationScope scope;
    for (int start = 0; start < 48000;)
    {
        const int n = std::min (sizes (engine), 48000 - start);
        meter.process (left.data() + start, right.data() + start, n);
        literal.process (left.data() + start, right.data() + start, n);
        ASSERT_EQ (meter.peak.load(), static_cast<float> (literal.peak)) << "at " << start;
        meter.peak.store (0.0f); // so that every block's own peak is compared
        literal.peak = 0.0;
        start += n;
    }
    EXPECT_EQ (scope.allocations(), 0);
}

// Band-limited noise and transients: within Tech 3341's tolerance of the
// 16x oversampled reference.
TEST (TruePeakMeter, AgreesWithTheOversampledReferenceOnProgramme)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // Noise low-passed by a long windowed sinc at 0.4 of the rate.
        const int n = static_cast<int> (rate / 4);
        auto white = qh::test::whiteNoise (n + 256, 1.0, 31);
        std::vector<float> noise (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            double y = 0.0;
            for (int k = -128; k < 128; ++k)
            {
                const double x = 0.8 * (k + 0.5);
                const double w = 0.5 + 0.5 * std::cos (pi * (k + 0.5) / 128.0);
                y += white[static_cast<size_t> (i + 128 + k)] * 0.8 * std::sin (pi * x) / (pi * x) * w;
            }
            noise[static_cast<size_t> (i)] = static_cast<float> (0.25 * y);
        }
        const double reference = 20.0 * std::log10 (qh::test::truePeakReference (noise));
        const double measured = meterPeakDb (noise, noise);
        EXPECT_LE (measured, reference + 0.2);
        EXPECT_GE (measured, reference - 0.4);
    }
}
