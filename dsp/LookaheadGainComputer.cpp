#include "dsp/LookaheadGainComputer.h"

#include "dsp/LogExp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qh::dsp
{

namespace
{
// Envelopes below this many dB change no float gain; holding them at zero keeps
// long silences free of denormal arithmetic.
constexpr double envelopeFloor = 1e-15;
constexpr double ln10Over20 = 0.11512925464970228420;
constexpr float noGain = std::numeric_limits<float>::infinity(); // no minimum below it
} // namespace

void LookaheadGainComputer::prepare (int newMaxWindow, int newMaxDelay)
{
    maxWindow = std::max (newMaxWindow, 1);
    maxDelay = std::max (newMaxDelay, 0);
    blockGains.assign ((size_t) (2 * maxWindow - 1), noGain);
    suffixMinima.assign ((size_t) (2 * maxWindow), noGain);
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

    // initialGain stands for the gain just before the first one: the last
    // of a previous block that held nothing else.
    std::fill (suffixMinima.begin(), suffixMinima.begin() + span, initialGain);
    suffixMinima[(size_t) span] = noGain;
    blockFill = 0;
    prefixMinimum = noGain;
    lastMinimum = initialGain;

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
    // The window's gains yet to leave it are no lower than its minimum.
    return std::min (m, lastMinimum);
}

bool LookaheadGainComputer::sameStateAs (const LookaheadGainComputer& o) const
{
    if (releaseEnvelope != o.releaseEnvelope || slowEnvelope != o.slowEnvelope
        || releaseCoefficient != o.releaseCoefficient || riseCoefficient != o.riseCoefficient
        || fallCoefficient != o.fallCoefficient || adaptiveFactor != o.adaptiveFactor
        || window != o.window || rampDelay != o.rampDelay || span != o.span || inverseWindow != o.inverseWindow
        || maxWindow != o.maxWindow || maxDelay != o.maxDelay
        || blockGains.size() != o.blockGains.size() || average1.size() != o.average1.size()
        || extraDelay.size() != o.extraDelay.size()
        || blockFill != o.blockFill || prefixMinimum != o.prefixMinimum || lastMinimum != o.lastMinimum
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
    // What later minima read: this block so far and the rest of the last one.
    for (int i = 0; i < blockFill; ++i)
        if (blockGains[(size_t) i] != o.blockGains[(size_t) i])
            return false;
    for (int i = blockFill + 1; i < span; ++i)
        if (suffixMinima[(size_t) i] != o.suffixMinima[(size_t) i])
            return false;
    return true;
}

void LookaheadGainComputer::copyStateFrom (const LookaheadGainComputer& o)
{
    if (blockGains.size() != o.blockGains.size() || average1.size() != o.average1.size()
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
    blockFill = o.blockFill;
    prefixMinimum = o.prefixMinimum;
    lastMinimum = o.lastMinimum;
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
    std::copy (o.blockGains.begin(), o.blockGains.begin() + blockFill, blockGains.begin());
    std::copy (o.suffixMinima.begin() + blockFill + 1, o.suffixMinima.begin() + span + 1, suffixMinima.begin() + blockFill + 1);
}

namespace
{
struct Envelopes
{
    double release, slow;
    const double releaseCoefficient, riseCoefficient, fallCoefficient, adaptiveFactor;

    // One step for a reduction. Both ways are worked out and one is picked,
    // so that the compiler can use selects: on programme the attack and the
    // release alternate at random.
    void follow (double r)
    {
        const double e = release;
        const double target = adaptiveFactor * slow;
        double released = (e - target) * releaseCoefficient + target;
        released = released < r ? r : released;
        released = released < envelopeFloor ? 0.0 : released;
        release = r >= e ? r : released; // instant attack

        double s = slow;
        s += (r - s) * (r > s ? riseCoefficient : fallCoefficient);
        slow = s < envelopeFloor ? 0.0 : s;
    }
};
} // namespace

double LookaheadGainComputer::followEnvelopes (double r)
{
    Envelopes env { releaseEnvelope, slowEnvelope, releaseCoefficient, riseCoefficient, fallCoefficient, adaptiveFactor };
    env.follow (r);
    releaseEnvelope = env.release;
    slowEnvelope = env.slow;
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
    float g = envelopeGain;
    ramp (&g, 1);
    return g;
}

void LookaheadGainComputer::process (const double* reductions, float* gains, double* slowEnvelopes, int count)
{
    constexpr int chunk = 64;
    for (int start = 0; start < count; start += chunk)
    {
        const int n = std::min (chunk, count - start);
        alignas (64) float exponents[chunk];
        // In locals: the stores below might otherwise alias the members.
        Envelopes env { releaseEnvelope, slowEnvelope, releaseCoefficient, riseCoefficient, fallCoefficient, adaptiveFactor };
        for (int i = 0; i < n; ++i)
        {
            env.follow (reductions[start + i]);
            exponents[i] = static_cast<float> (-env.release * ln10Over20);
            if (slowEnvelopes != nullptr)
                slowEnvelopes[start + i] = env.slow;
        }
        releaseEnvelope = env.release;
        slowEnvelope = env.slow;
        float* g = gains + start;
        expBlock (exponents, g, n);
        gainEnvelope = releaseEnvelope;
        envelopeGain = g[n - 1];
        ramp (g, n);
    }
}

// In place: gains in, gains out. The state lives in locals for the loop, so
// the compiler keeps it in registers rather than in the object, which the
// stores into the rings might alias.
void LookaheadGainComputer::ramp (float* gains, int count)
{
    float* const blockNow = blockGains.data();
    float* const suffix = suffixMinima.data();
    float* const ring1 = average1.data();
    float* const ring2 = average2.data();
    float* const extra = extraDelay.data();
    const int n = window, spanNow = span, extraNow = extraLength;
    const double inverse = inverseWindow;
    int fill = blockFill, p1 = position1, p2 = position2, pe = extraPosition, resum = resumCounter;
    float prefix = prefixMinimum, m = lastMinimum;
    double s1 = sum1, s2 = sum2;

    for (int k = 0; k < count; ++k)
    {
        const float g = gains[k];

        // Sliding minimum over the last 2n - 1 samples.
        if (g == g)
        {
            blockNow[fill] = g;
            prefix = g < prefix ? g : prefix;
            const float rest = suffix[fill + 1];
            m = rest < prefix ? rest : prefix;
        }
        else
        {
            m = g;
            std::fill (blockNow, blockNow + fill + 1, noGain);
            std::fill (suffix + fill + 1, suffix + spanNow, noGain);
            prefix = noGain;
        }
        if (++fill == spanNow)
        {
            float below = noGain;
            for (int i = spanNow - 1; i >= 0; --i)
            {
                below = blockNow[i] < below ? blockNow[i] : below;
                suffix[i] = below;
            }
            fill = 0;
            prefix = noGain;
        }

        // Two moving averages of n turn the held minimum into a smooth ramp.
        s1 += (double) m - ring1[p1];
        ring1[p1] = m;
        p1 = p1 + 1 == n ? 0 : p1 + 1;
        const float a1 = static_cast<float> (s1 * inverse);

        s2 += (double) a1 - ring2[p2];
        ring2[p2] = a1;
        p2 = p2 + 1 == n ? 0 : p2 + 1;
        float a2 = static_cast<float> (s2 * inverse);

        // Running sums drift by rounding; re-sum them exactly now and then.
        if (++resum == 65536)
        {
            resum = 0;
            s1 = s2 = 0.0;
            for (int i = 0; i < n; ++i)
            {
                s1 += ring1[i];
                s2 += ring2[i];
            }
        }

        if (extraNow > 0)
        {
            const float delayed = extra[pe];
            extra[pe] = a2;
            pe = pe + 1 == extraNow ? 0 : pe + 1;
            a2 = delayed;
        }

        gains[k] = std::min (a2, 1.0f);
    }

    blockFill = fill;
    prefixMinimum = prefix;
    lastMinimum = m;
    position1 = p1;
    position2 = p2;
    extraPosition = pe;
    resumCounter = resum;
    sum1 = s1;
    sum2 = s2;
}

} // namespace qh::dsp
