#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace qh::dsp
{

void encodeMidSide (float* first, float* second, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const float l = first[i], r = second[i];
        first[i] = (l + r) * 0.5f;
        second[i] = (l - r) * 0.5f;
    }
}

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    const double half = x / 2.0;
    for (int k = 1; k <= 39; ++k)
    {
        const double f = half / k;
        term *= f * f;
        sum += term;
    }
    return sum;
}

double kaiserWindow (int n, int length, double beta)
{
    const double r = 2.0 * n / (length - 1) - 1.0;
    return besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
}

void complexMultiplyAccumulate (float* acc, const float* a, const float* b, int binCount)
{
    for (int i = 0; i < binCount; ++i)
    {
        const float ar = a[2 * i], ai = a[2 * i + 1];
        const float br = b[2 * i], bi = b[2 * i + 1];
        acc[2 * i] += ar * br - ai * bi;
        acc[2 * i + 1] += ar * bi + ai * br;
    }
}

} // namespace qh::dsp
