#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// The overview's verdict on the output: the delivery sentences and the meter
// block's readings, as pure functions of the readings. Any thread.
namespace qh::ui
{

struct DeliveryInputs
{
    float truePeakDb = -240.0f;      // since the reset
    float integratedLufs = -100.0f;
    float shortTermLufs = -100.0f;
    float targetLufs = -9.0f;
    float gainDb = 0.0f;             // li_gain, which TO TARGET moves
    float ceilingDb = -1.0f;
    float lowestCorrelation = 1.0f;  // since the reset
    bool correlationMeasured = false;
    float stereoBassDb = -40.0f;     // side minus mid below 120 Hz (see stereoBassFigure)
    int overCount = 0;
    bool ditherOn = false;
    int ditherBits = 0;              // 0 16-bit, 1 24-bit
};

struct DeliverySentence
{
    juce::Colour colour;
    juce::String text;
};

// The sentences in reading order: peaks, loudness (and the streaming
// headroom), phase, stereo bass, overs, dither. Every decision about a
// printed number is taken on the number as printed.
std::vector<DeliverySentence> deliveryReport (const DeliveryInputs& in);

// Mean side-minus-mid of the 160 log bands whose centre lies within 35 to
// 120 Hz.
float stereoBassFigure (const float* sideMinusMidDb);

struct MeterReading
{
    const char* caption;
    juce::String text;
    juce::Colour colour;
};

// LUFS-S, LUFS-I, LRA, TRUE PEAK, PLR and AT -14 (the gain a service that
// normalises to -14 LUFS applies, a rise limited by the peak room).
std::array<MeterReading, 6> meterReadings (const DeliveryInputs& in, float loudnessRange);

} // namespace qh::ui
