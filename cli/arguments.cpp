#include "cli/arguments.h"

#include "device/utf8.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

bool IsCommandWord(std::string_view word)
{
    for (const TCommandWord &command : CommandWords) {
        if (command.word == word)
            return true;
    }
    return false;
}

// An option that takes no value: its long name, its letter if it has one.
struct TFlag {
    std::string_view name;
    char letter;
    void (*set)(TArguments &);
};

constexpr std::array<TFlag, 6> Flags = {{
    {"--help", 'h', [](TArguments &arguments) { arguments.action = TArguments::TAction::Help; }},
    {"--version", 'V',
        [](TArguments &arguments) { arguments.action = TArguments::TAction::Version; }},
    {"--show-driver", 0, [](TArguments &arguments) { arguments.showDriver = true; }},
    {"--list", 0, [](TArguments &arguments) { arguments.showDriver = true; }},
    {"--names", 'n', [](TArguments &arguments) { arguments.names = true; }},
    {"--status", 's', [](TArguments &arguments) { arguments.status = true; }},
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

// A decimal number from `least` to `most`, for the option `name`, whose
// values are `what`.
int BoundedNumber(
    std::string_view name, std::string_view text, int least, int most, std::string_view what)
{
    const std::optional<std::int32_t> number = DecimalNumber(text);
    if (!number || *number < least || *number > most) {
        throw TUsageError(std::string(name) + " takes " + std::string(what) + " from "
                          + std::to_string(least) + " to " + std::to_string(most) + ", not "
                          + Quoted(text));
    }
    return *number;
}

// An option that takes a value, as the next word or after "=": its name,
// what the value is, for a message, and what it sets.
struct TValueOption {
    std::string_view name;
    const char *value;
    void (*set)(TArguments &, std::string_view);
};

constexpr std::array<TValueOption, 4> ValueOptions = {{
    {"--driver", "a file",
        [](TArguments &arguments, std::string_view file) {
            arguments.driver = PathFromText(std::string(file));
        }},
    {"--config", "a file",
        [](TArguments &arguments, std::string_view file) {
            arguments.config = PathFromText(std::string(file));
        }},
    {"--repeat", "a count",
        [](TArguments &arguments, std::string_view count) {
            arguments.repeat
                = BoundedNumber("--repeat", count, 1, TArguments::MaxRepeat, "a whole number");
        }},
    {"--interval", "milliseconds",
        [](TArguments &arguments, std::string_view ms) {
            arguments.interval = std::chrono::milliseconds(BoundedNumber("--interval", ms, 0,
                int(TArguments::MaxInterval.count()), "a whole number of milliseconds"));
        }},
}};

// Which of the options with a value the command line has given so far.
using TGiven = std::array<bool, ValueOptions.size()>;

// "-ns": letters of flags, each of which is set.
void ReadLetters(std::string_view word, TArguments &arguments)
{
    for (const char letter : word.substr(1)) {
        const TFlag *found = nullptr;
        for (const TFlag &flag : Flags) {
            if (flag.letter != 0 && flag.letter == letter)
                found = &flag;
        }
        if (!found)
            throw TUsageError("unknown option " + Quoted(word));
        found->set(arguments);
    }
}

// Reads the option at words[at], and its value if it takes one; returns the
// index of the last word read.
std::size_t ReadOption(
    std::span<char *const> words, std::size_t at, TArguments &arguments, TGiven &given)
{
    const std::string_view word = words[at];
    if (WindowsHelp && word == "/?") {
        arguments.action = TArguments::TAction::Help;
        return at;
    }
    if (!word.starts_with("--") && word.size() > 1) {
        ReadLetters(word, arguments);
        return at;
    }
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    for (const TFlag &flag : Flags) {
        if (flag.name != name)
            continue;
        if (equals != std::string_view::npos)
            throw TUsageError(std::string(name) + " takes no value");
        flag.set(arguments);
        return at;
    }
    for (std::size_t option = 0; option < ValueOptions.size(); ++option) {
        if (ValueOptions[option].name != name)
            continue;
        std::string_view value;
        if (equals != std::string_view::npos)
            value = word.substr(equals + 1);
        else if (++at < words.size())
            value = words[at];
        if (value.empty())
            throw TUsageError(std::string(name) + " needs " + ValueOptions[option].value);
        if (given[option])
            throw TUsageError(std::string(name) + " is given twice");
        given[option] = true;
        ValueOptions[option].set(arguments, value);
        return at;
    }
    throw TUsageError("unknown option " + Quoted(word));
}

// A command and its number, which is missing when the command line ends first.
TCommand ReadCommand(std::string_view word, std::optional<std::string_view> argument)
{
    for (const TCommandWord &command : CommandWords) {
        if (command.word != word)
            continue;
        if (!argument)
            throw TUsageError(std::string(word) + " needs " + command.number);
        const std::optional<std::int32_t> number = DecimalNumber(*argument);
        if (!number) {
            throw TUsageError(std::string(word)
                              + " takes a decimal number from -2147483648 to 2147483647, not "
                              + Quoted(*argument));
        }
        return {command.kind, *number};
    }
    throw TUsageError("unknown command " + Quoted(word));
}

} // namespace

TArguments ReadArguments(std::span<char *const> words)
{
    TArguments arguments;
    TGiven given{};
    // Every option is read first, wherever it stands, so that a faulty one is
    // said even beside --help or --version, which then leave the commands
    // unread. A command's number is the word after it, which may start with
    // "-" and is no option.
    std::vector<std::string_view> operands;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::string_view word = words[at];
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (word.starts_with('-') || (WindowsHelp && word == "/?"))) {
            at = ReadOption(words, at, arguments, given);
        } else {
            operands.push_back(word);
            if (IsCommandWord(word) && at + 1 < words.size())
                operands.push_back(words[++at]);
        }
    }
    if (arguments.action != TArguments::TAction::Run)
        return arguments;
    // Each command word is followed by its number, if the words went on.
    for (std::size_t at = 0; at < operands.size(); at += 2) {
        const std::optional<std::string_view> number
            = at + 1 < operands.size() ? std::optional(operands[at + 1]) : std::nullopt;
        arguments.commands.push_back(ReadCommand(operands[at], number));
    }
    if (arguments.commands.empty() && !arguments.showDriver)
        throw TUsageError("no command given");
    if (arguments.status) {
        bool read = false;
        for (const TCommand &command : arguments.commands)
            read = read || command.kind == TCommand::TKind::Read;
        if (!read)
            throw TUsageError("--status needs a read command");
    }
    return arguments;
}
