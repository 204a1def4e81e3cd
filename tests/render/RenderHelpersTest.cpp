/*
 * Tests RenderHelpers, a pool that leaves two hardware threads free. runAll spreads a list of
 * tasks over the helpers and the calling thread, waits for all of them and then rethrows the first
 * failure in task order. A HelperJob claims one free helper for a single task; wait releases the
 * helper and rethrows that task's failure once.
 */
#include "listen/RenderHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using qh::HelperJob;
using qh::RenderHelpers;

TEST (RenderHelpers, LeaveTwoHardwareThreadsToTheWorkerAndTheAudio)
{
    // Helpers are the hardware threads minus two, floored at zero: 3 gives 1 and 8 gives 6.
    const std::pair<unsigned, int> table[] = { { 0u, 0 }, { 1u, 0 }, { 2u, 0 }, { 3u, 1 }, { 8u, 6 }, { 64u, 62 } };
    for (const auto& [hardware, helpers] : table)
        EXPECT_EQ (RenderHelpers::countFor (hardware), helpers) << hardware;
    EXPECT_EQ (RenderHelpers::none().count(), 0);
    EXPECT_EQ (RenderHelpers (-3).count(), 0);
}

TEST (RenderHelpers, WithoutHelpersEveryTaskRunsHereInOrder)
{
    RenderHelpers none (0);
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::vector<std::function<void()>> tasks;
    for (int i = 0; i < 4; ++i)
        tasks.push_back ([&, i] {
            order.push_back (i);
            threads.push_back (std::this_thread::get_id());
        });
    none.runAll (tasks);
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3 }));
    for (const auto& id : threads)
        EXPECT_EQ (id, std::this_thread::get_id());

    HelperJob job;
    // With no helpers, start returns false and the job stays unstarted.
    EXPECT_FALSE (job.start (none, [] {}));
    EXPECT_FALSE (job.started());
}

// More tasks than helpers: each runs once, never more at once than the
// helpers and the calling thread, and the helpers are all free afterwards.
TEST (RenderHelpers, RunEachTaskOnceWithinTheirCount)
{
    RenderHelpers two (2);
    std::atomic<int> running { 0 }, most { 0 };
    std::vector<std::atomic<int>> runs (7);
    std::vector<std::function<void()>> tasks;
    for (size_t i = 0; i < runs.size(); ++i)
        tasks.push_back ([&, i] {
            const int now = ++running;
            // Compare-and-swap loop that raises most to the highest number of tasks seen running
            // at once.
            for (int seen = most.load(); seen < now && ! most.compare_exchange_weak (seen, now);)
            {
            }
            // A volatile busy loop keeps each task running long enough for tasks to overlap.
            volatile double sink = 0.0;
            for (int k = 0; k < 200000; ++k)
                sink = sink + 1.0;
            --running;
            ++runs[i];
        });
    two.runAll (tasks);
    // At most three at once: two helpers plus the calling thread.
    EXPECT_LE (most.load(), 3);
    for (const auto& r : runs)
        EXPECT_EQ (r.load(), 1);

    HelperJob a, b, c;
    EXPECT_TRUE (a.start (two, [] {}));
    EXPECT_TRUE (b.start (two, [] {}));
    EXPECT_FALSE (c.start (two, [] {})) << "both helpers are taken until waited for";
    // Waiting on a releases its helper, so c can take it.
    a.wait();
    EXPECT_TRUE (c.start (two, [] {}));
}

// A task that throws does not stop the others; the first failure in task
// order reaches the caller once all have ended, on a helper or not.
TEST (RenderHelpers, AFailureReachesTheCallerAfterEveryTaskRan)
{
    for (int helpers : { 0, 3 })
    {
        SCOPED_TRACE (helpers);
        RenderHelpers pool (helpers);
        std::atomic<int> ran { 0 };
        const std::vector<std::function<void()>> tasks {
            [&] { ++ran; },
            [] { throw std::runtime_error ("first"); },
            [&] { ++ran; },
            [] { throw std::logic_error ("second"); },
        };
        // runtime_error is the first failure in task order, even though a later task throws too.
        EXPECT_THROW (pool.runAll (tasks), std::runtime_error);
        EXPECT_EQ (ran.load(), 2);
    }

    RenderHelpers one (1);
    HelperJob job;
    ASSERT_TRUE (job.start (one, [] { throw std::runtime_error ("on a helper"); }));
    EXPECT_THROW (job.wait(), std::runtime_error);
    // The failure is reported once; a second wait returns normally.
    EXPECT_NO_THROW (job.wait());
}

} // namespace
