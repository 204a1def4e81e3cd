#pragma once

#include "listen/BuildContext.h"
#include "listen/GenreTables.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace qh::test
{

// The index of the band centred on centre.
inline int bandOf (float centre)
{
    for (int i = 0; i < thirdOctaveBandCount; ++i)
        if (thirdOctaveCentres[i] == centre)
            return i;
    ADD_FAILURE() << "no band at " << centre;
    return 0;
}

// One decision's world: an analysis, the user's choices and the result the
// decision writes into; the context is made fresh for each call so a test
// can change the inputs in between.
struct DecisionFixture
{
    TrackAnalysis analysis;
    BuildInputs inputs;
    BuildResult result;
    ListenCapture* capture = nullptr;

    BuildContext context() { return { analysis, capture, inputs, genreProfileFor (inputs.genre), result }; }

    std::vector<juce::String> notesOf (int module) const
    {
        std::vector<juce::String> texts;
        for (const auto& note : result.notes)
            if (note.module == module)
                texts.push_back (note.text);
        return texts;
    }

    void setRecipe (RecipeBit bit) { inputs.recipes |= recipeMask (bit); }
};

} // namespace qh::test
