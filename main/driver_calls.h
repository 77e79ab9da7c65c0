#pragma once

#include "device/device_commands.h"
#include "device/driver_thread.h"

#include <chrono>

// The panel's driver calls: each made on a thread of its own, the same one
// for the life of the program, one at a time and in the order the handlers
// make them; a handler waits for its call's result, and gets what it threw.
// A call that returns at once is waited for as if it were made here. For a
// longer one the window stays alive but takes no input, and shows, after a
// moment, that it is busy (vcl::TApplication::WaitWhileBusy); before the
// window shows (setup, at start), the call is simply waited for.
class TPanelCalls : public TCallRunner
{
public:
    // What a call must take to be waited for with the window alive, and then
    // to show the busy cursor.
    static constexpr std::chrono::milliseconds AtOnce{20};
    static constexpr std::chrono::milliseconds BusyCursorAfter{100};

    TPanelCalls();
    void Run(void (*call)(void *), void *context) const override;

private:
    mutable TDriverThread thread_;
};
