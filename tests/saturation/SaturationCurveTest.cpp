#include "dsp/Saturation.h"

#include <gtest/gtest.h>

#include <cmath>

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
