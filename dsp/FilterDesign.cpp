/*
 * Turns frequency, gain and Q into biquad coefficients. Shelves, bells and the second-order
 * high-pass come from designMatched, which maps the analog prototype's poles through exp. It then
 * solves the numerator so the squared magnitude equals the prototype's at DC, Nyquist and a third
 * point. Low-passes use a prewarped bilinear design, and the cascades choose Butterworth Qs by
 * slope.
 */
#include "dsp/FilterDesign.h"
#include "dsp/Svf.h"

#include <algorithm>
#include <cmath>

namespace qh::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Squared analog magnitude at s = jW, with the design corner at W = 1. Digital frequency v maps to
// W = v / w, and the denominator is floored so that nothing divides by zero.
double prototypeMagnitude (const AnalogPrototype& p, double W)
{
    const double num = (p.B1 * W) * (p.B1 * W) + (p.B0 - p.B2 * W * W) * (p.B0 - p.B2 * W * W);
    const double den = (p.A1 * W) * (p.A1 * W) + (p.A0 - p.A2 * W * W) * (p.A0 - p.A2 * W * W);
    return num / std::max (1e-300, den);
}

// Corners above 0.49 of the rate are designed at 0.49: at 48 kHz that is 23520 Hz.
double angle (double frequency, double sampleRate) { return clampDigitalAngle (2.0 * pi * frequency / sampleRate); }

// Butterworth section Qs for slope indices 1..3.
constexpr double butterworthQ[4][4] = {
    { 0.0, 0.0, 0.0, 0.0 },
    { 0.70710678, 0.0, 0.0, 0.0 },
    { 0.5411961, 1.30656296, 0.0, 0.0 },
    { 0.50979558, 0.60134489, 0.89997622, 2.56291545 },
};
constexpr int butterworthCount[4] = { 0, 1, 2, 4 };
} // namespace

double clampDigitalAngle (double w) { return std::clamp (w, 1e-7, 0.98 * pi); }

Biquad designMatched (const AnalogPrototype& P, double w)
{
    w = clampDigitalAngle (w);
    // Poles come from the prototype's natural frequency sqrt(A0 / A2) and damping z, with radius
    // exp(-z wn). cosh gives real poles when z > 1.
    const double wn = std::min (0.97 * pi, std::sqrt (P.A0 / P.A2) * w);
    const double z = P.A1 / (2.0 * std::sqrt (P.A0 * P.A2));
    const double t = std::exp (-z * wn);
    Biquad c;
    c.a2 = t * t;
    c.a1 = z <= 1.0 ? -2.0 * t * std::cos (std::sqrt (1.0 - z * z) * wn)
                    : -2.0 * t * std::cosh (std::sqrt (z * z - 1.0) * wn);

    // F and J are the squared denominator at DC and Nyquist; times the prototype's squared
    // magnitude, they give the squared numerator there.
    const double F = (1.0 + c.a1 + c.a2) * (1.0 + c.a1 + c.a2);
    const double J = (1.0 - c.a1 + c.a2) * (1.0 - c.a1 + c.a2);
    const double Pm = prototypeMagnitude (P, 0.0) * F;
    const double L = prototypeMagnitude (P, pi / w) * J;

    const double wm = std::min (w, 0.85 * pi);
    const double phi1 = std::sin (wm / 2.0) * std::sin (wm / 2.0);
    const double phi0 = 1.0 - phi1;
    const double R = prototypeMagnitude (P, wm / w) * (F * phi0 + J * phi1 - 16.0 * c.a2 * phi0 * phi1);
    const double S = (R - phi0 * Pm - phi1 * L) / (4.0 * phi0 * phi1);

    const double sp = std::sqrt (std::max (Pm, 0.0)), sl = std::sqrt (std::max (L, 0.0));
    // sqrt(Pm) = b0 + b1 + b2 and sqrt(L) = b0 - b1 + b2, so b1 is half their difference and b0 +
    // b2 = W2. With S = -4 b0 b2, b0 is the larger root of b0^2 - W2 b0 - S / 4.
    c.b1 = (sp - sl) / 2.0;
    const double W2 = (sp + sl) / 2.0;
    c.b0 = (W2 + std::sqrt (std::max (W2 * W2 + S, 0.0))) / 2.0;
    c.b2 = c.b0 > 1e-30 ? -S / (4.0 * c.b0) : 0.0;
    return c;
}

Biquad designPeak (double frequency, double gainDb, double q, double sampleRate)
{
    const double A = std::pow (10.0, std::abs (gainDb) / 40.0);
    const auto boost = designMatched ({ 1.0, A / q, 1.0, 1.0, 1.0 / (A * q), 1.0 }, angle (frequency, sampleRate));
    // A cut is the boost for |gain|, inverted: 6 dB gives A = 10^0.15, about 1.413.
    return gainDb >= 0.0 ? boost : boost.inverted();
}

Biquad designLowShelf (double frequency, double gainDb, double q, double sampleRate)
{
    const double A = std::pow (10.0, std::abs (gainDb) / 40.0);
    const double sA = std::sqrt (A);
    const auto boost = designMatched ({ A * A, A * sA / q, A, 1.0, sA / q, A }, angle (frequency, sampleRate));
    return gainDb >= 0.0 ? boost : boost.inverted();
}

Biquad designHighShelf (double frequency, double gainDb, double q, double sampleRate)
{
    const double A = std::pow (10.0, -std::abs (gainDb) / 40.0);
    const double sA = std::sqrt (A);
    const auto cut = designMatched ({ A, A * sA / q, A * A, A, sA / q, 1.0 }, angle (frequency, sampleRate));
    // Unlike the low shelf, here the cut is designed and the boost is its inverse.
    return gainDb <= 0.0 ? cut : cut.inverted();
}

Biquad designHighPass (double frequency, double q, double sampleRate)
{
    const double w = angle (frequency, sampleRate);
    auto c = designMatched ({ 0.0, 0.0, 1.0, 1.0, 1.0 / q, 1.0 }, w);
    const double phi1 = std::sin (w / 2.0) * std::sin (w / 2.0);
    const double D = (1.0 - c.a1 + c.a2) * (1.0 - c.a1 + c.a2) * phi1
                   + (1.0 + c.a1 + c.a2) * (1.0 + c.a1 + c.a2) * (1.0 - phi1)
                   - 16.0 * c.a2 * phi1 * (1.0 - phi1);
    // The numerator b0 (1 - z^-1)^2 puts two zeros at DC. b0 makes the corner magnitude q, the
    // prototype's value at W = 1, since |1 - e^-jw|^4 = 16 phi1^2.
    c.b0 = c.b2 = q * std::sqrt (std::max (D, 0.0)) / (4.0 * phi1);
    c.b1 = -2.0 * c.b0;
    return c;
}

// Bilinear transform prewarped to the corner rather than the matched design:
// near the Nyquist frequency the matched sections of a Butterworth cascade
// no longer add up flat and lift the passband by several dB at high corners.
// The bilinear cascade is exactly -3 dB at the corner and never above unity.
Biquad designLowPass (double frequency, double q, double sampleRate)
{
    const double K = std::tan (angle (frequency, sampleRate) / 2.0);
    const double a0 = 1.0 + K / q + K * K;
    const double b0 = K * K / a0;
    // At a quarter of the rate with q 0.7071: K = 1, b0 = 0.293, a1 = 0, a2 = 0.172.
    return { b0, 2.0 * b0, b0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / q + K * K) / a0 };
}

Biquad designFirstOrderLowPass (double frequency, double sampleRate)
{
    const double w = angle (frequency, sampleRate);
    const double p = std::exp (-w);
    const double n = (1.0 + p) / std::sqrt (1.0 + (pi / w) * (pi / w));
    // b0 + b1 = 1 - p gives unity gain at DC, and b0 - b1 = n matches the analog first-order
    // magnitude at Nyquist.
    return { ((1.0 - p) + n) / 2.0, ((1.0 - p) - n) / 2.0, 0.0, -p, 0.0 };
}

Biquad designFirstOrderHighPass (double frequency, double sampleRate)
{
    const double w = angle (frequency, sampleRate);
    const double p = std::exp (-w);
    const double b0 = (pi / w) / std::sqrt (1.0 + (pi / w) * (pi / w)) * (1.0 + p) / 2.0;
    return { b0, -b0, 0.0, -p, 0.0 };
}

int designHighPassCascade (Biquad* out, int slope, double frequency, double sampleRate)
{
    if (slope == 0)
    {
        out[0] = designFirstOrderHighPass (frequency, sampleRate);
        return 1;
    }
    // Slopes outside 0..3 write nothing and return 0 sections.
    if (slope < 1 || slope > 3)
        return 0;
    for (int i = 0; i < butterworthCount[slope]; ++i)
        out[i] = designHighPass (frequency, butterworthQ[slope][i], sampleRate);
    return butterworthCount[slope];
}

int designLowPassCascade (Biquad* out, int slope, double frequency, double sampleRate)
{
    if (slope == 0)
    {
        out[0] = designFirstOrderLowPass (frequency, sampleRate);
        return 1;
    }
    if (slope < 1 || slope > 3)
        return 0;
    for (int i = 0; i < butterworthCount[slope]; ++i)
        out[i] = designLowPass (frequency, butterworthQ[slope][i], sampleRate);
    return butterworthCount[slope];
}

double designSvf (SvfCoefficients& out, double frequency, double sampleRate, double q)
{
    const double f = std::clamp (frequency, 1.0, 0.49 * sampleRate);
    // Frequency is clamped to 1 Hz..0.49 of the rate. At a quarter of the rate g = tan(pi / 4) =
    // 1.
    out.g = std::tan (pi * f / sampleRate);
    out.k = 1.0 / q;
    out.a1 = 1.0 / (1.0 + out.g * (out.g + out.k));
    out.a2 = out.g * out.a1;
    out.a3 = out.g * out.a2;
    return out.g;
}

} // namespace qh::dsp
