/*
 * Converts Windows' wide command line and drivers' narrow messages to UTF-8 through the helpers in
 * windows_text.h.
 */
#include "device/utf8.h"

#include "common/windows_text.h"

#include <windows.h>

#include <shellapi.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> Utf8CommandLine()
{
    std::vector<std::string> words;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // A failed split leaves the pointer null, and the result is then empty, without even the
    // program's name.
    for (int i = 0; wide && i < count; ++i)
        words.push_back(windows::Utf8(wide[i]));
    LocalFree(wide);
    return words;
}

std::string DriverMessageText(const char *message)
{
    if (!message)
        return {};
    const int length = int(std::strlen(message));
    // Zero length is tested first because MultiByteToWideChar fails on it, as it does on invalid
    // UTF-8.
    if (length == 0
        || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, message, length, nullptr, 0) > 0)
        return message;
    // A lone byte 0xFC, ü in code page 1252, comes here and leaves as C3 BC.
    return windows::Utf8(windows::Wide(std::string_view(message, std::size_t(length)), CP_ACP));
}
