#pragma once

#include <cstdint>
#include <vector>

// Test signals and measurements shared by every test area.
namespace qh::test
{

std::vector<float> sine (double frequency, double sampleRate, int length, double amplitude = 1.0, double phase = 0.0);
// Uniform white noise in [-amplitude, amplitude) from a fixed seed.
std::vector<float> whiteNoise (int length, double amplitude, uint32_t seed);
std::vector<float> impulse (int length, int position = 0, float value = 1.0f);
// Exponential sine sweep from f0 to f1 over the whole length.
std::vector<float> logSweep (double f0, double f1, double sampleRate, int length, double amplitude = 1.0);

// Magnitude in dB of the real FFT of x (zero-padded or cut to 2^order),
// one value per bin from 0 to N/2.
std::vector<double> fftMagnitudeDb (const std::vector<float>& x, int order);

double rms (const std::vector<float>& x, int start = 0, int end = -1);
float peakAbs (const std::vector<float>& x);
double toDb (double linear);

} // namespace qh::test
