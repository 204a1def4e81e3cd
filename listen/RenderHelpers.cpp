/*
 * Runs batches of independent tasks on short-lived helper threads, with an atomic count of busy
 * helpers capping how many run at once. runAll gives each task after the first to a HelperJob,
 * which claims a slot through acquire before starting its thread and gives it back in join. The
 * first task, and any that no job took, run on the calling thread. Exceptions are kept per task
 * and rethrown only after every job has been joined.
 */
#include "listen/RenderHelpers.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace qh
{

RenderHelpers::RenderHelpers (int count) : limit (std::max (0, count)) {}

int RenderHelpers::countFor (unsigned hardwareThreads)
{
    // With 8 hardware threads this gives 6 helpers; with 2, 1 or 0 it gives none.
    return hardwareThreads > 2 ? static_cast<int> (hardwareThreads) - 2 : 0;
}

int RenderHelpers::countForThisMachine() { return countFor (std::thread::hardware_concurrency()); }

RenderHelpers& RenderHelpers::none()
{
    static RenderHelpers noHelpers (0);
    return noHelpers;
}

bool RenderHelpers::acquire()
{
    // On failure compare_exchange_weak reloads now, so the loop retries until it raises busy from
    // a value just checked to be below limit, or finds every slot taken.
    for (int now = busy.load(); now < limit;)
        if (busy.compare_exchange_weak (now, now + 1))
            return true;
    return false;
}

void RenderHelpers::release() { busy.fetch_sub (1); }

void RenderHelpers::runAll (const std::vector<std::function<void()>>& tasks)
{
    if (tasks.empty())
        return;

    // jobs[0] stays unused, because task 0 always runs on the calling thread.
    const auto jobs = std::make_unique<HelperJob[]> (tasks.size());
    std::vector<size_t> here { 0 };
    for (size_t i = 1; i < tasks.size(); ++i)
        if (! jobs[i].start (*this, tasks[i]))
            here.push_back (i);

    std::vector<std::exception_ptr> failures (tasks.size());
    for (const auto i : here)
    {
        try
        {
            tasks[i]();
        }
        catch (...)
        {
            failures[i] = std::current_exception();
        }
    }
    for (size_t i = 1; i < tasks.size(); ++i)
    {
        try
        {
            jobs[i].wait();
        }
        catch (...)
        {
            failures[i] = std::current_exception();
        }
    }
    for (const auto& failure : failures)
        if (failure)
            std::rethrow_exception (failure);
}

HelperJob::~HelperJob() { join(); }

void HelperJob::join()
{
    if (thread.joinable())
        thread.join();
    if (owner != nullptr)
    {
        owner->release();
        owner = nullptr;
    }
}

bool HelperJob::start (RenderHelpers& helpers, const std::function<void()>& task)
{
    if (owner != nullptr || ! task || ! helpers.acquire())
        return false;
    try
    {
        work = task;
        thread = std::thread ([this] {
            try
            {
                work();
            }
            catch (...)
            {
                failure = std::current_exception();
            }
        });
    }
    catch (...) // no thread to be had (std::system_error) or no memory for the copy
    {
        helpers.release();
        return false;
    }
    owner = &helpers;
    return true;
}

void HelperJob::wait()
{
    join();
    if (failure)
        std::rethrow_exception (std::exchange (failure, nullptr));
}

} // namespace qh
