#pragma once

#include "device/driver_library.h"

#include <string_view>

// Makes a driver call somewhere, and returns once it has returned, passing
// on what it threw: the panel makes them all on a thread of its own.
class TCallRunner
{
public:
    virtual void Run(void (*call)(void *), void *context) const = 0;

protected:
    ~TCallRunner() = default;
};

// Everything the panel does with the device: one set-up call at start, then
// output and input commands, each of which is exactly one driver call.
// Keeps no state: the device's state belongs to the driver.
class TDeviceCommands
{
public:
    static constexpr std::string_view OpenWord = "open";
    static constexpr std::string_view CloseWord = "close";

    // Uses the driver's entries without owning them; they must outlive this
    // object, as must `runner`, which makes the calls (without one, they are
    // made on the thread giving the command).
    explicit TDeviceCommands(const TDriverLibrary &driver, const TCallRunner *runner = nullptr)
        : driver_(driver), runner_(runner)
    {}
    TDeviceCommands(const TDriverLibrary &&, const TCallRunner * = nullptr) = delete;

    // setup(888, 10). Called once, while the main window is being created.
    void Start() const;

    // Numbers go to the driver unchanged: not checked, not shifted.
    void OpenOutput(TOutputNumber output) const;
    void CloseOutput(TOutputNumber output) const;

    // "open" when readin gives 1, "close" for every other value.
    std::string_view ReadInput(TInputNumber input) const;

private:
    template <typename Call>
    void Run(const Call &call) const
    {
        if (!runner_) {
            call();
            return;
        }
        runner_->Run([](void *context) { (*static_cast<const Call *>(context))(); },
            const_cast<Call *>(&call));
    }

    const TDriverLibrary &driver_;
    const TCallRunner *runner_;
};
