#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace qh
{

// Helper threads for the listen worker's renders that do not depend on each
// other: a limiter render the gain search will probably ask for next, beside
// the one it waits for; the threshold fits of separate multiband bands.
//
// It holds no thread while idle: each job starts one, and the solve or build
// that started it joins it before it returns, so no helper outlives either. At
// most count() jobs run at once, and with none everything runs on the calling
// thread; what is computed never depends on how many there are. Helpers are
// plain threads of the worker, with its scheduling (never above it: the
// host's audio thread keeps its precedence), and check the worker's stop
// request as the worker does. Worker thread and its helpers.
class RenderHelpers
{
public:
    explicit RenderHelpers (int count = 0);
    RenderHelpers (const RenderHelpers&) = delete;
    RenderHelpers& operator= (const RenderHelpers&) = delete;

    // Hardware threads less two (one the worker's, one the host's audio
    // thread's); none with two or fewer, or when the count is unknown (0).
    static int countFor (unsigned hardwareThreads);
    static int countForThisMachine();

    // No helpers: everything on the calling thread.
    static RenderHelpers& none();

    int count() const { return limit; }

    // Runs every task and returns when all have ended: tasks after the first
    // on free helpers, the first and those no helper took on the calling
    // thread, in their order. An exception a task threw is thrown here, after
    // all have ended (the first one, in task order).
    void runAll (const std::vector<std::function<void()>>& tasks);

private:
    friend class HelperJob;
    bool acquire();
    void release();

    const int limit;
    std::atomic<int> busy { 0 };
};

// One task on a helper thread. The destructor waits for it.
class HelperJob
{
public:
    HelperJob() = default;
    ~HelperJob();
    HelperJob (const HelperJob&) = delete;
    HelperJob& operator= (const HelperJob&) = delete;

    // Starts a copy of task on a helper; false, with nothing started, when
    // none is free, no thread can be made, or this job's last task was not
    // waited for.
    bool start (RenderHelpers& helpers, const std::function<void()>& task);
    bool started() const { return owner != nullptr; }

    // Waits for the task to end; an exception it threw is thrown here, once.
    void wait();

private:
    void join(); // the thread ended and its helper given back

    RenderHelpers* owner = nullptr;
    std::function<void()> work;
    std::thread thread;
    std::exception_ptr failure;
};

} // namespace qh
