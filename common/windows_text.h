#pragma once

// Windows' wide text and the program's UTF-8, both ways, and the system's
// words for an error code.

#include <windows.h>

#include <cwctype>
#include <string>
#include <string_view>

namespace windows {

// Wide text in UTF-8.
inline std::string Utf8(std::wstring_view text)
{
    const int length = int(text.size());
    const int size
        = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string bytes(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// Narrow text, in UTF-8 or in the code page named, made wide.
inline std::wstring Wide(std::string_view text, UINT codePage = CP_UTF8)
{
    const int length = int(text.size());
    const int size = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), size);
    return wide;
}

// The system's own words for an error code, as it gives them but for the
// line end; empty when it has none. Inserts ("%1") are left as they stand.
inline std::wstring SystemWords(DWORD code)
{
    wchar_t *words = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&words), 0, nullptr);
    std::wstring text = length ? std::wstring(words, length) : std::wstring();
    LocalFree(words);
    while (!text.empty() && std::iswspace(text.back()))
        text.pop_back();
    return text;
}

} // namespace windows
