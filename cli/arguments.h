#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

// One command of the command line, with its number as the driver gets it.
struct TCommand {
    enum class TKind { Open, Close, Read };
    TKind kind;
    std::int32_t number; // passed to the driver unchanged
};

// What the command line asks for.
struct TArguments {
    enum class TAction { Run, Help, Version };
    // How many times --repeat may run the commands, and how long --interval
    // may wait between two rounds.
    static constexpr int MaxRepeat = 1'000'000;
    static constexpr std::chrono::milliseconds MaxInterval = std::chrono::hours(1);

    TAction action = TAction::Run;
    std::optional<std::filesystem::path> driver; // the file --driver names
    std::optional<std::filesystem::path> config; // the driver's configuration, --config
    bool showDriver = false; // --show-driver: say which driver is bound, and how it was found
    bool names = false; // --names: a read prints its input's number before the state
    bool status = false; // --status: the last read's state is the exit status
    int repeat = 1; // rounds of the commands, one setup call before the first
    std::chrono::milliseconds interval = std::chrono::seconds(1); // between two rounds
    std::vector<TCommand> commands;
};

// A command line that asks for nothing, or for something unknown: the message
// names the word at fault.
class TUsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads the words that follow the program's name: options anywhere, up to a
// "--" after which every word is a command's; a command's number is the word
// after it, whatever it looks like. Throws TUsageError.
TArguments ReadArguments(std::span<char *const> words);
