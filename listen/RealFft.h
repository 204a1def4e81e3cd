#pragma once

#include <complex>
#include <memory>
#include <vector>

namespace juce::dsp
{
class FFT;
}

namespace qh
{

// Forward transform of 2^order real samples, with the framework's output
// layout (interleaved real and imaginary parts of bins 0 .. N/2,
// unnormalised), computed through one complex transform of half the size.
// JUCE's own engine does a real transform as a full-size complex one, so
// this halves the cost of the analysis' frames. Zero input gives exactly
// zero bins, and equal inputs give bitwise equal bins.
class RealFft
{
public:
    explicit RealFft (int order);
    ~RealFft();

    int size() const { return n; }

    // data holds n samples on entry and n + 2 floats (bins 0 .. n/2) after.
    void forward (float* data);

private:
    int n;
    std::unique_ptr<juce::dsp::FFT> half;
    std::vector<std::complex<double>> twiddles; // exp (-2 pi j k / n), k < n/2
    std::vector<std::complex<float>> packed, spectrum;
};

} // namespace qh
