// The REFERENCE loudness row sets a target the TARGET knob can hold, and the
// processor timer does not take that for a turn of the knob.
#include "EditorFixture.h"

#include "plugin/LoudnessTargets.h"

namespace
{
using ReferenceTarget = qh::test::EditorTest;

// The learned loudness rounded to a tenth and clamped to -24..-5 LUFS is what
// the timer is told to expect, so its next ticks see no move: the choice stays
// REFERENCE, and 600 ms later no re-solve or limiter-only setup follows.
TEST_F (ReferenceTarget, AClampedOrRoundedTargetIsNoMoveOfTheKnob)
{
    processor.setClock ([this] { return nowMs; });
    for (const auto& [learned, target] : { std::pair { -30.0f, -24.0f }, std::pair { -3.27f, -5.0f },
                                           std::pair { -12.34f, -12.3f }, std::pair { -18.06f, -18.1f } })
    {
        SCOPED_TRACE (learned);
        processor.listenWork.changeChoices ([learned = learned] (qh::BuildInputs& c) {
            c.referenceLearned = true;
            c.referenceLufs = learned;
        });
        tick(); // the panel reads the choices once per tick
        panel().onLoudnessChoice (qh::referenceLoudnessChoice);
        ASSERT_FLOAT_EQ (raw ("tgt_lufs"), target);
        const auto changes = processor.report.changeCounter.load();

        for (int i = 0; i < 12; ++i)
        {
            nowMs += QuellhavenProcessor::timerIntervalMs;
            processor.timerCallback();
            ASSERT_EQ (processor.listenWork.loudnessChoice.load(), qh::referenceLoudnessChoice) << "tick " << i;
            ASSERT_EQ (processor.listenWork.targetChangedAtMs.load(), 0u) << "tick " << i;
        }
        EXPECT_EQ (processor.report.changeCounter.load(), changes);
        EXPECT_EQ (processor.listenWork.workState.load(), qh::WorkState::idle);
    }
}
} // namespace
