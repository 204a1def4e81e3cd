#include "listen/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace qh
{

RealFft::RealFft (int order)
    : n (1 << order),
      half (std::make_unique<juce::dsp::FFT> (order - 1)),
      twiddles ((size_t) n / 2),
      packed ((size_t) n / 2),
      spectrum ((size_t) n / 2)
{
    const double step = -2.0 * 3.14159265358979323846 / n;
    for (int k = 0; k < n / 2; ++k)
        twiddles[(size_t) k] = std::polar (1.0, step * k);
}

RealFft::~RealFft() = default;

void RealFft::forward (float* data)
{
    // Even samples as real parts, odd samples as imaginary parts.
    const int m = n / 2;
    for (int i = 0; i < m; ++i)
        packed[(size_t) i] = { data[2 * i], data[2 * i + 1] };
    half->perform (packed.data(), spectrum.data(), false);

    // Split the half-size spectrum Z into the spectra of the even (E) and odd
    // (O) samples, then X[k] = E[k] + W^k O[k]. Written out in real
    // arithmetic: std::complex multiplication checks for NaN at every step.
    for (int k = 0; k <= m; ++k)
    {
        const auto& z = spectrum[(size_t) (k == m ? 0 : k)];
        const auto& y = spectrum[(size_t) (k == 0 ? 0 : m - k)];
        const double zr = z.real(), zi = z.imag(), mr = y.real(), mi = -y.imag(); // mirror = conj (Z[m - k])
        const double er = 0.5 * (zr + mr), ei = 0.5 * (zi + mi);
        const double orr = 0.5 * (zi - mi), oi = -0.5 * (zr - mr); // -j (z - mirror) / 2
        const double wr = k < m ? twiddles[(size_t) k].real() : -1.0;
        const double wi = k < m ? twiddles[(size_t) k].imag() : 0.0;
        data[2 * k] = static_cast<float> (er + (wr * orr - wi * oi));
        data[2 * k + 1] = static_cast<float> (ei + (wr * oi + wi * orr));
    }
}

} // namespace qh
