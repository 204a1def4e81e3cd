#include "EqRun.h"

#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using qh::dsp::Eq;
using qh::dsp::EqSettings;
using namespace qh::test;

// One NaN or infinity must not silence or poison the EQ for good: the filter
// states start afresh, the output is finite again from the next block (the
// one after that in linear phase, whose partition hands the sample on a block
// later) and the EQ plays on at its normal level.
TEST (EqBadInput, NonFiniteSampleCostsAtMostTheBlocksItReaches)
{
    EqSettings settings;
    settings.hpOn = true, settings.hpFreq = 40.0f, settings.hpSlope = 2;
    settings.lowShelfGain = 4.0f;
    settings.bellGain[1] = -5.0f, settings.bellMode[1] = 2;
    settings.highShelfGain = 3.0f, settings.highShelfMode = 1;
    settings.lpOn = true, settings.lpFreq = 16000.0f;

    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (bool linear : { false, true })
        for (float bad : { nan, inf, -inf })
            for (int position : { 5000, 5119 })
            {
                SCOPED_TRACE (testing::Message() << (linear ? "linear " : "natural ") << bad << " at " << position);
                auto make = [&] {
                    auto eq = std::make_unique<Eq>();
                    if (linear)
                        prepareLinear (*eq, settings, 48000.0);
                    else
                    {
                        eq->settings = settings;
                        eq->prepare (48000.0, 512);
                    }
                    return eq;
                };
                const auto run = runWithBadSample (make, bad, position);
                ASSERT_GE (run.firstFiniteBlock, 0) << "never finite again";
                EXPECT_LE (run.firstFiniteBlock, run.badBlock + (linear ? 2 : 1));
                EXPECT_NEAR (run.tailDb, run.cleanTailDb, 0.1);
            }
}
