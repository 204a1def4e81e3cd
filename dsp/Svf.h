#pragma once

namespace qh::dsp
{

// Coefficients of one topology-preserving (trapezoidal) state-variable section.
struct SvfCoefficients
{
    double g = 0.0, k = 1.4142135623730951, a1 = 0.0, a2 = 0.0, a3 = 0.0;
};

// Per channel and section state. Two cascaded low-pass (or high-pass) ticks at
// k = sqrt 2 form a fourth-order Linkwitz-Riley filter; the all-pass output of
// one section at the same frequency is its phase compensation.
struct SvfState
{
    double s1 = 0.0, s2 = 0.0;

    struct Outputs
    {
        double low, band, high, all;
    };

    Outputs tick (const SvfCoefficients& c, double x)
    {
        const double u3 = x - s2;
        const double u1 = c.a1 * s1 + c.a2 * u3;
        const double u2 = s2 + c.a2 * s1 + c.a3 * u3;
        s1 = 2.0 * u1 - s1;
        s2 = 2.0 * u2 - s2;
        return { u2, u1, x - c.k * u1 - u2, x - 2.0 * c.k * u1 };
    }

    void reset() { s1 = s2 = 0.0; }
};

// Fills the coefficients for frequency (clamped to 1 Hz .. 0.49 fs) and Q;
// returns g.
double designSvf (SvfCoefficients& out, double frequency, double sampleRate, double q);

// The Linkwitz-Riley crossover section (k = sqrt 2) that the multiband and
// stereo modules recompute while a crossover frequency glides.
void designCrossover (SvfCoefficients& out, double frequency, double sampleRate);

} // namespace qh::dsp
