#include "vcl/error_copy.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <csignal>

#include <pthread.h>
#include <unistd.h>
#endif

namespace vcl {

namespace {

// More than the largest text a driver gives (a few megabytes), not so much
// that a standard error never read grows the program without bound.
constexpr std::size_t MaxWaiting = 16 * 1024 * 1024;
// How long the end of the program waits for a standard error that takes nothing.
constexpr std::chrono::milliseconds ExitPatience(500);

// Whatever a single write took; 0 when standard error takes nothing more.
std::size_t WriteSome(const char *data, std::size_t size)
{
    for (;;) {
#ifdef _WIN32
        const int written = ::_write(2, data, unsigned(size < 65536 ? size : 65536));
#else
        const ssize_t written = ::write(STDERR_FILENO, data, size);
#endif
        if (written >= 0)
            return std::size_t(written);
        if (errno != EINTR)
            return 0;
    }
}

class TWriter;
TWriter &Writer();

class TWriter
{
public:
    void Add(std::string line)
    {
        {
            const std::lock_guard lock(mutex_);
            if (waiting_ + line.size() > MaxWaiting) {
                line = "(a line of " + std::to_string(line.size())
                       + " bytes was not copied here: standard error is not being read)\n";
            }
            waiting_ += line.size();
            lines_.push_back(std::move(line));
            if (!started_)
                Start();
        }
        wake_.notify_one();
    }

    // At the program's end: waits while what is left is being taken.
    void Finish()
    {
        std::unique_lock lock(mutex_);
        std::size_t left = waiting_;
        while (left > 0) {
            if (!drained_.wait_for(lock, ExitPatience, [&] { return waiting_ < left; }))
                return;
            left = waiting_;
        }
    }

private:
    // Called with the lock held.
    void Start()
    {
        started_ = true;
        std::thread([this] { Run(); }).detach();
        // Before any static object is destroyed, and with nothing of the
        // writer's destroyed: it lives as long as the process.
        std::atexit([] { Writer().Finish(); });
    }

    void Run()
    {
#ifndef _WIN32
        // Signals are the program's other threads' to take; a reader gone
        // makes a write fail here, not end the program with SIGPIPE.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
#endif
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !lines_.empty(); });
            std::string line = std::move(lines_.front());
            lines_.pop_front();
            lock.unlock();
            std::size_t done = 0;
            while (done < line.size()) {
                const std::size_t written = WriteSome(line.data() + done, line.size() - done);
                if (written == 0)
                    break;
                done += written;
                lock.lock();
                waiting_ -= written;
                lock.unlock();
                drained_.notify_all();
            }
            lock.lock();
            // What a failed write left is not retried.
            waiting_ -= line.size() - done;
            drained_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::deque<std::string> lines_;
    std::size_t waiting_ = 0; // bytes not yet written
    bool started_ = false;
};

TWriter &Writer()
{
    // Never destroyed: its thread may be in a write when the program ends.
    static TWriter *const writer = new TWriter;
    return *writer;
}

} // namespace

void CopyToStandardError(std::string line)
{
    Writer().Add(std::move(line));
}

} // namespace vcl
