#pragma once

namespace qh
{

// One named loudness target of the LOUDNESS window.
struct LoudnessTarget
{
    const char* longLabel; // name, two blanks, number
    const char* shortLabel;
    float lufs;
    float ceilingDbtp;
};

constexpr int loudnessTargetCount = 6;
constexpr int referenceLoudnessChoice = 6; // the learned reference's loudness
constexpr int customLoudnessChoice = 7;    // any other tgt_lufs
constexpr int vinylLoudnessChoice = 5;

// The rows 0-5 of the loudness choice; 6 (reference) and 7 (custom) have no row.
extern const LoudnessTarget loudnessTargets[loudnessTargetCount];

} // namespace qh
