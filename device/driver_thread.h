#pragma once

// A thread of the program's own that makes the driver's calls, one at a time,
// for as long as it lives: a driver may keep state for the thread that calls
// it, so it is always the same one. The thread that hands it a call waits for
// it as it sees fit (the panel keeps its window alive meanwhile), woken when
// the call has returned, never by looking again and again.

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class TDriverThread
{
public:
    // `returned` is called on the driver's thread each time a call has
    // returned, after Returned() says so: a wake-up for a waiter elsewhere.
    explicit TDriverThread(std::function<void()> returned = {});
    // Ends the thread once its call, if one runs, has returned.
    ~TDriverThread();
    TDriverThread(const TDriverThread &) = delete;
    TDriverThread &operator=(const TDriverThread &) = delete;

    // Hands `call(context)` to the thread. One call at a time: the last one
    // must have returned (Returned()).
    void Start(void (*call)(void *), void *context);

    // Whether the call last started has returned.
    bool Returned() const;

    // Waits at most `timeout` for the call to return; whether it has.
    bool WaitFor(std::chrono::milliseconds timeout);
    void Wait();

    // What the call that has returned threw, or null; rethrown by the caller.
    std::exception_ptr TakeException();

private:
    void Serve();

    const std::function<void()> returned_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    void (*call_)(void *) = nullptr;
    void *context_ = nullptr;
    bool running_ = false;
    bool ending_ = false;
    std::exception_ptr exception_;
    std::thread thread_; // last, so that it starts once the rest is made
};
