/*
 * Builds one fixed test capture, one sample at a time. The noise generator has a fixed seed, so
 * every call returns the same samples. Both channels share the kick, the bass and the bar level;
 * they differ only in hat gain and pad pitches.
 */
#pragma once

#include "model/ListenRecords.h"

#include <cmath>
#include <random>

namespace qh::bench
{

// 20 s of programme for the listen benchmarks: kick, bass, off-beat hats and
// a stereo pad at 120 BPM, each bar at its own level so that momentary
// loudness moves.
inline qh::ListenCapture programme (double fs)
{
    // The length is truncated toward zero; at 44100 Hz it is 882000 samples.
    const int n = static_cast<int> (20.0 * fs);
    qh::ListenCapture c;
    c.sampleRate = fs;
    c.left.resize (static_cast<size_t> (n));
    c.right.resize (static_cast<size_t> (n));
    std::mt19937 engine (11);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const double twoPi = 6.283185307179586, beat = 0.5;
    const double barLevels[4] { 1.0, 0.56, 0.79, 0.4 };
    double hatState = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs, inBeat = std::fmod (t, beat);
        // A bar is four half-second beats, 2 s. At t = 5 s this is bar 2, so the level is 1.6 *
        // 0.79 = 1.264; the pattern repeats every 8 s.
        const double level = 1.6 * barLevels[static_cast<int> (t / (4.0 * beat)) % 4];
        // The kick's pitch falls from 128 Hz toward 48 Hz within each beat, while its amplitude
        // decays.
        const double kick = 0.55 * std::exp (-inBeat * 14.0) * std::sin (twoPi * (48.0 + 80.0 * std::exp (-inBeat * 30.0)) * inBeat);
        const double bass = 0.18 * std::sin (twoPi * 55.0 * t) * (inBeat > 0.08 ? 1.0 : 0.4);
        const double white = noise (engine);
        // The hat is the difference of successive noise draws. Shifted by half a beat, it is loud
        // for the first 40 ms after each off-beat and faint otherwise; hatState holds the previous
        // draw.
        const double hat = (std::fmod (t + beat / 2.0, beat) < 0.04 ? 0.22 : 0.015) * (white - hatState);
        hatState = white;
        const double padL = 0.05 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 329.6 * t));
        const double padR = 0.05 * (std::sin (twoPi * 277.2 * t) + std::sin (twoPi * 440.0 * t));
        c.left[static_cast<size_t> (i)] = static_cast<float> (level * (kick + bass + hat + padL));
        c.right[static_cast<size_t> (i)] = static_cast<float> (level * (kick + bass + 0.8 * hat + padR));
    }
    return c;
}

} // namespace qh::bench
