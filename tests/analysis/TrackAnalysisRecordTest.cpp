/*
 * Checks the saved form of a TrackAnalysis record: its size, default values and field offsets, a
 * base64 round trip that JUCE's own MemoryBlock decoder reads back identically, and how
 * isValidAnalysis and analysisFromBase64 treat spoiled, resized and unparseable input. The helpers
 * build a record with a different value in every field and compare two records byte by byte,
 * skipping the padding, so any moved or altered byte fails a test. Across the tests, text that
 * cannot be parsed gives no value at all, while a parseable block of the wrong size or version, or
 * holding impossible values, gives the default record.
 */
#include "listen/TrackAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace qh;

namespace
{
// A record with a distinct value in every field, so a misplaced byte shows.
TrackAnalysis distinctRecord()
{
    TrackAnalysis a;
    a.measured = 1;
    a.forReference = 1;
    a.sampleRate = 96000.0;
    a.secondsHeard = 19.5f;
    a.tempoBpm = 120.0f;
    a.integratedLufs = -8.25f;
    a.loudnessRangeLu = 4.5f;
    a.truePeakDbtp = -0.3f;
    a.samplePeakDb = -0.5f;
    a.plrDb = 7.95f;
    a.maxMomentaryLufs = -5.5f;
    // Each of the 31 bands gets its own value in every array, so a shifted array shows up as a
    // wrong value rather than a matching one.
    for (int i = 0; i < 31; ++i)
    {
        a.bandLevelDb[i] = -10.0f - i;
        a.sideMinusMidDb[i] = -20.0f - i;
        a.bandCorrelation[i] = 1.0f - 0.01f * i;
        a.bandP50Db[i] = -30.0f - i;
        a.bandP90Db[i] = -40.0f - i;
        a.bandP98Db[i] = -50.0f - i;
        a.tonalP90Db[i] = 0.5f * i;
    }
    a.resonanceHz[0] = 45.0f;
    a.resonanceHz[1] = 71.0f;
    a.resonanceDb[0] = 6.0f;
    a.resonanceDb[1] = 3.5f;
    // The count of 2 matches the two filled resonance slots; the validation test relies on this
    // record being valid as built.
    a.resonanceCount = 2;
    a.crestLowDb = 9.0f;
    a.crestHighDb = 13.0f;
    // The 21 percentiles give the last high-pass entry -35 + 20 = -15, which the layout test reads
    // back from the final four bytes.
    for (int i = 0; i < 21; ++i)
    {
        a.levelPercentilesDb[i] = -30.0f + i;
        a.levelPercentilesHpDb[i] = -35.0f + i;
    }
    return a;
}

juce::String encodeBytes (const TrackAnalysis& a)
{
    // Encodes the raw bytes directly, bypassing analysisToBase64, so the tests can save records
    // that the library itself would never write.
    return juce::MemoryBlock (&a, sizeof (a)).toBase64Encoding();
}

bool sameFields (const TrackAnalysis& a, const TrackAnalysis& b)
{
    // Bytes 6 and 7 are padding and not significant.
    const auto* x = reinterpret_cast<const char*> (&a);
    const auto* y = reinterpret_cast<const char*> (&b);
    // Two memcmp calls compare bytes 0 to 5 and then byte 8 to the end, so whatever the padding
    // holds never affects the result.
    return std::memcmp (x, y, 6) == 0 && std::memcmp (x + 8, y + 8, sizeof (TrackAnalysis) - 8) == 0;
}
} // namespace

TEST (TrackAnalysisRecord, DefaultsAndByteLayout)
{
    const TrackAnalysis a;
    // A size change moves every field after it and breaks the saved format, so the size is pinned
    // here.
    EXPECT_EQ (sizeof (a), 1120u);
    EXPECT_EQ (a.version, 1);
    EXPECT_EQ (a.measured, 0);
    EXPECT_EQ (a.forReference, 0);
    EXPECT_EQ (a.sampleRate, 48000.0);
    EXPECT_EQ (a.tempoBpm, 120.0f);
    EXPECT_EQ (a.integratedLufs, -100.0f);
    EXPECT_EQ (a.truePeakDbtp, -100.0f);
    EXPECT_EQ (a.samplePeakDb, -100.0f);
    EXPECT_EQ (a.maxMomentaryLufs, -100.0f);
    EXPECT_EQ (a.loudnessRangeLu, 0.0f);
    EXPECT_EQ (a.plrDb, 0.0f);

    // From offset 48 on every byte is zero.
    const auto* bytes = reinterpret_cast<const unsigned char*> (&a);
    // The non-zero defaults checked above all lie before offset 48; from there to byte 1119 every
    // default is zero.
    for (size_t i = 48; i < sizeof (a); ++i)
        ASSERT_EQ (bytes[i], 0) << "byte " << i;

    // Little-endian fields where the saved format puts them.
    const auto b = distinctRecord();
    const auto* raw = reinterpret_cast<const unsigned char*> (&b);
    int32_t version = 0, count = 0;
    float lufs = 0, lastHp = 0;
    double rate = 0;
    // memcpy reads each field at its fixed offset without alignment or aliasing concerns: version
    // at 0, rate at 8, integrated loudness at 24, resonance count at 940, and the last float at
    // 1116 = 1120 - 4.
    std::memcpy (&version, raw, 4);
    std::memcpy (&rate, raw + 8, 8);
    std::memcpy (&lufs, raw + 24, 4);
    std::memcpy (&count, raw + 940, 4);
    std::memcpy (&lastHp, raw + 1116, 4);
    EXPECT_EQ (version, 1);
    // The byte at offset 4 holds a one-byte flag, which distinctRecord sets to 1.
    EXPECT_EQ (raw[4], 1);
    EXPECT_EQ (rate, 96000.0);
    EXPECT_EQ (lufs, -8.25f);
    EXPECT_EQ (count, 2);
    EXPECT_EQ (lastHp, -15.0f);
}

TEST (TrackAnalysisRecord, Base64RoundTripInTheFrameworkForm)
{
    const auto a = distinctRecord();
    const auto text = analysisToBase64 (a);
    EXPECT_TRUE (text.startsWith ("1120."));
    // The text is the byte count, a dot, then 6 bits per character: 1120 bytes are 8960 bits,
    // which need ceil(8960 / 6) = 1494 characters, after the 5 characters of "1120.".
    EXPECT_EQ (text.length(), 5 + 1494);

    // The framework's own decoder reads back the same bytes.
    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (text));
    ASSERT_EQ (block.getSize(), 1120u);
    TrackAnalysis viaFramework;
    std::memcpy (&viaFramework, block.getData(), 1120);
    EXPECT_TRUE (sameFields (viaFramework, a));
    // The framework's copy keeps the padding byte at zero.
    EXPECT_EQ (static_cast<const unsigned char*> (block.getData())[6], 0);

    const auto back = analysisFromBase64 (text);
    ASSERT_TRUE (back.has_value());
    EXPECT_TRUE (sameFields (*back, a));
    // Re-encoding the decoded record gives the identical string, so save and load are stable over
    // repeated cycles.
    EXPECT_EQ (analysisToBase64 (*back), text);

    // A default record survives too (unmeasured, every array zero).
    const auto fresh = analysisFromBase64 (analysisToBase64 (TrackAnalysis {}));
    ASSERT_TRUE (fresh.has_value());
    EXPECT_TRUE (sameFields (*fresh, TrackAnalysis {}));
}

TEST (TrackAnalysisRecord, ValidationRejectsWhatNoAnalysisCanHold)
{
    EXPECT_TRUE (isValidAnalysis (TrackAnalysis {}));
    EXPECT_TRUE (isValidAnalysis (distinctRecord()));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        void (*spoil) (TrackAnalysis&, float, float);
    };
    // Each case spoils one field of an otherwise valid record; NaN and infinity are passed in
    // because a captureless lambda cannot capture the local constants.
    const Case cases[] = {
        { "measured 2", [] (TrackAnalysis& a, float, float) { a.measured = 2; } },
        { "measured 255", [] (TrackAnalysis& a, float, float) { a.measured = 255; } },
        { "forReference 7", [] (TrackAnalysis& a, float, float) { a.forReference = 7; } },
        { "NaN loudness", [] (TrackAnalysis& a, float n, float) { a.integratedLufs = n; } },
        { "infinite true peak", [] (TrackAnalysis& a, float, float i) { a.truePeakDbtp = i; } },
        { "-inf PLR", [] (TrackAnalysis& a, float, float i) { a.plrDb = -i; } },
        { "NaN sample rate", [] (TrackAnalysis& a, float n, float) { a.sampleRate = n; } },
        { "NaN in last band", [] (TrackAnalysis& a, float n, float) { a.bandLevelDb[30] = n; } },
        { "inf correlation", [] (TrackAnalysis& a, float, float i) { a.bandCorrelation[4] = i; } },
        { "NaN tonal", [] (TrackAnalysis& a, float n, float) { a.tonalP90Db[12] = n; } },
        { "NaN resonance", [] (TrackAnalysis& a, float n, float) { a.resonanceDb[2] = n; } },
        { "NaN crest", [] (TrackAnalysis& a, float n, float) { a.crestHighDb = n; } },
        { "NaN last percentile", [] (TrackAnalysis& a, float n, float) { a.levelPercentilesHpDb[20] = n; } },
        { "resonance count 4", [] (TrackAnalysis& a, float, float) { a.resonanceCount = 4; } },
        { "resonance count -1", [] (TrackAnalysis& a, float, float) { a.resonanceCount = -1; } },
    };
    for (const auto& c : cases)
    {
        // A fresh record per case, so only one field is bad each time.
        auto a = distinctRecord();
        c.spoil (a, nan, inf);
        EXPECT_FALSE (isValidAnalysis (a)) << c.what;

        // Saved like that, it comes back as no analysis.
        const auto back = analysisFromBase64 (encodeBytes (a));
        ASSERT_TRUE (back.has_value()) << c.what;
        EXPECT_TRUE (sameFields (*back, TrackAnalysis {})) << c.what;
        EXPECT_EQ (back->measured, 0) << c.what;
    }
}

TEST (TrackAnalysisRecord, ForeignTextIsReadSafely)
{
    auto version2 = distinctRecord();
    version2.version = 2;
    // 1119 zeroed bytes: one byte short of a record.
    juce::MemoryBlock shortBlock (1119, true);

    // Text that is no block at all leaves the caller's record alone.
    for (const char* text : { "", "garbage", "-5.AAAA", "-2147483648.zz", "0.", "abc." })
        EXPECT_FALSE (analysisFromBase64 (text).has_value()) << text;

    // A block of another size or version is replaced by the default record;
    // none of these counts is ever allocated.
    const juce::String others[] = {
        shortBlock.toBase64Encoding(),
        encodeBytes (version2),
        "1121." + encodeBytes (distinctRecord()).fromFirstOccurrenceOf (".", false, false),
        "2147483647.AAAA",
        "99999999999999999999.AAAA",
        "01120." + encodeBytes (distinctRecord()).fromFirstOccurrenceOf (".", false, false),
        "1120.",            // right count, no characters: all zero, version 0
        "1120.ABC",         // truncated
    };
    // Every entry here parses as a block, but its size, version or content is wrong, so the result
    // is the default record rather than no value.
    for (const auto& text : others)
    {
        const auto back = analysisFromBase64 (text);
        ASSERT_TRUE (back.has_value()) << text.substring (0, 20);
        EXPECT_TRUE (sameFields (*back, TrackAnalysis {})) << text.substring (0, 20);
    }
}
