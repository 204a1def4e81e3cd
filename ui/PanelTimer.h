#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// What the panel's tick shows, worked out from plain readings so that every
// case can be checked apart from the components. Pure functions: any thread.
namespace qh::ui
{

// The user's choices as the panel last read them, copied under the
// processor's lock once per tick (the worker writes them under it).
struct ChoicesView
{
    int genre = 0;
    int style = 0;
    bool useReference = false;
    bool referenceLearned = false;
    float referenceLufs = -100.0f;
};


// Blinking keys and lamps: 400 ms on, 400 ms off, from the millisecond clock.
constexpr bool blinkPhase (uint32_t nowMs) { return (nowMs / 400u) % 2u == 0u; }

// The readings behind a chain strip's summary.
struct SummaryReadings
{
    float meter = 0.0f;          // the module's own meter word
    bool linearPhase = false;    // eq_phase
    bool highPassOn = false;     // eq_hp_on
    float highPassHz = 20.0f;    // eq_hp_f
    float driveDb = 0.0f;        // sa_drive
    float monoBelowHz = 20.0f;   // st_mono
    float limiterReductionDb = 0.0f;
    bool ditherTo24Bits = false; // di_bits
    bool ditherShaped = false;   // di_shape
};

// The one-line summary at the right of a chain strip.
juce::String chainSummary (int module, const SummaryReadings& readings);

// The LISTEN keys, lamp and LCD for a work state.
struct ListenView
{
    bool listenLit = false;
    bool learnRefLit = false;
    float lampLevel = 0.0f;
    juce::String lcdText;
    juce::Colour lcdColour;
};

struct ListenReadings
{
    int workState = 0;  // 0 idle, 1 listening, 2 analysing, 3 building
    int listenMode = 0; // 0 LISTEN, 1 LEARN REF
    bool blink = false;
    bool hasAnalysis = false;
    bool heardAudioKept = false;
    double capturedSeconds = 0.0;
    uint32_t msSinceListenPress = 0;
};

ListenView listenViewFor (const ListenReadings& readings);

// "match +0.0 dB", "match -1.3 dB".
juce::String compareMatchText (float matchDb);

// The LOUDNESS window's eight rows: the loudness targets, the reference and
// the custom target as they stand.
juce::StringArray loudnessRows (const ChoicesView& choices, float targetLufs);

// The eight rows before anything was read.
juce::StringArray loudnessChoices();

} // namespace qh::ui
