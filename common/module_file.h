#pragma once

// Where a module of the process was loaded from, on Windows.

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>

namespace windows {

// The full path of `module`'s file (null: the program's own), however long:
// the buffer grows until the path fits, up to the 32,767 characters of the
// longest path Windows has. Empty when Windows gives none, GetLastError()
// saying why.
inline std::filesystem::path ModuleFile(HMODULE module)
{
    constexpr std::size_t Longest = 32767;
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, file.data(), DWORD(file.size()));
        if (length == 0)
            return {};
        if (length < file.size()) {
            file.resize(length);
            return file;
        }
        if (file.size() > Longest)
            return {};
        file.resize(std::min(file.size() * 2, Longest + 1));
    }
}

} // namespace windows
