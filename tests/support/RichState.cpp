/*
 * Drives a processor into a state that differs from a fresh one everywhere, and moves states
 * between processors, binary blocks and XML. makeRichState works in order: each storeSnapshot
 * keeps whatever the parameters and order are at that moment, so slot D is filled before the 70 %
 * pass and slot B after it, with choices and report already set. reopenedRichState runs that state
 * through one save and load and returns what the reopened processor saves.
 */
#include "support/RichState.h"

#include "model/ParameterTable.h"

#include <gtest/gtest.h>

namespace qh::test
{

TrackAnalysis measuredAnalysis()
{
    TrackAnalysis a;
    a.measured = 1;
    a.sampleRate = 44100.0;
    a.secondsHeard = 18.5f;
    a.integratedLufs = -10.25f;
    a.loudnessRangeLu = 5.5f;
    a.truePeakDbtp = -0.4f;
    a.samplePeakDb = -0.7f;
    a.plrDb = 9.85f;
    a.maxMomentaryLufs = -6.5f;
    for (int i = 0; i < thirdOctaveBandCount; ++i)
    {
        // Every band gets its own value in every array, so a band or field read from the wrong
        // place shows.
        a.bandLevelDb[i] = -12.0f - 0.5f * (float) i;
        a.sideMinusMidDb[i] = -18.0f - (float) i;
        a.bandCorrelation[i] = 0.9f - 0.01f * (float) i;
        a.bandP50Db[i] = -20.0f - (float) i;
        a.bandP90Db[i] = -15.0f - (float) i;
        a.bandP98Db[i] = -11.0f - (float) i;
        a.tonalP90Db[i] = 0.25f * (float) i;
    }
    a.resonanceHz[0] = 52.0f;
    a.resonanceDb[0] = 4.5f;
    a.resonanceCount = 1;
    a.crestLowDb = 8.5f;
    a.crestHighDb = 12.5f;
    // Twenty-one percentiles one dB apart, from -40 to -20 dB.
    for (int i = 0; i < 21; ++i)
    {
        a.levelPercentilesDb[i] = -40.0f + (float) i;
        a.levelPercentilesHpDb[i] = -42.0f + (float) i;
    }
    return a;
}

void makeRichState (QuellhavenProcessor& p)
{
    // Slot D: every parameter at 30 % of its range.
    for (const auto& row : parameterTable)
        p.setParameterValue (row.id, row.minValue + (row.maxValue - row.minValue) * 0.3f);
    p.engine.requestedOrder.store (packModuleOrder (ModuleOrder { 4, 3, 2, 1, 0, 5, 6 }));
    p.storeSnapshot (3);

    // Slot B: every parameter at 70 %, with log-range values off the grid.
    for (const auto& row : parameterTable)
        p.setParameterValue (row.id, row.minValue + (row.maxValue - row.minValue) * 0.7f);
    // Written after the 70 % pass, so these two replace the values it set.
    p.setParameterValue ("eq_b2_f", 1234.567f);
    p.setParameterValue ("eq_hp_f", 31.4159f);
    p.engine.requestedOrder.store (packModuleOrder (ModuleOrder { 3, 0, 4, 1, 2, 5, 6 }));
    p.listenWork.changeChoices ([] (BuildInputs& c) {
        c.genre = 4;
        c.style = 2;
        c.recipes = 0x41;
        c.referenceLearned = true;
        c.useReference = true;
        c.referenceLufs = -8.7f;
        for (int i = 0; i < thirdOctaveBandCount; ++i)
            c.referenceCurveDb[i] = 0.37f * (float) (i - 15);
    });
    {
        const juce::ScopedLock sl (p.report.lock);
        p.report.headline = "Techno / Punchy / -8.0 LUFS";
        // The note texts carry an ampersand, quotes and angle brackets, all of which XML must
        // escape.
        p.report.notes = { { -1, "Built for the drop.", false },
                    { 0, "EQ: 2.5 dB cut at 250 Hz & a \"smile\" <gentle>.", false },
                    { 5, "Limiter gain +3.0 dB to reach -8.0 LUFS.", true } };
    }
    p.listenWork.loudnessChoice.store (4);
    p.storeSnapshot (1);
    p.recallSnapshot (1); // B active, and the basis

    p.listenWork.restoreAnalysis (measuredAnalysis());
    p.snapshotStore.setPresetName ("Club master");
}

juce::MemoryBlock reopenedRichState()
{
    QuellhavenProcessor source;
    makeRichState (source);
    QuellhavenProcessor reopened;
    loadState (reopened, stateOf (source));
    return stateOf (reopened);
}

juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void loadState (juce::AudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    // A failed unwrap fails the test but still hands the null pointer back to the caller.
    EXPECT_NE (xml, nullptr);
    return xml;
}

juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

TrackAnalysis analysisOf (QuellhavenProcessor& p)
{
    // Without a kept analysis this returns a default-constructed one.
    return p.listenWork.getAnalysis().value_or (TrackAnalysis {});
}

} // namespace qh::test
