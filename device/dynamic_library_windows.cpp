#include "device/dynamic_library.h"
#include "device/path_text.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace loader {

namespace {

std::string Utf8(const wchar_t *text, int length = -1)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string utf8(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    if (length < 0)
        utf8.pop_back(); // the terminating null
    return utf8;
}

// The system's text for an error code, on one line. Inserts are not filled
// in, so "%1 is not a valid Win32 application." speaks of "it".
std::string Reason(DWORD code)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string reason = length ? Utf8(text, int(length)) : "error " + std::to_string(code);
    LocalFree(text);
    while (
        !reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    for (size_t at; (at = reason.find("%1")) != std::string::npos;)
        reason.replace(at, 2, "it");
    return reason;
}

// Loads a library by its full path. What it imports is looked for beside it,
// then in the program's folder and the system's, never in the current
// folder, which can be any document's; the same holds for every library the
// process loads from then on.
// The machine a library file is built for, from its PE header: "32-bit",
// "64-bit", "ARM64", or empty when the header says none of these.
std::string MachineOf(const wchar_t *file)
{
    std::ifstream in(file, std::ios::binary);
    char dos[64] = {};
    if (!in.read(dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return {};
    std::uint32_t header = 0;
    std::memcpy(&header, dos + 0x3c, sizeof header);
    char pe[6] = {};
    if (!in.seekg(header) || !in.read(pe, sizeof pe) || std::memcmp(pe, "PE\0\0", 4) != 0)
        return {};
    const unsigned machine = static_cast<unsigned char>(pe[4]) | static_cast<unsigned char>(pe[5]) << 8;
    switch (machine) {
    case IMAGE_FILE_MACHINE_I386:
        return "32-bit";
    case IMAGE_FILE_MACHINE_AMD64:
        return "64-bit";
    case 0xaa64: // IMAGE_FILE_MACHINE_ARM64
        return "ARM64";
    default:
        return {};
    }
}

// Why a library file of another machine than the program's cannot be loaded,
// in the words of a user who has one, or empty when that is not the cause.
std::string MachineMismatch(const wchar_t *file)
{
    const std::string library = MachineOf(file);
    const std::string program = sizeof(void *) == 8 ? "64-bit" : "32-bit";
    if (library.empty() || library == program)
        return {};
    return "it is a " + library + " library, and this program is " + program + ": it needs a " + program
           + " " + PathText(std::filesystem::path(file).filename()) + ", or the " + library
           + " build of this program";
}

Found Load(const wchar_t *name)
{
    static const bool safeSearch = SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    (void)safeSearch;
    // Report a failure to the caller, never in a dialog box of the system's.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE library = LoadLibraryExW(
        name, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    const DWORD error = GetLastError();
    SetThreadErrorMode(previousMode, nullptr);
    if (library)
        return {reinterpret_cast<void *>(library), {}};
    if (error == ERROR_BAD_EXE_FORMAT) {
        if (std::string mismatch = MachineMismatch(name); !mismatch.empty())
            return {nullptr, mismatch};
    }
    return {nullptr, Reason(error)};
}

std::filesystem::path ModuleFile(HMODULE module)
{
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, file.data(), DWORD(file.size()));
        if (length == 0)
            return {};
        if (length < file.size()) {
            file.resize(length);
            return file;
        }
        file.resize(file.size() * 2);
    }
}

} // namespace

std::filesystem::path ExecutableFolder()
{
    return ModuleFile(nullptr).parent_path();
}

Found LoadFile(const std::filesystem::path &file)
{
    // The folder of a library's own imports is that of its full path.
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(file, error);
    return Load((error ? file : full).c_str());
}

// The system's search for a desktop program, after its own folder: the system
// folder, the Windows folder, then each folder on PATH. The current folder,
// which LoadLibraryW would try before PATH, is left out: it can be any
// document's folder, and a Driver.dll lying there must not be run.
Found LoadBySearch(const char *name)
{
    std::vector<std::filesystem::path> folders;
    std::wstring folder(MAX_PATH, L'\0');
    if (const UINT length = GetSystemDirectoryW(folder.data(), UINT(folder.size()));
        length && length < folder.size())
        folders.emplace_back(folder.substr(0, length));
    if (const UINT length = GetWindowsDirectoryW(folder.data(), UINT(folder.size()));
        length && length < folder.size())
        folders.emplace_back(folder.substr(0, length));
    if (const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0)) {
        std::wstring path(size, L'\0');
        path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
        for (size_t start = 0; start <= path.size();) {
            const size_t end = std::min(path.find(L';', start), path.size());
            const std::filesystem::path entry = path.substr(start, end - start);
            if (entry.is_absolute()) // "." and other relative entries mean the current folder
                folders.push_back(entry);
            start = end + 1;
        }
    }

    const std::filesystem::path file = std::string(name);
    for (const std::filesystem::path &candidate : folders) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(candidate / file, error))
            continue;
        Found library = Load((candidate / file).c_str());
        if (!library.pointer)
            library.error = PathText(candidate / file) + ": " + library.error;
        return library;
    }
    return {nullptr,
        "no " + PathText(file) + " in the system folder, the Windows folder or a folder on PATH",
        true};
}

std::filesystem::path FileOf(void *library)
{
    return ModuleFile(reinterpret_cast<HMODULE>(library));
}

// GetProcAddress looks only at the library's own exports, so a name that only
// a library it depends on defines is never found.
Found FindEntry(void *library, const char *name)
{
    const FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
    if (!address)
        return {nullptr, Reason(GetLastError())};
    return {reinterpret_cast<void *>(address), {}};
}

void Unload(void *library)
{
    FreeLibrary(reinterpret_cast<HMODULE>(library));
}

// A Windows program's folders are the installer's to protect.
std::filesystem::path WritableByOthers(const std::filesystem::path &)
{
    return {};
}

} // namespace loader
