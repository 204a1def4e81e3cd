#pragma once

#include "listen/TrackAnalysis.h"
#include "model/ListenRecords.h"

namespace qh
{

// Measures the heard audio: loudness, peaks, tonal balance and stereo picture
// per third-octave band, low resonances, crest factors and level percentiles.
// Worker thread; owns every meter and buffer it uses and takes no lock.
// Under 3 seconds of audio the record comes back unmeasured.
TrackAnalysis analyseTrack (const ListenCapture& capture, bool forReference);

} // namespace qh
