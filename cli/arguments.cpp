#include "cli/arguments.h"

#include "device/utf8.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// "/?" asks a Windows program for its help.
#ifdef _WIN32
constexpr bool WindowsHelp = true;
#else
constexpr bool WindowsHelp = false;
#endif

struct TCommandWord {
    std::string_view word;
    TCommand::TKind kind;
    const char *number; // what the number counts, for a message
};

constexpr std::array<TCommandWord, 3> CommandWords = {{
    {"open", TCommand::TKind::Open, "an output number"},
    {"close", TCommand::TKind::Close, "an output number"},
    {"read", TCommand::TKind::Read, "an input number"},
}};

// Decimal digits after an optional sign, within 32 bits, and nothing else:
// no blank, no base prefix, no trailing character.
std::optional<std::int32_t> DecimalNumber(std::string_view text)
{
    // from_chars takes a minus sign, but not a plus.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-'))
            return std::nullopt;
    }
    std::int32_t number = 0;
    const char *const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return number;
}

std::string Quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// Reads the option at words[at], and its value if it takes one; returns the
// index of the last word read.
std::size_t ReadOption(std::span<char *const> words, std::size_t at, TArguments &arguments)
{
    const std::string_view word = words[at];
    constexpr std::string_view DriverWithValue = "--driver=";
    if (word == "--help" || word == "-h" || (WindowsHelp && word == "/?")) {
        arguments.action = TArguments::TAction::Help;
    } else if (word == "--version") {
        arguments.action = TArguments::TAction::Version;
    } else if (word == "--list") {
        arguments.list = true;
    } else if (word == "--driver" || word.starts_with(DriverWithValue)) {
        std::string_view file;
        if (word != "--driver")
            file = word.substr(DriverWithValue.size());
        else if (++at < words.size())
            file = words[at];
        if (file.empty())
            throw TUsageError("--driver needs a file");
        if (arguments.driver)
            throw TUsageError("--driver is given twice");
        arguments.driver = PathFromText(std::string(file));
    } else {
        throw TUsageError("unknown option " + Quoted(word));
    }
    return at;
}

// A command and its number, which is null when the command line ends first.
TCommand ReadCommand(std::string_view word, const char *argument)
{
    for (const TCommandWord &command : CommandWords) {
        if (command.word != word)
            continue;
        if (!argument)
            throw TUsageError(std::string(word) + " needs " + command.number);
        const std::optional<std::int32_t> number = DecimalNumber(argument);
        if (!number) {
            throw TUsageError(std::string(word)
                              + " takes a decimal number from -2147483648 to 2147483647, not "
                              + Quoted(argument));
        }
        return {command.kind, *number};
    }
    throw TUsageError("unknown command " + Quoted(word));
}

} // namespace

TArguments ReadArguments(std::span<char *const> words)
{
    TArguments arguments;
    std::size_t at = 0;
    // Options only before the commands, whose numbers may start with "-";
    // every one of them is read, so that a faulty one is said even beside
    // --help or --version, which then leave the commands unread.
    const auto isOption = [](std::string_view word) {
        return word.starts_with('-') || (WindowsHelp && word == "/?");
    };
    for (; at < words.size() && isOption(words[at]); ++at)
        at = ReadOption(words, at, arguments);
    if (arguments.action != TArguments::TAction::Run)
        return arguments;
    for (; at < words.size(); at += 2) {
        const char *const number = at + 1 < words.size() ? words[at + 1] : nullptr;
        arguments.commands.push_back(ReadCommand(words[at], number));
    }
    if (arguments.commands.empty() && !arguments.list)
        throw TUsageError("no command given");
    return arguments;
}
