#include "dsp/LookaheadGainComputer.h"

#include "dsp/LogExp.h"

#include <algorithm>
#include <cmath>

namespace qh::dsp
{

namespace
{
// Envelopes below this many dB change no float gain; holding them at zero keeps
// long silences free of denormal arithmetic.
constexpr double envelopeFloor = 1e-15;
constexpr double ln10Over20 = 0.11512925464970228420;
} // namespace

void LookaheadGainComputer::prepare (int newMaxWindow, int newMaxDelay)
{
    maxWindow = std::max (newMaxWindow, 1);
    maxDelay = std::max (newMaxDelay, 0);
    minimumGains.assign ((size_t) (2 * maxWindow + 2), 1.0f);
    minimumStamps.assign ((size_t) (2 * maxWindow + 2), 0);
    average1.assign ((size_t) maxWindow, 1.0f);
    average2.assign ((size_t) maxWindow, 1.0f);
    extraDelay.assign ((size_t) maxDelay + 1, 1.0f);
    releaseEnvelope = slowEnvelope = 0.0;
    configure (std::min (maxWindow, 2), maxDelay, 1.0f);
}

void LookaheadGainComputer::configure (int newWindow, int delay, float initialGain)
{
    if (average1.empty())
        return;

    window = std::clamp (newWindow, 1, maxWindow);
    rampDelay = 2 * window - 2;
    span = 2 * window - 1;
    inverseWindow = 1.0 / window;

    front = 0;
    back = 1;
    minimumGains[0] = initialGain;
    minimumStamps[0] = 0;
    sampleCounter = 0;

    std::fill (average1.begin(), average1.end(), initialGain);
    std::fill (average2.begin(), average2.end(), initialGain);
    sum1 = sum2 = window * (double) initialGain;
    position1 = position2 = 0;
    resumCounter = 0;

    extraLength = std::clamp (delay - rampDelay, 0, maxDelay);
    std::fill (extraDelay.begin(), extraDelay.end(), initialGain);
    extraPosition = 0;

    gainEnvelope = -1.0; // forces the gain to follow the envelope on the next step
}

float LookaheadGainComputer::currentMinimum() const
{
    if (average1.empty())
        return 1.0f;

    // Only the entries in use: the parts of the rings beyond the current window
    // or delay hold values from an earlier configuration.
    float m = 1.0f;
    for (int i = 0; i < window; ++i)
        m = std::min ({ m, average1[(size_t) i], average2[(size_t) i] });
    for (int i = 0; i < extraLength; ++i)
        m = std::min (m, extraDelay[(size_t) i]);
    const int capacity = (int) minimumGains.size();
    for (int i = front; i != back; i = i + 1 == capacity ? 0 : i + 1)
        m = std::min (m, minimumGains[(size_t) i]);
    return m;
}

bool LookaheadGainComputer::sameStateAs (const LookaheadGainComputer& o) const
{
    if (releaseEnvelope != o.releaseEnvelope || slowEnvelope != o.slowEnvelope
        || releaseCoefficient != o.releaseCoefficient || riseCoefficient != o.riseCoefficient
        || fallCoefficient != o.fallCoefficient || adaptiveFactor != o.adaptiveFactor
        || window != o.window || rampDelay != o.rampDelay || span != o.span || inverseWindow != o.inverseWindow
        || maxWindow != o.maxWindow || maxDelay != o.maxDelay
        || minimumGains.size() != o.minimumGains.size() || average1.size() != o.average1.size()
        || extraDelay.size() != o.extraDelay.size()
        || front != o.front || back != o.back || sampleCounter != o.sampleCounter
        || sum1 != o.sum1 || sum2 != o.sum2 || position1 != o.position1 || position2 != o.position2
        || extraPosition != o.extraPosition || extraLength != o.extraLength
        || resumCounter != o.resumCounter || gainEnvelope != o.gainEnvelope || envelopeGain != o.envelopeGain)
        return false;

    for (int i = 0; i < window; ++i)
        if (average1[(size_t) i] != o.average1[(size_t) i] || average2[(size_t) i] != o.average2[(size_t) i])
            return false;
    for (int i = 0; i < extraLength; ++i)
        if (extraDelay[(size_t) i] != o.extraDelay[(size_t) i])
            return false;
    const int capacity = (int) minimumGains.size();
    for (int i = front; i != back; i = i + 1 == capacity ? 0 : i + 1)
        if (minimumGains[(size_t) i] != o.minimumGains[(size_t) i] || minimumStamps[(size_t) i] != o.minimumStamps[(size_t) i])
            return false;
    return true;
}

void LookaheadGainComputer::copyStateFrom (const LookaheadGainComputer& o)
{
    if (minimumGains.size() != o.minimumGains.size() || average1.size() != o.average1.size()
        || extraDelay.size() != o.extraDelay.size())
        return;

    releaseEnvelope = o.releaseEnvelope;
    slowEnvelope = o.slowEnvelope;
    releaseCoefficient = o.releaseCoefficient;
    riseCoefficient = o.riseCoefficient;
    fallCoefficient = o.fallCoefficient;
    adaptiveFactor = o.adaptiveFactor;
    window = o.window;
    rampDelay = o.rampDelay;
    span = o.span;
    inverseWindow = o.inverseWindow;
    maxWindow = o.maxWindow;
    maxDelay = o.maxDelay;
    front = o.front;
    back = o.back;
    sampleCounter = o.sampleCounter;
    sum1 = o.sum1;
    sum2 = o.sum2;
    position1 = o.position1;
    position2 = o.position2;
    extraPosition = o.extraPosition;
    extraLength = o.extraLength;
    resumCounter = o.resumCounter;
    gainEnvelope = o.gainEnvelope;
    envelopeGain = o.envelopeGain;

    std::copy (o.average1.begin(), o.average1.begin() + window, average1.begin());
    std::copy (o.average2.begin(), o.average2.begin() + window, average2.begin());
    std::copy (o.extraDelay.begin(), o.extraDelay.begin() + extraLength, extraDelay.begin());
    const int capacity = (int) minimumGains.size();
    for (int i = front; i != back; i = i + 1 == capacity ? 0 : i + 1)
    {
        minimumGains[(size_t) i] = o.minimumGains[(size_t) i];
        minimumStamps[(size_t) i] = o.minimumStamps[(size_t) i];
    }
}

// Both ways are worked out and one is picked, so that the compiler can use
// selects: on programme the attack and the release alternate at random.
double LookaheadGainComputer::followEnvelopes (double r)
{
    const double e = releaseEnvelope;
    const double target = adaptiveFactor * slowEnvelope;
    double released = (e - target) * releaseCoefficient + target;
    released = released < r ? r : released;
    released = released < envelopeFloor ? 0.0 : released;
    releaseEnvelope = r >= e ? r : released; // instant attack

    double s = slowEnvelope;
    s += (r - s) * (r > s ? riseCoefficient : fallCoefficient);
    slowEnvelope = s < envelopeFloor ? 0.0 : s;
    return releaseEnvelope;
}

float LookaheadGainComputer::process (double r)
{
    const double e = followEnvelopes (r);
    if (e != gainEnvelope)
    {
        gainEnvelope = e;
        envelopeGain = expOf (static_cast<float> (-e * ln10Over20));
    }
    return ramp (envelopeGain);
}

void LookaheadGainComputer::process (const double* reductions, float* gains, double* slowEnvelopes, int count)
{
    constexpr int chunk = 64;
    for (int start = 0; start < count; start += chunk)
    {
        const int n = std::min (chunk, count - start);
        alignas (64) float exponents[chunk];
        for (int i = 0; i < n; ++i)
        {
            exponents[i] = static_cast<float> (-followEnvelopes (reductions[start + i]) * ln10Over20);
            if (slowEnvelopes != nullptr)
                slowEnvelopes[start + i] = slowEnvelope;
        }
        float* g = gains + start;
        expBlock (exponents, g, n);
        gainEnvelope = releaseEnvelope;
        envelopeGain = g[n - 1];
        for (int i = 0; i < n; ++i)
            g[i] = ramp (g[i]);
    }
}

float LookaheadGainComputer::ramp (float g)
{
    // Sliding minimum over the last 2n - 1 samples.
    const int capacity = (int) minimumGains.size();
    ++sampleCounter;
    while (back != front)
    {
        const int last = back == 0 ? capacity - 1 : back - 1;
        if (minimumGains[(size_t) last] < g)
            break;
        back = last;
    }
    minimumGains[(size_t) back] = g;
    minimumStamps[(size_t) back] = sampleCounter;
    back = back + 1 == capacity ? 0 : back + 1;
    while (minimumStamps[(size_t) front] <= sampleCounter - span)
        front = front + 1 == capacity ? 0 : front + 1;
    const float m = minimumGains[(size_t) front];

    // Two moving averages of n turn the held minimum into a smooth ramp.
    sum1 += (double) m - average1[(size_t) position1];
    average1[(size_t) position1] = m;
    position1 = position1 + 1 == window ? 0 : position1 + 1;
    const float a1 = static_cast<float> (sum1 * inverseWindow);

    sum2 += (double) a1 - average2[(size_t) position2];
    average2[(size_t) position2] = a1;
    position2 = position2 + 1 == window ? 0 : position2 + 1;
    float a2 = static_cast<float> (sum2 * inverseWindow);

    // Running sums drift by rounding; re-sum them exactly now and then.
    if (++resumCounter == 65536)
    {
        resumCounter = 0;
        sum1 = sum2 = 0.0;
        for (int i = 0; i < window; ++i)
        {
            sum1 += average1[(size_t) i];
            sum2 += average2[(size_t) i];
        }
    }

    if (extraLength > 0)
    {
        const float delayed = extraDelay[(size_t) extraPosition];
        extraDelay[(size_t) extraPosition] = a2;
        extraPosition = extraPosition + 1 == extraLength ? 0 : extraPosition + 1;
        a2 = delayed;
    }

    return std::min (a2, 1.0f);
}

} // namespace qh::dsp
