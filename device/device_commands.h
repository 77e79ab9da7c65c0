#pragma once

#include "device/driver_library.h"

#include <string_view>

// Everything the panel does with the device: one set-up call at start, then
// output and input commands, each of which is exactly one driver call.
// Keeps no state: the device's state belongs to the driver.
class TDeviceCommands
{
public:
    static constexpr std::string_view OpenWord = "open";
    static constexpr std::string_view CloseWord = "close";

    // Uses the driver's entries without owning them; they must outlive this object.
    explicit TDeviceCommands(const TDriverLibrary &driver) : driver_(driver) {}
    TDeviceCommands(const TDriverLibrary &&) = delete;

    // setup(888, 10). Called once, while the main window is being created.
    void Start() const;

    // Numbers go to the driver unchanged: not checked, not shifted.
    void OpenOutput(TOutputNumber output) const;
    void CloseOutput(TOutputNumber output) const;

    // "open" when readin gives 1, "close" for every other value.
    std::string_view ReadInput(TInputNumber input) const;

private:
    const TDriverLibrary &driver_;
};
