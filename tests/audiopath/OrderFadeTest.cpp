#include "AudioPathFixture.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace qh::test;

namespace
{
// The gain the order fade applied, read off a constant input.
std::vector<double> envelope (const Stereo& out, float level, int from)
{
    std::vector<double> e;
    for (size_t i = static_cast<size_t> (from); i < out.left.size(); ++i)
        e.push_back (out.left[i] / level);
    return e;
}
} // namespace

// An order change dips out over 6 ms, is applied at the end of the chunk in
// which the output reached silence, holds until everything of the old order
// has left the chain's delays, and only then fades in: the first sample of
// the fade-in is already the new order.
TEST (OrderFade, OrderChangeIsAppliedInSilenceAndFadesInWithTheNewOrder)
{
    for (int block : { 300, 512 })
    {
        auto p = makePrepared();
        const int latency = p->getLatencySamples();
        const float level = 0.25f;
        run (*p, constant (24000, level, level), block);

        const qh::ModuleOrder swapped { 1, 0, 2, 3, 4, 5, 6 };
        p->engine.requestedOrder.store (qh::packModuleOrder (swapped));
        const auto out = run (*p, constant (6000, level, level), block);
        const auto e = envelope (out, level, 0);
        const double step = 1.0 / (48000.0 * 0.006);

        // Fade-out from the first sample of the chunk that saw the request.
        EXPECT_NEAR (e[0], 1.0 - step, 1e-4);
        size_t firstSilent = 0;
        while (e[firstSilent] > 0.0)
            ++firstSilent;
        EXPECT_NEAR (static_cast<double> (firstSilent), 288.0, 1.0);
        for (size_t i = 1; i < firstSilent; ++i)
            EXPECT_NEAR (e[i - 1] - e[i], step, 1e-4);

        // Silent to the end of that chunk, then for the chain's latency.
        const size_t chunkEnd = (firstSilent / static_cast<size_t> (block) + 1) * static_cast<size_t> (block);
        const size_t fadeInStart = chunkEnd + static_cast<size_t> (latency);
        for (size_t i = firstSilent; i < fadeInStart; ++i)
            ASSERT_EQ (e[i], 0.0) << "block " << block << " sample " << i;
        EXPECT_NEAR (e[fadeInStart], step, 1e-4);
        for (size_t i = fadeInStart + 1; i < fadeInStart + 280; ++i)
            EXPECT_NEAR (e[i] - e[i - 1], step, 1e-4);
        for (size_t i = fadeInStart + 300; i < e.size(); ++i)
            ASSERT_NEAR (e[i], 1.0, 1e-6);

        EXPECT_EQ (p->engine.currentOrder, swapped);
        EXPECT_FALSE (p->engine.orderChangePending);
        EXPECT_EQ (p->getLatencySamples(), latency);
    }
}

// A word that is not a valid order is never taken for a change, so the
// output does not pump.
TEST (OrderFade, InvalidOrderWordsLeaveTheOutputAlone)
{
    const qh::ModuleOrder invalid[] {
        { 0, 0, 2, 3, 4, 5, 6 }, // repeated
        { 5, 1, 2, 3, 4, 0, 6 }, // limiter out of place
        { 0, 1, 2, 3, 4, 6, 5 }, // dither before limiter
        { 7, 1, 2, 3, 4, 5, 6 }, // no such module
    };
    for (const auto& order : invalid)
    {
        auto p = makePrepared();
        const int latency = p->getLatencySamples();
        run (*p, constant (4800, 0.25f, 0.25f));
        p->engine.requestedOrder.store (qh::packModuleOrder (order));
        const auto out = run (*p, constant (24000, 0.25f, 0.25f));
        for (size_t i = static_cast<size_t> (latency); i < out.left.size(); ++i)
            ASSERT_EQ (out.left[i], 0.25f) << i;
        EXPECT_EQ (p->engine.currentOrder, qh::defaultModuleOrder);
        EXPECT_FALSE (p->engine.orderChangePending);
    }
}

// A phase change fades out, holds through the new latency of the whole chain
// plus 128 samples, and fades in on audio that already has the new latency;
// the timer then tells the host the new total.
TEST (OrderFade, PhaseChangeHoldsThroughTheNewLatencyAndFadesInAligned)
{
    auto p = makePrepared();
    p->setParameterValue ("eq_on", 1.0f);
    const int natural = p->getLatencySamples();
    const int n = 48000;
    const auto in = Stereo { qh::test::whiteNoise (n, 0.1, 21), qh::test::whiteNoise (n, 0.1, 22) };
    run (*p, in);

    p->setParameterValue ("eq_phase", 1.0f);
    p->timerCallback();
    ASSERT_EQ (p->engine.requestedPhase.load(), 1);
    const auto out = run (*p, in);
    EXPECT_TRUE (p->engine.linearPhaseActive.load());
    const int linear = p->engine.publishedLatency.load();
    EXPECT_EQ (linear - natural, p->engine.eqModule.engine.getLatencySamples());
    EXPECT_EQ (p->getLatencySamples(), natural) << "the host hears of it from the timer";
    p->timerCallback();
    EXPECT_EQ (p->getLatencySamples(), linear);

    size_t firstSilent = 0;
    while (out.left[firstSilent] != 0.0f)
        ++firstSilent;
    EXPECT_NEAR (static_cast<double> (firstSilent), 288.0, 1.0);
    const size_t fadeInStart = (firstSilent / 512 + 1) * 512 + static_cast<size_t> (linear) + 128;
    for (size_t i = firstSilent; i < fadeInStart; ++i)
        ASSERT_EQ (out.left[i], 0.0f) << i;

    // From its first sample the fade-in plays the input delayed by the new
    // latency, scaled by the ramp.
    const double step = 1.0 / (48000.0 * 0.006);
    double worst = 0.0;
    for (size_t i = fadeInStart; i < static_cast<size_t> (n); ++i)
    {
        const double ramp = std::min (static_cast<double> (i - fadeInStart + 1) * step, 1.0);
        const double expected = ramp * in.left[i - static_cast<size_t> (linear)];
        worst = std::max (worst, std::abs (out.left[i] - expected));
    }
    EXPECT_LT (worst, 2e-3);

    // And back to natural phase.
    p->setParameterValue ("eq_phase", 0.0f);
    p->timerCallback();
    run (*p, in);
    p->timerCallback();
    EXPECT_EQ (p->getLatencySamples(), natural);
    EXPECT_FALSE (p->engine.linearPhaseActive.load());
}
