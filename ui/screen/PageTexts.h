#pragma once

#include "dsp/ModuleSettings.h"

#include <juce_core/juce_core.h>

// The texts the module pages print, as pure functions of what they show.
// Any thread.
namespace qh::ui::pageText
{

juce::String eqSubtitle (int phase, int linearLatencySamples, double sampleRate);
juce::String eqBandLine (const dsp::EqSettings& eq, int band); // band 0 HP .. 6 LP

juce::String multibandReduction (float ratio, float reductionDb); // under a band's name
juce::String multibandBandLine (const dsp::MultibandBandSettings& band, int index);

juce::String clipperSubtitle (float ceilingDb);

juce::String limiterSubtitle (bool deltaOn, int latencySamples, double sampleRate);
// "now .. average .. max .. held .." over four seconds of reduction.
juce::String limiterStatistics (float nowDb, const float* reductionHistory, int count, float heldDb);
juce::String limiterSettingsLine (const dsp::LimiterSettings& limiter);

juce::String saturationSubtitle (int type);
juce::String saturationSettingsLine (const dsp::SaturationSettings& saturation);

juce::String stereoSubtitle (const dsp::StereoSettings& stereo);
juce::String stereoSettingsLine (float correlation, const dsp::StereoSettings& stereo);

juce::String ditherSubtitle (const dsp::DitherSettings& dither, double sampleRate);
double ditherFlatLevelDb (int bits);
juce::String ditherStatus (int bits, bool on);

// The presets page.
juce::String presetsSubtitle (bool fitSourceValid, const juce::String& basisName, bool hasAnalysis);
juce::String snapshotGain (float chainGainDb, bool known);
juce::String snapshotNote (float matchDb);
juce::String presetRange (int scroll, int count); // empty with six or fewer

} // namespace qh::ui::pageText
