/*
 * Builds the programme sample by sample from closed-form parts; only the hats draw on a seeded
 * generator, so equal arguments give equal samples on one build.
 */
#include "support/Programme.h"

#include <cmath>
#include <random>

namespace qh::test
{

StereoProgramme movingProgramme (double fs, double seconds, double gainDb, uint32_t seed)
{
    const int n = static_cast<int> (seconds * fs);
    StereoProgramme p;
    p.sampleRate = fs;
    p.left.resize (static_cast<size_t> (n));
    p.right.resize (static_cast<size_t> (n));

    std::mt19937 engine (seed);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const double twoPi = 6.283185307179586, beat = 0.5, bar = 4.0 * beat;
    const double barLevelsDb[4] { 0.0, -5.0, -2.0, -8.0 };
    const double gain = std::pow (10.0, gainDb / 20.0);
    double hatState = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs;
        const double inBeat = std::fmod (t, beat);
        // Bars last 2 s and the index cycles through four levels, so at t = 5 s the bar is 2 and
        // sits at -2 dB.
        const int barIndex = static_cast<int> (t / bar) % 4;
        const double level = std::pow (10.0, barLevelsDb[barIndex] / 20.0);

        const double kick = 0.55 * std::exp (-inBeat * 14.0)
                          * std::sin (twoPi * (48.0 + 80.0 * std::exp (-inBeat * 30.0)) * inBeat);
        // Bass plays 55 Hz on the first two beats of each four and 73.4 Hz on the others, held at
        // 0.4 for the first 80 ms of each beat, under the kick.
        const double bassNote = (static_cast<int> (t / beat) % 4 < 2) ? 55.0 : 73.4;
        const double bass = 0.18 * std::sin (twoPi * bassNote * t) * (inBeat > 0.08 ? 1.0 : 0.4);
        const double white = noise (engine);
        const double hiss = white - hatState; // first difference: a bright hat
        hatState = white;
        // Shifting by half a beat puts each loud hat burst 0.25 s after a beat, lasting 40 ms.
        const double offBeat = std::fmod (t + beat / 2.0, beat);
        const double hat = (offBeat < 0.04 ? 0.22 : 0.015) * hiss;
        const double padL = 0.05 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 329.6 * t));
        const double padR = 0.05 * (std::sin (twoPi * 277.2 * t + 0.7) + std::sin (twoPi * 440.0 * t + 1.3));

        const double mid = level * (kick + bass);
        p.left[static_cast<size_t> (i)] = static_cast<float> (gain * (mid + level * (hat + padL)));
        p.right[static_cast<size_t> (i)] = static_cast<float> (gain * (mid + level * (0.8 * hat + padR)));
    }
    return p;
}

} // namespace qh::test
