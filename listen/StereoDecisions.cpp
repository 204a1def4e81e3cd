/*
 * Fills the stereo module of the build result from the analysis, the genre profile and the
 * recipes. decideStereo first honours keepOffAsInBasis, then derives a mono-below frequency from
 * the stereo bass. In fit mode it keeps the basis image and may only raise that frequency.
 * Otherwise it applies the recipe and vinyl minimums and sets the mid and high widths from the
 * mean band correlation. The module is switched on only for a real mono split or a width other
 * than 100 %.
 */
#include "listen/StereoDecisions.h"

#include "model/ParameterText.h"

#include <algorithm>
#include <cmath>

namespace qh
{

namespace
{
// Band index whose level is the reference for judging the low bands.
constexpr int oneKilohertzBand = 17;

// Mono-below from the low bands whose side carries real energy; 20 Hz (off)
// when none does. Writes the side-content note.
float monoBelowForStereoBass (BuildContext& context)
{
    const auto& a = context.analysis;
    const float floorHz = context.profile.monoBelowHz;
    float mono = 20.0f, largestSide = -60.0f, lastCentre = 0.0f;
    bool qualified = false;

    for (int i = 0; i < thirdOctaveBandCount; ++i)
    {
        const float c = thirdOctaveCentres[i];
        if (c < 31.0f || c > 250.0f)
            continue;
        // A band qualifies when its side is within 15 dB of its mid and its level is no more than
        // 6 dB below band 17. It must also reach past the current value, so mono is never lowered.
        if (a.sideMinusMidDb[i] > -15.0f && a.bandLevelDb[i] > a.bandLevelDb[oneKilohertzBand] - 6.0f
            && 1.12f * c > mono)
        {
            // A qualifying band at 100 Hz gives 112 Hz, unless the profile's floor is higher; 250
            // Hz is the cap.
            mono = std::min (std::max (1.12f * c, floorHz), 250.0f);
            lastCentre = c;
            largestSide = std::max (largestSide, a.sideMinusMidDb[i]);
            qualified = true;
        }
    }

    if (qualified)
        addReportNote (context, stereoIndex,
                       "Side content in the low end (" + juce::String (largestSide, 1) + " dB against the mid at "
                           + formatFrequency (lastCentre) + "): mono below " + formatFrequency (mono) + ".");
    return mono;
}

float meanCorrelation (const TrackAnalysis& a, float lowHz, float highHz)
{
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < thirdOctaveBandCount; ++i)
    {
        if (thirdOctaveCentres[i] >= lowHz && thirdOctaveCentres[i] < highHz)
        {
            sum += a.bandCorrelation[i];
            ++count;
        }
    }
    // With no band in range, full correlation is assumed.
    return count > 0 ? static_cast<float> (sum / count) : 1.0f;
}

void decideWidths (BuildContext& context, dsp::StereoSettings& stereo)
{
    const auto recipes = context.inputs.recipes;
    const bool vinyl = context.inputs.vinyl || hasRecipe (recipes, RecipeBit::VinylPrep);
    const bool clarity = hasRecipe (recipes, RecipeBit::StereoClarity);

    struct Region
    {
        const char* name;
        float low, high;
        float* width;
        bool highs;
    };
    const Region regions[2] = { { "Mids", 250.0f, 3000.0f, &stereo.widthMid, false },
                                { "Highs", 3000.0f, 16000.0f, &stereo.widthHigh, true } };

    for (const auto& region : regions)
    {
        const float c = meanCorrelation (context.analysis, region.low, region.high);
        const juce::String name (region.name), shown (c, 2);
        const auto veryWide = [&] {
            *region.width = 90.0f;
            addReportNote (context, stereoIndex,
                           name + " are very wide (correlation " + shown + "): narrowed to 90 % for "
                               + (vinyl ? "the cut." : "a clearer centre."));
        };

        // The first matching case wins. Below 0, any region narrows to 85 %. With clarity, below
        // 0.15 narrows to 90 %. For highs with vinyl, below 0.3 narrows to 90 %. For highs with
        // clarity and without vinyl, 0.4 or above widens to 110 %. For example, highs at 0.2 with
        // vinyl but no clarity narrow to 90 %.
        if (c < 0.0f)
        {
            *region.width = 85.0f;
            addReportNote (context, stereoIndex,
                           name + " are out of phase on average (correlation " + shown
                               + "): narrowed to 85 % so they survive mono playback.");
        }
        else if (clarity && c < 0.15f)
        {
            veryWide();
        }
        else if (region.highs && vinyl && c < 0.3f)
        {
            veryWide();
        }
        else if (region.highs && clarity && c >= 0.4f)
        {
            // With vinyl the width is left as it was, and no note is added.
            if (! vinyl)
            {
                *region.width = 110.0f;
                addReportNote (context, stereoIndex,
                               "Highs widened to 110 %: their correlation (" + shown + ") leaves room.");
            }
        }
    }
}
} // namespace

void decideStereo (BuildContext& context)
{
    auto& settings = context.result.settings;
    const auto& inputs = context.inputs;
    if (keepOffAsInBasis (context, stereoIndex))
        return;

    auto& stereo = settings.stereo;
    // Resetting first means the analysis note is written in fit mode too.
    stereo = dsp::StereoSettings {};
    stereo.monoBelowHz = monoBelowForStereoBass (context);

    if (inputs.fit)
    {
        // The basis image is kept whole, and the new mono-below replaces it only when more than 1
        // Hz higher. The module is switched on in fit mode either way.
        const float asked = stereo.monoBelowHz;
        stereo = inputs.basis.stereo;
        if (asked > stereo.monoBelowHz + 1.0f)
        {
            stereo.monoBelowHz = asked;
            addReportNote (context, stereoIndex,
                           "Mono raised to " + formatFrequency (asked)
                               + " for this track's stereo bass; the rest of the image kept.");
        }
        settings.moduleOn[stereoIndex] = true;
        return;
    }

    const auto recipes = inputs.recipes;
    const float genreMono = context.profile.monoBelowHz;
    const bool cleanerLowEnd = hasRecipe (recipes, RecipeBit::CleanerLowEnd);
    // Recipes and vinyl only ever raise mono-below.
    if ((cleanerLowEnd || hasRecipe (recipes, RecipeBit::StereoClarity)) && genreMono > stereo.monoBelowHz)
    {
        stereo.monoBelowHz = genreMono;
        addReportNote (context, stereoIndex,
                       "Mono below " + formatFrequency (genreMono) + " for the "
                           + (cleanerLowEnd ? "cleaner low end" : "stereo clarity") + " recipe.");
    }

    if (inputs.vinyl || hasRecipe (recipes, RecipeBit::VinylPrep))
    {
        // Vinyl asks for at least 150 Hz, or the genre value if higher.
        const float v = std::max (genreMono, 150.0f);
        if (v > stereo.monoBelowHz)
        {
            stereo.monoBelowHz = v;
            addReportNote (context, stereoIndex,
                           "Vinyl: mono below " + formatFrequency (v)
                               + " so the cutting lathe does not have to deal with stereo bass.");
        }
    }

    decideWidths (context, stereo);
    // 20.5 Hz sits just above the 20 Hz that means off.
    settings.moduleOn[stereoIndex] = stereo.monoBelowHz > 20.5f || std::abs (stereo.widthMid - 100.0f) > 1e-9f
                                  || std::abs (stereo.widthHigh - 100.0f) > 1e-9f;
}

} // namespace qh
