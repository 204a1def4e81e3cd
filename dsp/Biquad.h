#pragma once

#include <cmath>

namespace qh::dsp
{

// One normalised second-order section:
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    // |H(e^jw)|^2
    double magnitudeSquared (double w) const
    {
        const double c1 = std::cos (w), c2 = std::cos (2.0 * w);
        const double s1 = std::sin (w), s2 = std::sin (2.0 * w);
        const double nr = b0 + b1 * c1 + b2 * c2, ni = b1 * s1 + b2 * s2;
        const double dr = 1.0 + a1 * c1 + a2 * c2, di = a1 * s1 + a2 * s2;
        const double den = dr * dr + di * di;
        return (nr * nr + ni * ni) / (den > 1e-300 ? den : 1e-300);
    }

    // The reciprocal section: turns a boost into the cut of the same depth.
    Biquad inverted() const { return { 1.0 / b0, a1 / b0, a2 / b0, b1 / b0, b2 / b0 }; }
};

// Running state of one section on one channel (transposed direct form II).
struct BiquadState
{
    double s1 = 0.0, s2 = 0.0;

    double tick (const Biquad& c, double x)
    {
        const double y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }

    void reset() { s1 = s2 = 0.0; }
};

// Analog prototype Ha(s) = (B0 + B1 s + B2 s^2) / (A0 + A1 s + A2 s^2), with s
// normalised so that s = j at the design frequency.
struct AnalogPrototype
{
    double B0, B1, B2, A0, A1, A2;
};

} // namespace qh::dsp
