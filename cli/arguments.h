#pragma once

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
    TAction action = TAction::Run;
    std::optional<std::filesystem::path> driver; // the file --driver names
    bool list = false; // --list: say which driver is bound, and how it was found
    std::vector<TCommand> commands;
};

// A command line that asks for nothing, or for something unknown: the message
// names the word at fault.
class TUsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads the words that follow the program's name: options first, then
// commands. Throws TUsageError.
TArguments ReadArguments(std::span<char *const> words);
