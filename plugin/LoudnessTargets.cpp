/*
 * Defines the six named loudness targets; each has a long and a short label, an integrated LUFS
 * target and a -1 dBTP ceiling.
 */
#include "plugin/LoudnessTargets.h"

namespace qh
{

// Row position is the choice index, so the Vinyl row sits at index 5, matching
// vinylLoudnessChoice.
const LoudnessTarget loudnessTargets[loudnessTargetCount] {
    { "Streaming  -14 LUFS", "Streaming", -14.0f, -1.0f },
    { "Apple Music  -16 LUFS", "Apple Music", -16.0f, -1.0f },
    { "Balanced  -11 LUFS", "Balanced", -11.0f, -1.0f },
    { "Club  -9 LUFS", "Club", -9.0f, -1.0f },
    { "Loud club  -7 LUFS", "Loud club", -7.0f, -1.0f },
    { "Vinyl  -12 LUFS", "Vinyl", -12.0f, -1.0f },
};

} // namespace qh
