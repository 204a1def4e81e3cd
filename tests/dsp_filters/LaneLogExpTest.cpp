// The log and exp the multiband detectors take four at a time, against the C
// library's: within a unit or two in the last place over the range audio
// levels and gains use, exact where the answer is exact, and the same number
// in every lane as in the scalar call (so a sample's reduction does not
// depend on where in a block it falls).
#include "dsp/LaneLogExp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
using namespace qh::dsp::lanes;

double ulpsApart (double a, double b)
{
    if (a == b)
        return 0.0;
    const double ulp = std::nextafter (std::abs (b), std::numeric_limits<double>::infinity()) - std::abs (b);
    return std::abs (a - b) / ulp;
}

// Where the argument reduction turns: octave edges, the sqrt 1/2 split,
// half-way points of the exp's whole multiples of ln 2.
std::vector<double> logArguments()
{
    std::vector<double> x { 1e-24, 1e-12, 0.5, 1.0, 2.0, 1e10, 1e300, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1,
                            0x1.6a09e667f3bcep-1, std::nextafter (1.0, 0.0), std::nextafter (1.0, 2.0) };
    std::mt19937_64 random (7);
    std::uniform_real_distribution<double> decibels (-240.0, 60.0);
    for (int i = 0; i < 200000; ++i)
        x.push_back (std::pow (10.0, decibels (random) / 10.0));
    return x;
}

std::vector<double> expArguments()
{
    std::vector<double> x { 0.0, -0.0, 1e-300, 0.5 * 0.6931471805599453, -0.5 * 0.6931471805599453, 1.0, -1.0, 40.0, -40.0, 699.0, -699.0 };
    std::mt19937_64 random (8);
    std::uniform_real_distribution<double> decibels (-150.0, 40.0);
    for (int i = 0; i < 200000; ++i)
        x.push_back (decibels (random) * 0.11512925464970229);
    return x;
}

template <bool log, typename T>
QH_LANES_INLINE T logOrExp (const T& x)
{
    if constexpr (log)
        return naturalLog (x);
    else
        return naturalExp (x);
}

template <bool log>
void expectCloseAndLaneExact (const std::vector<double>& arguments)
{
    double worst = 0.0;
    for (size_t i = 0; i + width <= arguments.size(); i += width)
    {
        const Doubles lanes = logOrExp<log> (load (arguments.data() + i));
        for (int l = 0; l < width; ++l)
        {
            const double x = arguments[i + static_cast<size_t> (l)];
            const double scalar = logOrExp<log> (x);
            ASSERT_EQ (lanes[l], scalar) << x;
            worst = std::max (worst, ulpsApart (scalar, log ? std::log (x) : std::exp (x)));
        }
    }
    EXPECT_LE (worst, 2.0);
}
} // namespace

TEST (LaneLogExp, LogAgreesWithTheLibrary)
{
    expectCloseAndLaneExact<true> (logArguments());
    EXPECT_EQ (naturalLog (1.0), 0.0);
    EXPECT_EQ (naturalLog (std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isnan (naturalLog (std::numeric_limits<double>::quiet_NaN())));
}

TEST (LaneLogExp, ExpAgreesWithTheLibrary)
{
    expectCloseAndLaneExact<false> (expArguments());
    // A band's factor at 0 dB is exactly 1, as the compressor's first factor is.
    EXPECT_EQ (naturalExp (0.0), 1.0);
    EXPECT_TRUE (std::isnan (naturalExp (std::numeric_limits<double>::quiet_NaN())));
}
