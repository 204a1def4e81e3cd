#pragma once

#include "dsp/CpuClones.h"

namespace qh::dsp
{

// The static transfer curve of a saturation type (0 Tape, 1 Tube,
// 2 Transformer); every curve has slope 1 at 0. The editor draws it; the
// module runs the same arithmetic four or eight samples at a time.
//   Tape         (tanh (x + 0.12) - tanh 0.12) / (1 - tanh^2 0.12)
//   Tube         t + 0.18 t^2, t = tanh x
//   Transformer  x / cbrt (1 + |x|^3)
double saturationCurve (int type, double x);

// The module's curve stage on one oversampled channel, in place: each sample
// s becomes s + (saturationCurve (type, s h) / h - s) mix with that sample's
// h, 1 / h and mix. Returns the larger of peak and the largest |s h|. Audio
// or worker thread.
using SaturationKernel = double (*) (int type, float* samples, const double* h, const double* inverseH,
                                     const double* mix, int count, double peak);

// The curve stage four (portable, AVX2) or eight (AVX-512) samples at a
// time; every kernel gives the same bits. One the CPU cannot run gives the
// portable one. Ask off the audio thread and keep the pointer.
SaturationKernel saturationKernel (CpuKernel kernel);

} // namespace qh::dsp
