/*
 * A sample-by-sample reference limiter for checking a block-wise limiter, with fixed settings
 * chosen at construction. Each sample is scaled by the input gain and fed to a first true-peak
 * detector per channel. The linked level drives two per-channel first-stage gain computers, and
 * their gains are applied to a delayed copy of the signal. A second detector and one shared
 * second-stage computer then catch what is left, and the result is clamped to the ceiling.
 * Reduction and peak figures are collected per sample and per 10 ms interval.
 */
#pragma once

#include "dsp/ModuleSettings.h"
#include "dsp/TruePeakDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qh::test
{

// The limiter worked out sample by sample, as plainly as it reads: the C
// library's log10 and pow for every decibel, the sliding minimum searched
// in full every sample, and the detectors one push at a time. An oracle for
// the block-wise, vectorised limiter, which must agree with it to float
// rounding. Fixed settings from the start (no knob moves).
class ReferenceLimiter
{
public:
    ReferenceLimiter (const dsp::LimiterSettings& s, double sampleRate) : fs (sampleRate)
    {
        // nMax is half the 5 ms lookahead, rounded up; d1 is its 2n-2 span. At 48 kHz: 240 gives
        // nMax 121 and d1 240, b 12 gives d2 22, and latency is (240 + 8) + (22 + 24) = 294.
        const int nMax = static_cast<int> ((std::max (std::lround (0.005 * fs), 2L) + 2) / 2);
        d1 = 2 * nMax - 2;
        const int b = static_cast<int> (std::max (std::lround (0.00025 * fs), 3L));
        d2 = 2 * b - 2;
        latency = (d1 + 8) + (d2 + 24);
        // The user's lookahead is halved the same way and capped at nMax. At 48 kHz, 1 ms gives a
        // window of 25; the Computer pads the rest of d1 with its extra delay.
        const int window = std::min (static_cast<int> ((std::max (std::lround (s.lookaheadMs * 0.001 * fs), 2L) + 2) / 2), nMax);

        const double rel = std::max (s.releaseMs * 0.001, 0.001);
        // With a 100 ms release: rel 0.1 s, rise 0.05 s, fall 0.5 s. The floors of 0.02 s and 0.4
        // s apply below 40 ms and 80 ms.
        const double rise = std::max (rel / 2.0, 0.02), fall = std::max (5.0 * rel, 0.4);
        for (auto& c : stage1)
            c = Computer (window, d1, std::exp (-1.0 / (rel * fs)), 1.0 - std::exp (-1.0 / (rise * fs)),
                          1.0 - std::exp (-1.0 / (fall * fs)), std::clamp (s.adaptivePercent / 100.0, 0.0, 1.0));
        // Stage two releases over 10 ms. Its rise and fall of 1.0 make the slow envelope track the
        // input at once, and its adaptive share is zero.
        stage2 = Computer (b, d2, std::exp (-1.0 / (0.01 * fs)), 1.0, 1.0, 0.0);

        gain = std::pow (10.0, s.gainDb / 20.0);
        ceiling = std::pow (10.0, s.ceilingDb / 20.0);
        link = std::clamp (s.linkPercent / 100.0, 0.0, 1.0);
        for (int ch = 0; ch < 2; ++ch)
        {
            delay1[ch].assign (static_cast<size_t> (d1), 0.0f);
            delay2[ch].assign (static_cast<size_t> (d2), 0.0f);
        }
    }

    // Public results: reductionSum / sampleCount is the mean reduction in dB, and reductionMax is
    // the worst single sample.
    int latency = 0;
    double reductionSum = 0.0, reductionMax = 0.0;
    int64_t sampleCount = 0;
    std::vector<float> reductionHistory, inputPeakHistory, outputPeakHistory;

    void process (float* left, float* right, int count)
    {
        float* io[2] = { left, right };
        // One history entry per 10 ms, 480 samples at 48 kHz. The counter persists across calls,
        // so a partial interval carries into the next call.
        const int interval = std::max (static_cast<int> (0.01 * fs), 1);
        for (int i = 0; i < count; ++i)
        {
            float w[2], a[2];
            double level[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                w[ch] = static_cast<float> (io[ch][i] * gain);
                const float p = detector1[ch].push (w[ch], a[ch]);
                // The level is the largest of |a|, this push's detector return and the previous
                // push's return.
                level[ch] = std::max ({ static_cast<double> (std::abs (a[ch])), previous1[ch], static_cast<double> (p) });
                previous1[ch] = p;
            }
            const double linked = std::max (level[0], level[1]);
            float g1[2], s1[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                // link blends each channel's own level with the louder of the two. Levels 0.5 and
                // 1.2 at link 0.5 give 0.85 and 1.2; at link 1 both get 1.2.
                g1[ch] = stage1[ch].process (reductionDb ((1.0 - link) * level[ch] + link * linked, ceiling));
                s1[ch] = delayed (delay1[ch], position1, a[ch]) * g1[ch];
            }
            // Both channels share one position and advance it once per sample, so their delay
            // lines stay aligned.
            position1 = (position1 + 1) % d1;

            double level2 = 0.0;
            float a2[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                const float q = detector2[ch].push (s1[ch], a2[ch]);
                level2 = std::max ({ level2, static_cast<double> (std::abs (a2[ch])), previous2[ch], static_cast<double> (q) });
                previous2[ch] = q;
            }
            // Stage two sees the louder channel only, so its gain is fully linked. Its threshold
            // sits about 0.02 dB under the ceiling.
            const float g2 = stage2.process (reductionDb (level2, 0.9977 * ceiling));
            const float c = static_cast<float> (ceiling);
            float y[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                y[ch] = std::clamp (delayed (delay2[ch], position2, a2[ch]) * g2, -c, c);
                io[ch][i] = y[ch];
            }
            position2 = (position2 + 1) % d2;

            const double total = static_cast<double> (std::min (g1[0], g1[1])) * g2;
            // Reduction in positive dB: a total of 0.5 gives 6.02 dB. The 1e-12 floor caps it at
            // 240 dB.
            const double reduction = total >= 1.0 ? 0.0 : -20.0 * std::log10 (std::max (total, 1e-12));
            reductionSum += reduction;
            reductionMax = std::max (reductionMax, reduction);
            ++sampleCount;
            intervalReduction = std::max (intervalReduction, reduction);
            intervalIn = std::max ({ intervalIn, std::abs (w[0]), std::abs (w[1]) });
            intervalOut = std::max ({ intervalOut, std::abs (y[0]), std::abs (y[1]) });
            if (++intervalCounter >= interval)
            {
                reductionHistory.push_back (static_cast<float> (intervalReduction));
                // Interval peaks in dBFS, floored at -240 dB so that silence stays finite.
                inputPeakHistory.push_back (static_cast<float> (20.0 * std::log10 (std::max (static_cast<double> (intervalIn), 1e-12))));
                outputPeakHistory.push_back (static_cast<float> (20.0 * std::log10 (std::max (static_cast<double> (intervalOut), 1e-12))));
                intervalCounter = 0;
                intervalReduction = 0.0;
                intervalIn = intervalOut = 0.0f;
            }
        }
    }

private:
    // Positive dB above the threshold, for example level 2.0 over 1.0 gives 6.02 dB; at or below
    // the threshold it gives 0.
    static double reductionDb (double level, double threshold)
    {
        return level > threshold ? 20.0 * std::log10 (level / threshold) : 0.0;
    }

    // A delay line of its buffer's length, all lines of one stage stepping together.
    static float delayed (std::vector<float>& line, int position, float x)
    {
        // Read before write: the returned sample went in one line length of calls ago, and zeros
        // come out until the line has filled once.
        const float out = line[static_cast<size_t> (position)];
        line[static_cast<size_t> (position)] = x;
        return out;
    }

    // Release envelope, slow envelope, gain, the minimum over the last 2n - 1
    // gains, two running averages of n, the delay that pads to the stage's.
    struct Computer
    {
        Computer() = default;
        Computer (int window, int delay, double releaseC, double riseC, double fallC, double adaptive)
            : n (window), rc (releaseC), rise (riseC), fall (fallC), adapt (adaptive),
              recent (static_cast<size_t> (2 * window - 1), 1.0f), average1 (static_cast<size_t> (window), 1.0f),
              average2 (static_cast<size_t> (window), 1.0f), sum1 (window), sum2 (window),
              extra (static_cast<size_t> (std::max (delay - (2 * window - 2), 0)), 1.0f)
        {
        }

        float process (double r)
        {
            // Attack is instant. Release decays e toward adapt * s, the adaptive share of the slow
            // envelope, and never drops below the current request r.
            e = r >= e ? r : std::max ((e - adapt * s) * rc + adapt * s, r);
            s += (r - s) * (r > s ? rise : fall);
            const float g = static_cast<float> (std::pow (10.0, -e / 20.0));

            recent[static_cast<size_t> (counter % static_cast<int64_t> (recent.size()))] = g;
            // The minimum is searched over all 2n-1 slots. The slots start at 1.0, so the early
            // output stays at unity until real gains fill them.
            const float m = *std::min_element (recent.begin(), recent.end());
            const auto at = static_cast<size_t> (counter % n);
            // Two running box averages of n share one index. Each sum starts at n, matching
            // buffers of n ones, so the first average is exactly 1.
            sum1 += static_cast<double> (m) - average1[at];
            average1[at] = m;
            const float a1 = static_cast<float> (sum1 / n);
            sum2 += static_cast<double> (a1) - average2[at];
            average2[at] = a1;
            float a2 = static_cast<float> (sum2 / n);
            ++counter;
            if (! extra.empty())
            {
                // Swapping with the extra ring returns the value stored extra.size() calls ago,
                // which pads the minimum-and-averages delay up to the stage's delay line.
                const auto k = static_cast<size_t> ((counter - 1) % static_cast<int64_t> (extra.size()));
                std::swap (a2, extra[k]);
            }
            // Caps the result at unity in case float rounding of the averages exceeds 1.
            return std::min (a2, 1.0f);
        }

        // The defaults describe an idle computer for the arrays before the constructor reassigns
        // them.
        int n = 1;
        double rc = 0.0, rise = 1.0, fall = 1.0, adapt = 0.0, e = 0.0, s = 0.0;
        std::vector<float> recent, average1, average2;
        double sum1 = 1.0, sum2 = 1.0;
        std::vector<float> extra;
        int64_t counter = 0;
    };

    double fs;
    int d1 = 0, d2 = 0;
    double gain = 1.0, ceiling = 1.0, link = 1.0;
    dsp::TruePeakDetector<16> detector1[2];
    dsp::TruePeakDetector<48> detector2[2];
    Computer stage1[2], stage2;
    // The detector return from the previous sample, per channel, used in the next sample's level.
    double previous1[2] {}, previous2[2] {};
    std::vector<float> delay1[2], delay2[2];
    int position1 = 0, position2 = 0;
    int intervalCounter = 0;
    double intervalReduction = 0.0;
    float intervalIn = 0.0f, intervalOut = 0.0f;
};

} // namespace qh::test
