#pragma once

#include "plugin/ListenRecords.h"

#include <array>
#include <cmath>
#include <random>

namespace qh::bench
{

// 20 s of stereo programme at 128 BPM: kick, bass, noisy hats and a pad
// chord, with a slightly different mix per channel. Each bar in turn takes
// the next of four levels, so that momentary loudness can move as in music.
inline ListenCapture programme (double fs, std::array<double, 4> barLevels = { 1.0, 1.0, 1.0, 1.0 })
{
    const int n = static_cast<int> (20.0 * fs);
    ListenCapture c;
    c.sampleRate = fs;
    c.left.resize (static_cast<size_t> (n));
    c.right.resize (static_cast<size_t> (n));
    std::mt19937 engine (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double beat = 60.0 / 128.0, twoPi = 6.283185307179586;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs;
        const double inBeat = std::fmod (t, beat);
        const double level = barLevels[static_cast<size_t> (static_cast<int> (t / (4.0 * beat)) % 4)];
        const double kick = std::exp (-inBeat * 18.0) * std::sin (twoPi * (50.0 + 90.0 * std::exp (-inBeat * 30.0)) * inBeat);
        const double bass = 0.25 * std::sin (twoPi * 55.0 * t) * (inBeat > 0.1 ? 1.0 : 0.3);
        const double hat = std::fmod (t + beat / 2.0, beat) < 0.03 ? 0.15 : 0.02;
        const double pad = 0.06 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.2 * t) + std::sin (twoPi * 329.6 * t));
        const float nl = noise (engine), nr = noise (engine);
        c.left[(size_t) i] = static_cast<float> (level * (0.5 * kick + bass + hat * nl + pad));
        c.right[(size_t) i] = static_cast<float> (level * (0.5 * kick + bass + hat * nr + 0.9 * pad));
    }
    return c;
}

} // namespace qh::bench
