#include "listen/GenreTables.h"
#include "listen/TrackAnalysis.h"

#include <algorithm>
#include <cmath>

namespace qh
{

// The genre's balance bent by the style and the Warmth recipe; a learned
// reference is followed as it was learned, without tilts.
float BuildInputs::targetCurveAt (int band) const
{
    const int i = std::clamp (band, 0, thirdOctaveBandCount - 1);
    if (useReference && referenceLearned)
        return referenceCurveDb[i];

    const float f = thirdOctaveCentres[i];
    const float octavesAbove4k = std::log2 (f / 1000.0f) - 2.0f;

    const float recipeTilt = (hasRecipe (recipes, RecipeBit::Warmth) && f > 4000.0f) ? octavesAbove4k * -0.4f : 0.0f;

    float styleTilt = 0.0f;
    switch (style)
    {
        case static_cast<int> (Style::Warm):
            styleTilt = f > 4000.0f ? octavesAbove4k * -0.5f : 0.0f;
            break;
        case static_cast<int> (Style::Punchy):
            styleTilt = (f > 1500.0f && f < 6000.0f) ? 0.5f : 0.0f;
            break;
        case static_cast<int> (Style::Dense):
            styleTilt = f < 100.0f ? 0.5f : 0.0f;
            break;
        default:
            break;
    }

    return (styleTilt + genreProfileFor (genre).curveDb[i]) + recipeTilt;
}

} // namespace qh
