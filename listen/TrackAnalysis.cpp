/*
 * Defines the third-octave centre table and the codec that stores a TrackAnalysis as text. The
 * static asserts pin the record's layout, so its raw bytes can serve as the saved format.
 * analysisToBase64 writes those bytes as framework memory-block text. analysisFromBase64 checks,
 * in order, the size prefix, the decoded size, the version and isValidAnalysis; once the prefix is
 * a positive count, any failed check gives a default record rather than no record.
 */
#include "listen/TrackAnalysis.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace qh
{

// Ascending nominal centres, one per band index; targetCurveAt reads these by band to choose its
// tilts.
const float thirdOctaveCentres[thirdOctaveBandCount] = {
    20.0f, 25.0f, 31.5f, 40.0f, 50.0f, 63.0f, 80.0f, 100.0f, 125.0f, 160.0f,
    200.0f, 250.0f, 315.0f, 400.0f, 500.0f, 630.0f, 800.0f, 1000.0f, 1250.0f, 1600.0f,
    2000.0f, 2500.0f, 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f, 10000.0f, 12500.0f, 16000.0f,
    20000.0f
};

// The saved-state format is these bytes; the compiler must not move a field.
static_assert (std::is_standard_layout_v<TrackAnalysis> && std::is_trivially_copyable_v<TrackAnalysis>);
static_assert (sizeof (TrackAnalysis) == TrackAnalysis::byteSize);
static_assert (offsetof (TrackAnalysis, version) == 0);
static_assert (offsetof (TrackAnalysis, measured) == 4);
static_assert (offsetof (TrackAnalysis, forReference) == 5);
static_assert (offsetof (TrackAnalysis, padding) == 6);
static_assert (offsetof (TrackAnalysis, sampleRate) == 8);
static_assert (offsetof (TrackAnalysis, secondsHeard) == 16);
static_assert (offsetof (TrackAnalysis, tempoBpm) == 20);
static_assert (offsetof (TrackAnalysis, integratedLufs) == 24);
static_assert (offsetof (TrackAnalysis, loudnessRangeLu) == 28);
static_assert (offsetof (TrackAnalysis, truePeakDbtp) == 32);
static_assert (offsetof (TrackAnalysis, samplePeakDb) == 36);
static_assert (offsetof (TrackAnalysis, plrDb) == 40);
static_assert (offsetof (TrackAnalysis, maxMomentaryLufs) == 44);
// Each array starts where the previous field ends: bandLevelDb at 48 plus 31 floats of 4 bytes
// puts sideMinusMidDb at 172, and the last array, 952 plus 21 floats, puts levelPercentilesHpDb at
// 1036 and the end at 1120.
static_assert (offsetof (TrackAnalysis, bandLevelDb) == 48);
static_assert (offsetof (TrackAnalysis, sideMinusMidDb) == 172);
static_assert (offsetof (TrackAnalysis, bandCorrelation) == 296);
static_assert (offsetof (TrackAnalysis, bandP50Db) == 420);
static_assert (offsetof (TrackAnalysis, bandP90Db) == 544);
static_assert (offsetof (TrackAnalysis, bandP98Db) == 668);
static_assert (offsetof (TrackAnalysis, tonalP90Db) == 792);
static_assert (offsetof (TrackAnalysis, resonanceHz) == 916);
static_assert (offsetof (TrackAnalysis, resonanceDb) == 928);
static_assert (offsetof (TrackAnalysis, resonanceCount) == 940);
static_assert (offsetof (TrackAnalysis, crestLowDb) == 944);
static_assert (offsetof (TrackAnalysis, crestHighDb) == 948);
static_assert (offsetof (TrackAnalysis, levelPercentilesDb) == 952);
static_assert (offsetof (TrackAnalysis, levelPercentilesHpDb) == 1036);
// The flags must be single bytes for the offsets 4, 5 and 6 above to hold.
static_assert (sizeof (TrackAnalysis::measured) == 1 && sizeof (TrackAnalysis::forReference) == 1);

namespace
{
// A count of zero gives true.
bool allFinite (const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (! std::isfinite (values[i]))
            return false;
    return true;
}

// The array reference carries its length, so every member array is checked in full without a
// separate count.
template <size_t N>
bool allFinite (const float (&values)[N])
{
    return allFinite (values, static_cast<int> (N));
}
} // namespace

// The version is not checked here; analysisFromBase64 compares it separately.
bool isValidAnalysis (const TrackAnalysis& a)
{
    // The flags are uint8_t, so any byte a saved project holds reaches this test.
    if (a.measured > 1 || a.forReference > 1)
        return false;
    // resonanceHz and resonanceDb have three entries, so a count of 0 to 3 keeps every use in
    // bounds.
    if (a.resonanceCount < 0 || a.resonanceCount > 3)
        return false;
    if (! std::isfinite (a.sampleRate))
        return false;

    const float scalars[] = { a.secondsHeard, a.tempoBpm, a.integratedLufs, a.loudnessRangeLu,
                              a.truePeakDbtp, a.samplePeakDb, a.plrDb, a.maxMomentaryLufs,
                              a.crestLowDb, a.crestHighDb };
    return allFinite (scalars) && allFinite (a.bandLevelDb) && allFinite (a.sideMinusMidDb)
        && allFinite (a.bandCorrelation) && allFinite (a.bandP50Db) && allFinite (a.bandP90Db)
        && allFinite (a.bandP98Db) && allFinite (a.tonalP90Db) && allFinite (a.resonanceHz)
        && allFinite (a.resonanceDb) && allFinite (a.levelPercentilesDb)
        && allFinite (a.levelPercentilesHpDb);
}

juce::String analysisToBase64 (const TrackAnalysis& analysis)
{
    // A local copy lets the padding be zeroed without touching the caller's record, so equal
    // records encode to equal text.
    TrackAnalysis copy = analysis;
    copy.padding[0] = copy.padding[1] = 0;
    return juce::MemoryBlock (&copy, sizeof (copy)).toBase64Encoding();
}

std::optional<TrackAnalysis> analysisFromBase64 (const juce::String& text)
{
    // The text is the byte count, a dot, then the encoded bytes; without a dot there is no block
    // at all.
    const int dot = text.indexOfChar ('.');
    if (dot < 0)
        return std::nullopt;

    const auto count = text.substring (0, dot);
    // This compares text, not numbers: "01120" differs from "1120", reads as 1120 and so gives the
    // default record, while "0" or "abc" give no record.
    if (count != juce::String (TrackAnalysis::byteSize))
    {
        // A block of another size is not an analysis; nothing in it is read.
        if (count.getLargeIntValue() > 0)
            return TrackAnalysis {};
        return std::nullopt;
    }

    juce::MemoryBlock block;
    // fromBase64Encoding parses the whole text, prefix included, so the decoded size is checked
    // again.
    if (! block.fromBase64Encoding (text) || block.getSize() != sizeof (TrackAnalysis))
        return TrackAnalysis {};

    TrackAnalysis record;
    // The record is trivially copyable, so copying the bytes reconstructs it.
    std::memcpy (&record, block.getData(), sizeof (record));
    if (record.version != TrackAnalysis::currentVersion || ! isValidAnalysis (record))
        return TrackAnalysis {};
    return record;
}

} // namespace qh
