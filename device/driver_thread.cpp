/*
 * Runs calls one at a time on a single thread: Start leaves a call under the mutex, and Serve
 * takes it, runs it unlocked and stores what it threw before clearing running_. Both sides share
 * one condition variable, so each wait tests its own condition.
 */
#include "device/driver_thread.h"

#include "device/driver_guard.h"

#include <utility>

TDriverThread::TDriverThread(std::function<void()> returned)
    : returned_(std::move(returned)), thread_([this] { Serve(); })
{}

TDriverThread::~TDriverThread()
{
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void TDriverThread::Start(void (*call)(void *), void *context)
{
    {
        const std::lock_guard lock(mutex_);
        call_ = call;
        context_ = context;
        // Set here, not in Serve, so that Returned() cannot say true before the thread has woken.
        running_ = true;
        exception_ = nullptr;
    }
    changed_.notify_all();
}

bool TDriverThread::Returned() const
{
    const std::lock_guard lock(mutex_);
    return !running_;
}

bool TDriverThread::WaitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return !running_; });
}

void TDriverThread::Wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !running_; });
}

std::exception_ptr TDriverThread::TakeException()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(exception_, nullptr);
}

void TDriverThread::Serve()
{
    // A stack overflow in the driver is reported from a stack of this
    // thread's own, as on the thread that watches for crashes.
    driver_guard::KeepAStackForCrashReports();
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return ending_ || call_; });
        // Tests call_, not ending_, so a call handed over just before destruction still runs.
        if (!call_)
            return;
        // Emptied, or the next round would make the same call again.
        void (*const call)(void *) = std::exchange(call_, nullptr);
        lock.unlock();
        std::exception_ptr thrown;
        try {
            call(context_);
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        exception_ = thrown;
        running_ = false;
        // Unlocked first, so that returned_ may call Returned() or Start() without deadlock.
        lock.unlock();
        changed_.notify_all();
        if (returned_)
            returned_();
        lock.lock();
    }
}
