/*
 * Makes a driver call on the panel's thread, waits for it plainly or through the application's
 * busy wait, and rethrows to the caller what it threw.
 */
#include "main/driver_calls.h"

#include "vcl/application.h"

#include <exception>

TPanelCalls::TPanelCalls() : thread_(vcl::TApplication::WakeBusyWait) {}

void TPanelCalls::Run(void (*call)(void *), void *context) const
{
    // Taken before Start, so the time given to WaitWhileBusy includes the 20 ms already waited.
    const auto started = std::chrono::steady_clock::now();
    thread_.Start(call, context);
    if (!thread_.WaitFor(AtOnce)) {
        vcl::TApplication *application = vcl::Application();
        if (application && application->MainForm() && application->MainForm()->isVisible()) {
            application->WaitWhileBusy(
                [this] { return thread_.Returned(); }, started, BusyCursorAfter);
        } else {
            thread_.Wait();
        }
    }
    if (const std::exception_ptr thrown = thread_.TakeException())
        std::rethrow_exception(thrown);
}
