#include "dsp/Saturation.h"
#include "saturation/ReferenceCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using qh::dsp::saturationCurve;

TEST (SaturationCurve, EveryCurvePassesZeroWithUnitSlope)
{
    for (int type = 0; type < 3; ++type)
    {
        SCOPED_TRACE (type);
        EXPECT_NEAR (saturationCurve (type, 0.0), 0.0, 1e-15);
        const double e = 1e-6;
        EXPECT_NEAR ((saturationCurve (type, e) - saturationCurve (type, -e)) / (2.0 * e), 1.0, 1e-9);
        // A small signal passes with unity gain on either side of zero.
        EXPECT_NEAR (saturationCurve (type, 1e-4) / 1e-4, 1.0, 1e-4);
        EXPECT_NEAR (saturationCurve (type, -1e-4) / -1e-4, 1.0, 1e-4);
    }
}

TEST (SaturationCurve, EveryCurveRisesAndFlattensIntoABound)
{
    for (int type = 0; type < 3; ++type)
    {
        SCOPED_TRACE (type);
        double previous = saturationCurve (type, -30.0);
        for (double x = -29.99; x <= 30.0; x += 0.01)
        {
            const double y = saturationCurve (type, x);
            ASSERT_GE (y, previous) << "at " << x;
            previous = y;
        }
        EXPECT_LT (std::abs (saturationCurve (type, 100.0)), 1.2);
        EXPECT_LT (std::abs (saturationCurve (type, -100.0)), 1.2);
        EXPECT_LT (saturationCurve (type, 20.0) - saturationCurve (type, 10.0), 0.01);
    }
}

TEST (SaturationCurve, TapeAndTubeAreAsymmetricTransformerIsOdd)
{
    // Tape and Tube add even harmonics, which is why the module blocks DC
    // after them; the Transformer curve is odd and needs no blocker.
    EXPECT_GT (std::abs (saturationCurve (0, 2.0) + saturationCurve (0, -2.0)), 0.05);
    EXPECT_GT (std::abs (saturationCurve (1, 2.0) + saturationCurve (1, -2.0)), 0.05);
    EXPECT_NEAR (saturationCurve (2, 2.0) + saturationCurve (2, -2.0), 0.0, 1e-15);
}

TEST (SaturationCurve, AgreesWithTheDoublePrecisionFormulasOverTheWholeRange)
{
    // Magnitudes from 1e-12 to 1e4 on a fine logarithmic grid, both signs.
    // Tape's own formula cancels near 0 (tanh (x + 0.12) - tanh 0.12), so
    // near 0 only its absolute error is small; the others hold relatively.
    for (int type = 0; type < 3; ++type)
    {
        SCOPED_TRACE (type);
        double worstAbsolute = 0.0, worstRelative = 0.0;
        for (double e = -12.0; e <= 4.0; e += 1e-4)
            for (double sign : { 1.0, -1.0 })
            {
                const double x = sign * std::pow (10.0, e);
                const double y = saturationCurve (type, x), reference = qh::test::referenceSaturationCurve (type, x);
                worstAbsolute = std::max (worstAbsolute, std::abs (y - reference));
                worstRelative = std::max (worstRelative, std::abs (y - reference) / std::abs (reference));
            }
        EXPECT_LT (worstAbsolute, 2e-15);
        if (type != 0)
        {
            EXPECT_LT (worstRelative, 2e-15);
        }
        EXPECT_EQ (saturationCurve (type, 0.0), 0.0);
        EXPECT_NEAR (saturationCurve (type, 1e30), qh::test::referenceSaturationCurve (type, 1e30), 2e-15);
        EXPECT_NEAR (saturationCurve (type, -1e30), qh::test::referenceSaturationCurve (type, -1e30), 2e-15);
        EXPECT_TRUE (std::isnan (saturationCurve (type, std::nan (""))));
    }
}

TEST (SaturationCurve, TheModulesCurveStageGivesTheFloatsOfTheFormulas)
{
    // Samples of the oversampled highs from -4 to 4 in steps of 2^-12 and
    // just off those steps, at drives 0 to 24 dB and three mixes; an odd
    // count, so that the last one takes the stage's one-at-a-time tail.
    std::vector<float> input;
    for (int k = -16384; k <= 16384; ++k)
    {
        input.push_back (static_cast<float> (k) / 4096.0f);
        input.push_back (std::nextafter (input.back(), 5.0f));
    }
    input.push_back (0.3f);
    for (int type = 0; type < 3; ++type)
        for (double driveDb = 0.0; driveDb <= 24.0; driveDb += 3.0)
            for (double mix : { 0.0, 0.37, 1.0 })
            {
                SCOPED_TRACE (testing::Message() << "type " << type << ", drive " << driveDb << ", mix " << mix);
                const double h = std::pow (10.0, driveDb / 20.0) * 0.5;
                const auto n = input.size();
                std::vector<double> hs (n, h), inverses (n, 1.0 / h), mixes (n, mix);
                auto samples = input;
                const double peak = qh::dsp::saturateOversampled (type, samples.data(), hs.data(), inverses.data(),
                                                                  mixes.data(), static_cast<int> (n), 0.0);
                // A few units in the last place of a double could round a
                // float the other way, by one step at most; on this grid (with
                // this library's tanh and cbrt) not one does.
                size_t differing = 0, farther = 0;
                double largest = 0.0;
                for (size_t i = 0; i < n; ++i)
                {
                    const double s = input[i];
                    const auto expected = static_cast<float> (s + (qh::test::referenceSaturationCurve (type, s * h) / h - s) * mix);
                    differing += samples[i] != expected ? 1u : 0u;
                    farther += samples[i] != expected && samples[i] != std::nextafter (expected, samples[i]) ? 1u : 0u;
                    largest = std::max (largest, std::abs (s * h));
                }
                EXPECT_EQ (farther, 0u);
                EXPECT_LE (differing, n / 10000);
                EXPECT_EQ (peak, largest);
            }
}
