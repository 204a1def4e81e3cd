#pragma once

#include <cstdint>
#include <vector>

namespace qh::test
{

struct StereoProgramme
{
    std::vector<float> left, right;
    double sampleRate = 48000.0;
    int size() const { return static_cast<int> (left.size()); }
};

// Music-like stereo programme at 120 BPM: a pitched kick, a bass line,
// off-beat noise hats and a pad that differs between the channels. Each bar
// sits at its own level (a spread of about 8 dB, repeating every four bars)
// so that momentary loudness keeps moving, as in real music; a steady tone
// would park every reading in one histogram bin. Deterministic for a seed.
// gainDb scales the whole programme (0 dB peaks near -3 dBFS).
StereoProgramme movingProgramme (double sampleRate, double seconds, double gainDb = 0.0, uint32_t seed = 11);

} // namespace qh::test
