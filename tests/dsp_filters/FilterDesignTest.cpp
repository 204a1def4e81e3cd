#include "dsp/DspMath.h"
#include "dsp/FilterDesign.h"
#include "dsp/Svf.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace qh::dsp;

namespace
{
constexpr double pi = 3.14159265358979323846;
const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

// Gain in dB of a cascade at f, evaluated as H(e^jw) directly from the
// coefficients (not through the sections' own magnitude function).
double cascadeDb (const Biquad* s, int n, double f, double fs)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * f / fs), z2 = z1 * z1;
    std::complex<double> h = 1.0;
    for (int i = 0; i < n; ++i)
        h *= (s[i].b0 + s[i].b1 * z1 + s[i].b2 * z2) / (1.0 + s[i].a1 * z1 + s[i].a2 * z2);
    return 20.0 * std::log10 (std::abs (h));
}
double sectionDb (const Biquad& s, double f, double fs) { return cascadeDb (&s, 1, f, fs); }

double clampedCorner (double f, double fs) { return std::min (f, 0.49 * fs); }

bool stable (const Biquad& s) { return std::abs (s.a2) < 1.0 && std::abs (s.a1) < 1.0 + s.a2; }

// Runs x through the sections in transposed direct form II.
std::vector<float> run (const Biquad* s, int n, std::vector<float> x)
{
    std::vector<BiquadState> state (static_cast<size_t> (n));
    for (auto& v : x)
    {
        double y = v;
        for (int i = 0; i < n; ++i)
            y = state[static_cast<size_t> (i)].tick (s[i], y);
        v = static_cast<float> (y);
    }
    return x;
}
} // namespace

// Every pass cascade is 3 dB down at its (clamped) corner: high-pass over the
// EQ's 10-400 Hz, low-pass over 2-22 kHz, all slopes and rates.
TEST (FilterDesign, PassCascadesAreThreeDbDownAtTheCorner)
{
    for (double fs : rates)
        for (int slope = 0; slope <= 3; ++slope)
        {
            for (double fc : { 10.0, 20.0, 35.0, 80.0, 150.0, 400.0 })
            {
                Biquad s[maxPassSections];
                const int n = designHighPassCascade (s, slope, fc, fs);
                EXPECT_NEAR (cascadeDb (s, n, fc, fs), -3.0103, 0.02) << "high-pass " << fc << " Hz, slope " << slope << ", " << fs;
            }
            for (double fc : { 2000.0, 4000.0, 8000.0, 12000.0, 16000.0, 19000.0, 20000.0, 22000.0 })
            {
                Biquad s[maxPassSections];
                const int n = designLowPassCascade (s, slope, fc, fs);
                const double corner = clampedCorner (fc, fs);
                // The first-order section matches only DC and its analog
                // value at Nyquist; its corner deepens (by up to 0.7 dB) as
                // the corner nears Nyquist, but never rises.
                const double db = cascadeDb (s, n, corner, fs);
                EXPECT_LE (db, -3.0103 + 0.02) << "low-pass " << fc << " Hz, slope " << slope << ", " << fs;
                EXPECT_GE (db, -3.0103 - (slope == 0 ? 0.75 : 0.02)) << "low-pass " << fc << " Hz, slope " << slope << ", " << fs;
            }
        }
}

// The pass band never lifts: below the low-pass corner and above the
// high-pass corner no frequency gains more than 0.2 dB, at every rate, every
// slope and across each corner's whole range. (The matched low-pass sections
// used to lift by up to 5 dB near 20 kHz at 44.1 and 48 kHz.) Well inside the
// pass band the loss stays small too.
TEST (FilterDesign, PassBandsStayWithinAFifthOfADecibelOfUnity)
{
    for (double fs : rates)
        for (int slope = 0; slope <= 3; ++slope)
        {
            double worstLift = -100.0, worstLiftCorner = 0.0;
            for (double fc = 2000.0; fc <= 22000.0 * 1.0001; fc *= 1.02)
            {
                Biquad s[maxPassSections];
                const int n = designLowPassCascade (s, slope, fc, fs);
                const double corner = clampedCorner (fc, fs);
                for (double f = 10.0; f < corner; f *= 1.01)
                {
                    const double db = cascadeDb (s, n, f, fs);
                    if (db > worstLift)
                        worstLift = db, worstLiftCorner = fc;
                    if (f <= corner / 4.0 && slope > 0)
                    {
                        ASSERT_GT (db, -0.2) << "low-pass " << fc << " Hz at " << f << " Hz, slope " << slope << ", " << fs;
                    }
                }
            }
            EXPECT_LE (worstLift, 0.2) << "low-pass, slope " << slope << ", " << fs << " Hz, corner " << worstLiftCorner;

            worstLift = -100.0;
            for (double fc = 10.0; fc <= 400.0 * 1.0001; fc *= 1.02)
            {
                Biquad s[maxPassSections];
                const int n = designHighPassCascade (s, slope, fc, fs);
                for (double f = fc * 1.001; f < 0.5 * fs; f *= 1.01)
                {
                    const double db = cascadeDb (s, n, f, fs);
                    if (db > worstLift)
                        worstLift = db, worstLiftCorner = fc;
                    if (f >= fc * 4.0 && slope > 0)
                    {
                        ASSERT_GT (db, -0.2) << "high-pass " << fc << " Hz at " << f << " Hz, slope " << slope << ", " << fs;
                    }
                }
            }
            EXPECT_LE (worstLift, 0.2) << "high-pass, slope " << slope << ", " << fs << " Hz, corner " << worstLiftCorner;
        }
}

// The same holds for the running filter: a 15 kHz tone through the 48 dB/oct
// low-pass at 20 kHz and 48 kHz (the worst case before) keeps its level.
TEST (FilterDesign, RunningLowPassKeepsAPassBandToneLevel)
{
    Biquad s[maxPassSections];
    const int n = designLowPassCascade (s, 3, 20000.0, 48000.0);
    const auto in = qh::test::sine (15000.0, 48000.0, 48000, 0.5);
    const auto out = run (s, n, in);
    const double gainDb = qh::test::toDb (qh::test::rms (out, 24000) / qh::test::rms (in, 24000));
    EXPECT_LE (gainDb, 0.2);
    EXPECT_GE (gainDb, -0.2);
}

// Bells peak at their gain at the centre; shelves reach their gain at the
// far end and half of it (in dB) at their corner.
TEST (FilterDesign, ShelfAndBellGainsLandWhereDesigned)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (double gain : { -12.0, -3.0, 3.0, 12.0 })
            for (double q : { 0.5, 1.0, 4.0 })
            {
                SCOPED_TRACE (testing::Message() << fs << " Hz, gain " << gain << ", Q " << q);
                for (double f : { 60.0, 1000.0, 8000.0 })
                    EXPECT_NEAR (sectionDb (designPeak (f, gain, q, fs), f, fs), gain, 0.01) << "bell " << f;
                const auto low = designLowShelf (200.0, gain, q, fs);
                EXPECT_NEAR (sectionDb (low, 0.0, fs), gain, 1e-9);
                EXPECT_NEAR (sectionDb (low, 200.0, fs), gain / 2.0, 0.01);
                EXPECT_NEAR (sectionDb (low, 0.5 * fs, fs), 0.0, 0.01);
                const auto high = designHighShelf (4000.0, gain, q, fs);
                EXPECT_NEAR (sectionDb (high, 0.0, fs), 0.0, 1e-9);
                EXPECT_NEAR (sectionDb (high, 4000.0, fs), gain / 2.0, 0.01);
                EXPECT_NEAR (sectionDb (high, 0.5 * fs, fs), gain, 0.6); // the prototype's own value at Nyquist
            }
    EXPECT_NEAR (sectionDb (designPeak (1000.0, 0.0, 1.0, 48000.0), 3000.0, 48000.0), 0.0, 1e-9);
}

// A cut followed by the same boost cancels: the cut is the boost's
// reciprocal, so the pair is transparent even when run on audio.
TEST (FilterDesign, ACutFollowedByTheSameBoostCancels)
{
    const auto noise = qh::test::whiteNoise (4096, 0.5, 9);
    for (double fs : { 44100.0, 96000.0 })
        for (double gain : { 1.5, 6.0, 15.0 })
        {
            const Biquad pairs[][2] = {
                { designPeak (2500.0, -gain, 2.0, fs), designPeak (2500.0, gain, 2.0, fs) },
                { designLowShelf (120.0, -gain, 0.7, fs), designLowShelf (120.0, gain, 0.7, fs) },
                { designHighShelf (9000.0, -gain, 0.7, fs), designHighShelf (9000.0, gain, 0.7, fs) },
            };
            for (const auto& p : pairs)
            {
                for (double f = 20.0; f < 0.5 * fs; f *= 1.3)
                    ASSERT_NEAR (cascadeDb (p, 2, f, fs), 0.0, 1e-9) << f;
                const auto out = run (p, 2, noise);
                for (size_t i = 0; i < noise.size(); ++i)
                    ASSERT_NEAR (out[i], noise[i], 1e-5f);
            }
        }
}

TEST (FilterDesign, HighPassHasAZeroAtDcAndMagnitudeQAtItsCorner)
{
    for (double fs : rates)
        for (double q : { 0.5, 0.7071, 1.3, 2.56 })
            for (double f : { 10.0, 100.0, 1000.0, 0.49 * fs, fs })
            {
                const auto s = designHighPass (f, q, fs);
                EXPECT_EQ (s.b0 + s.b1 + s.b2, 0.0);
                EXPECT_NEAR (std::sqrt (s.magnitudeSquared (clampDigitalAngle (2.0 * pi * f / fs))), q, 1e-6 * q) << f << " Hz, Q " << q;
            }
}

// At and above 0.49 of the rate every design is held at 0.98 pi and stays
// stable; the impulse response dies away.
TEST (FilterDesign, DesignsStayStableUpToAndBeyondNyquist)
{
    for (double fs : rates)
        for (double f : { 0.45 * fs, 0.49 * fs, 0.5 * fs, fs, 10.0 * fs })
        {
            std::vector<Biquad> designs = {
                designPeak (f, 18.0, 8.0, fs), designPeak (f, -18.0, 0.3, fs), designLowShelf (f, 12.0, 2.0, fs),
                designHighShelf (f, -12.0, 2.0, fs), designHighShelf (f, 12.0, 0.5, fs), designHighPass (f, 2.56, fs),
                designLowPass (f, 2.56, fs), designLowPass (f, 0.5, fs), designFirstOrderLowPass (f, fs), designFirstOrderHighPass (f, fs),
            };
            for (size_t d = 0; d < designs.size(); ++d)
            {
                const auto& s = designs[d];
                ASSERT_TRUE (stable (s)) << "design " << d << " at " << f << " Hz, " << fs;
                const auto out = run (&s, 1, qh::test::impulse (20000));
                ASSERT_LT (std::abs (out.back()), 1e-6f) << "design " << d << " at " << f << " Hz, " << fs;
            }
        }
}

TEST (FilterDesign, IdentitySectionIsFlat)
{
    const Biquad identity;
    for (double w = 0.0; w < pi; w += 0.1)
        EXPECT_DOUBLE_EQ (identity.magnitudeSquared (w), 1.0);
}

// A fourth-order Linkwitz-Riley pair of state-variable sections sums flat.
TEST (FilterDesign, StateVariableCrossoverSumsFlat)
{
    for (double fs : { 44100.0, 192000.0 })
        for (double fc : { 80.0, 1000.0, 12000.0 })
        {
            SvfCoefficients c;
            designSvf (c, fc, fs, 0.7071067811865476);
            SvfState lo1, lo2, hi1, hi2;
            std::vector<float> sum (16384);
            for (size_t i = 0; i < sum.size(); ++i)
            {
                const double x = i == 0 ? 1.0 : 0.0;
                sum[i] = static_cast<float> (lo2.tick (c, lo1.tick (c, x).low).low + hi2.tick (c, hi1.tick (c, x).high).high);
            }
            const auto db = qh::test::fftMagnitudeDb (sum, 14);
            for (size_t k = 1; k < db.size(); ++k)
                ASSERT_NEAR (db[k], 0.0, 0.01) << fc << " Hz, bin " << k;
        }
}

TEST (DspMath, BesselI0MatchesKnownValues)
{
    EXPECT_EQ (besselI0 (0.0), 1.0);
    EXPECT_NEAR (besselI0 (1.0), 1.2660658777520082, 1e-15);
    EXPECT_NEAR (besselI0 (8.0), 427.56411572180478, 1e-10);
    EXPECT_NEAR (kaiserWindow (0, 64, 8.0), 1.0 / 427.56411572180478, 1e-15);
    EXPECT_NEAR (kaiserWindow (63, 64, 8.0), kaiserWindow (0, 64, 8.0), 1e-18);
}

TEST (DspMath, MidSideEncodingDecodesBack)
{
    auto a = qh::test::whiteNoise (256, 1.0, 1), b = qh::test::whiteNoise (256, 1.0, 2);
    auto mid = a, side = b;
    encodeMidSide (mid.data(), side.data(), 256);
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_NEAR (mid[i] + side[i], a[i], 1e-6f);
        EXPECT_NEAR (mid[i] - side[i], b[i], 1e-6f);
    }
    auto same = a, copy = a;
    encodeMidSide (same.data(), copy.data(), 256);
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (same[i], a[i]);
        EXPECT_EQ (copy[i], 0.0f);
    }
}

TEST (DspMath, ComplexMultiplyAccumulateMatchesComplexArithmetic)
{
    const auto a = qh::test::whiteNoise (64, 1.0, 3), b = qh::test::whiteNoise (64, 1.0, 4), start = qh::test::whiteNoise (64, 1.0, 5);
    auto acc = start;
    complexMultiplyAccumulate (acc.data(), a.data(), b.data(), 32);
    for (size_t i = 0; i < 32; ++i)
    {
        const auto expected = std::complex<float> (start[2 * i], start[2 * i + 1])
                            + std::complex<float> (a[2 * i], a[2 * i + 1]) * std::complex<float> (b[2 * i], b[2 * i + 1]);
        EXPECT_NEAR (acc[2 * i], expected.real(), 1e-6f);
        EXPECT_NEAR (acc[2 * i + 1], expected.imag(), 1e-6f);
    }
}
