/*
 * Stands in for a driver: each entry in the table passes its name and arguments to one helper,
 * which logs the call and then pauses or throws as the shared variables ask.
 */
#include "tests/fake_driver.h"

#include <chrono>
#include <stdexcept>

namespace fake_driver {

std::vector<Call> calls;
TInputState readinGives = 0;
std::string throwingEntry;
std::string pausingEntry;
int pauseMs = 0;
std::vector<std::thread::id> threads;

namespace {

void Note(const char *entry, std::int32_t first, std::int32_t second = 0)
{
    // Logged before the pause and the throw, so a call that fails still counts; calls[i] was made
    // on threads[i].
    calls.push_back({entry, first, second});
    threads.push_back(std::this_thread::get_id());
    if (pausingEntry == entry)
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    // An entry named in both strings pauses first, then throws.
    if (throwingEntry == entry)
        throw std::runtime_error(std::string(entry) + " failed");
}

extern "C" {
void FakeSetup(std::int32_t first, std::int32_t second)
{
    Note("setup", first, second);
}
void FakeOpen(TOutputNumber output)
{
    Note("open", output);
}
void FakeClose(TOutputNumber output)
{
    Note("close", output);
}
TInputState FakeReadin(TInputNumber input)
{
    Note("readin", input);
    // Not reached when Note throws.
    return readinGives;
}
}

const TDriverLibrary library{FakeSetup, FakeOpen, FakeClose, FakeReadin};

} // namespace

std::string ToString(const Call &call)
{
    std::string text = call.entry + '(' + std::to_string(call.first);
    // The other entries take one argument, and their second stays 0.
    if (call.entry == "setup")
        text += ", " + std::to_string(call.second);
    return text + ')';
}

void Reset()
{
    calls.clear();
    readinGives = 0;
    throwingEntry.clear();
    pausingEntry.clear();
    pauseMs = 0;
    threads.clear();
}

const TDriverLibrary &Library()
{
    return library;
}

} // namespace fake_driver
