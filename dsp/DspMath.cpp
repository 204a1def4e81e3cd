#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qh::dsp
{

// A float is NaN or infinite exactly when its exponent bits are all set; adding
// one to the exponent then carries into the top bit. Integer ORs over the
// block vectorise, and the loop has no branch.
bool allFinite (const float* x, int count)
{
    uint32_t carries = 0;
    for (int i = 0; i < count; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, x + i, sizeof (bits));
        carries |= (bits & 0x7f800000u) + 0x00800000u;
    }
    return (carries & 0x80000000u) == 0;
}

bool silenceNonFinite (float* x, int count)
{
    if (allFinite (x, count))
        return false;
    for (int i = 0; i < count; ++i)
        if (! std::isfinite (x[i]))
            x[i] = 0.0f;
    return true;
}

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
