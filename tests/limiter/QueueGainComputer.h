/*
 * Turns per-sample reductions in dB into gains, as an oracle for the limiter's look-ahead gain
 * path. follow updates a release envelope and a slow envelope. In chunks of 64, the envelope
 * becomes an exponent for expBlock, and ramp smooths the resulting gains. The ramp takes a sliding
 * minimum over span samples through a monotonic queue in a ring buffer, then two cascaded moving
 * averages of window length. Last come an optional extra delay and a clamp to 1. prepare must run
 * first to size the buffers; configure then resets all state to initialGain.
 */
#pragma once

#include "dsp/LogExp.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qh::test
{

// The look-ahead gain computer as it was with its sliding minimum kept in a
// monotonic queue of (gain, stamp): the oracle the block minimum must match
// bit for bit. Envelopes, exponentials, averages and delay as in the class
// under test.
class QueueGainComputer
{
public:
    void prepare (int newMaxWindow, int newMaxDelay)
    {
        maxWindow = std::max (newMaxWindow, 1);
        maxDelay = std::max (newMaxDelay, 0);
        // The queue's entries all have stamps within the last span samples, so at most span + 1 ≤
        // 2 * maxWindow entries are held after a push. This is below the capacity, so back never
        // meets front while entries remain, and back == front stays the empty test.
        minimumGains.assign ((size_t) (2 * maxWindow + 2), 1.0f);
        minimumStamps.assign ((size_t) (2 * maxWindow + 2), 0);
        average1.assign ((size_t) maxWindow, 1.0f);
        average2.assign ((size_t) maxWindow, 1.0f);
        extraDelay.assign ((size_t) maxDelay + 1, 1.0f);
        releaseEnvelope = slowEnvelope = 0.0;
        // Ends prepare by configuring a window of at most 2, with full delay and unit gain.
        configure (std::min (maxWindow, 2), maxDelay, 1.0f);
    }

    void configure (int newWindow, int delay, float initialGain)
    {
        window = std::clamp (newWindow, 1, maxWindow);
        // Each moving average adds window - 1 samples of delay. The extra delay therefore makes up
        // the rest: window 96 with delay 200 gives span 191 and extraLength 10, clamped to
        // 0..maxDelay.
        span = 2 * window - 1;
        inverseWindow = 1.0 / window;
        // The queue restarts holding one entry of initialGain at stamp 0.
        front = 0;
        back = 1;
        minimumGains[0] = initialGain;
        minimumStamps[0] = 0;
        sampleCounter = 0;
        std::fill (average1.begin(), average1.end(), initialGain);
        std::fill (average2.begin(), average2.end(), initialGain);
        // The sums start equal to the filled arrays' contents, so the first averages return
        // initialGain.
        sum1 = sum2 = window * (double) initialGain;
        position1 = position2 = 0;
        resumCounter = 0;
        extraLength = std::clamp (delay - (2 * window - 2), 0, maxDelay);
        std::fill (extraDelay.begin(), extraDelay.end(), initialGain);
        extraPosition = 0;
    }

    // Starts from 1, so the result never exceeds 1, and it takes the minimum over every buffer
    // that can still reach the output.
    float currentMinimum() const
    {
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

    // What the class under test does before its ramp, over a block.
    void process (const double* reductions, float* gains, double* slowEnvelopes, int count)
    {
        for (int start = 0; start < count; start += 64)
        {
            const int n = std::min (64, count - start);
            float exponents[64];
            for (int i = 0; i < n; ++i)
            {
                follow (reductions[start + i]);
                // 0.1151... is ln(10) / 20, so exp gives 10^(-dB / 20). For example, 6 dB gives
                // exp(-0.6908) ≈ 0.501.
                exponents[i] = static_cast<float> (-releaseEnvelope * 0.11512925464970228420);
                if (slowEnvelopes != nullptr)
                    slowEnvelopes[start + i] = slowEnvelope;
            }
            dsp::expBlock (exponents, gains + start, n);
            ramp (gains + start, n);
        }
    }

    // The ramp alone over given gains, in place.
    void ramp (float* gains, int count)
    {
        const int capacity = (int) minimumGains.size();
        for (int k = 0; k < count; ++k)
        {
            const float g = gains[k];
            ++sampleCounter;
            // Pops every entry not below the new gain, so equal gains keep only the newest. Gains
            // strictly increase from front to back, and the front holds the window minimum.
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
            // Drops entries older than span. With span 3 at counter 10, stamps 7 and below go, and
            // 8, 9 and 10 stay.
            while (minimumStamps[(size_t) front] <= sampleCounter - span)
                front = front + 1 == capacity ? 0 : front + 1;
            const float m = minimumGains[(size_t) front];

            sum1 += (double) m - average1[(size_t) position1];
            average1[(size_t) position1] = m;
            position1 = position1 + 1 == window ? 0 : position1 + 1;
            const float a1 = static_cast<float> (sum1 * inverseWindow);
            sum2 += (double) a1 - average2[(size_t) position2];
            average2[(size_t) position2] = a1;
            position2 = position2 + 1 == window ? 0 : position2 + 1;
            float a2 = static_cast<float> (sum2 * inverseWindow);
            // Every 65536 samples the running sums are rebuilt from the arrays, so rounding error
            // from add-and-subtract cannot build up.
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
                // Swapping through the ring outputs the value stored extraLength samples earlier.
                std::swap (a2, extraDelay[(size_t) extraPosition]);
                extraPosition = extraPosition + 1 == extraLength ? 0 : extraPosition + 1;
            }
            gains[k] = std::min (a2, 1.0f);
        }
    }

    double releaseEnvelope = 0.0, slowEnvelope = 0.0;
    // These are public for the test to set. The defaults are a release coefficient of 0, which
    // releases at once, and rise and fall coefficients of 1, which make the slow envelope equal r.
    double releaseCoefficient = 0.0, riseCoefficient = 1.0, fallCoefficient = 1.0, adaptiveFactor = 0.0;

private:
    // A reduction at or above the envelope is taken at once. Otherwise the envelope decays towards
    // adaptiveFactor times the slow envelope by releaseCoefficient, but never below r; with e = 6,
    // a target of 0 and r = 0 it becomes 6c. The slow envelope is a one-pole filter with separate
    // rise and fall coefficients. Both envelopes flush values below 1e-15 to zero.
    void follow (double r)
    {
        const double e = releaseEnvelope;
        const double target = adaptiveFactor * slowEnvelope;
        double released = (e - target) * releaseCoefficient + target;
        released = released < r ? r : released;
        released = released < 1e-15 ? 0.0 : released;
        releaseEnvelope = r >= e ? r : released;
        double s = slowEnvelope;
        s += (r - s) * (r > s ? riseCoefficient : fallCoefficient);
        slowEnvelope = s < 1e-15 ? 0.0 : s;
    }

    int window = 1, span = 1, maxWindow = 0, maxDelay = 0;
    double inverseWindow = 1.0;
    std::vector<float> minimumGains;
    std::vector<int64_t> minimumStamps;
    int front = 0, back = 0;
    int64_t sampleCounter = 0;
    std::vector<float> average1, average2, extraDelay;
    double sum1 = 0.0, sum2 = 0.0;
    int position1 = 0, position2 = 0, extraPosition = 0, extraLength = 0, resumCounter = 0;
};

} // namespace qh::test
