#pragma once

#include <cmath>

namespace qh::test
{

// The saturation curves straight from their formulas with the library's
// double-precision tanh and cbrt: what the module computed before its curves
// were vectorised.
inline double referenceSaturationCurve (int type, double x)
{
    switch (type)
    {
        case 0:
        {
            const double t0 = std::tanh (0.12);
            return (std::tanh (x + 0.12) - t0) / (1.0 - t0 * t0);
        }
        case 1:
        {
            const double t = std::tanh (x);
            return t + 0.18 * t * t;
        }
        case 2:
            return x / std::cbrt (1.0 + std::abs (x * x * x));
        default:
            return x;
    }
}

} // namespace qh::test
