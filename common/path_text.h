#pragma once

// Paths as text, in UTF-8 on every system.

#include <filesystem>
#include <string>

// A path as the messages and output give it: in UTF-8, on Windows too, where
// path::string() would give the ANSI code page's approximation.
inline std::string PathText(const std::filesystem::path &path)
{
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

// A path from UTF-8 text, such as a command line's word.
inline std::filesystem::path PathFromText(const std::string &text)
{
#ifdef _WIN32
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(text);
#endif
}
