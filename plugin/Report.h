#pragma once

#include "model/ListenRecords.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace qh
{

// The report the editor shows: the headline and the notes that LISTEN, the
// snapshots, presets and the saved state write, with the counter that tells
// the editor they (or the snapshots and presets) changed.
struct Report
{
    // Guards the headline and notes, and the listen work's records. Held only
    // for copies and short rewrites; never taken by the audio thread.
    juce::CriticalSection lock;
    juce::String headline;              // under lock
    std::vector<ReportNote> notes;      // under lock
    std::atomic<int> changeCounter { 0 }; // bumped by message and worker; the editor reads it
};

} // namespace qh
