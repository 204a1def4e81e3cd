#pragma once

#include <vector>

namespace qh::test
{

// The strongest spectral line between loHz and hiHz that is not a harmonic of
// the fundamental, in dB relative to the fundamental. x holds a steady state
// of at least 2^order samples; the fundamental must sit exactly on an FFT bin
// so that no window is needed and every alias lands on a bin too.
double worstAliasDb (const std::vector<float>& x, double fundamentalHz, double sampleRate, int order,
                     double loHz, double hiHz);

} // namespace qh::test
