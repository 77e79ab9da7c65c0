#include "device/dynamic_library.h"

#include "common/module_file.h"
#include "common/windows_text.h"
#include "device/utf8.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace loader {

namespace {

// The system's text for an error code, on one line. Inserts are not filled
// in, so "%1 is not a valid Win32 application." speaks of "it".
std::string Reason(DWORD code)
{
    const std::wstring words = windows::SystemWords(code);
    std::string reason = words.empty() ? "error " + std::to_string(code) : windows::Utf8(words);
    for (size_t at; (at = reason.find("%1")) != std::string::npos;)
        reason.replace(at, 2, "it");
    return reason;
}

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
    const unsigned machine
        = static_cast<unsigned char>(pe[4]) | static_cast<unsigned char>(pe[5]) << 8;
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
    return "it is a " + library + " library, and this program is " + program + ": it needs a "
           + program + " " + PathText(std::filesystem::path(file).filename()) + ", or the "
           + library + " build of this program";
}

// The names of the DLLs a library file imports, from its PE import table;
// empty when the file cannot be read so.
std::vector<std::string> ImportsOf(const wchar_t *file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        return at + 2 <= image.size() ? std::uint8_t(image[at]) | std::uint8_t(image[at + 1]) << 8
                                      : 0;
    };
    const auto u32 = [&](std::size_t at) -> std::uint32_t { return u16(at) | u16(at + 2) << 16; };
    if (image.size() < 64 || image.compare(0, 2, "MZ") != 0)
        return {};
    const std::size_t pe = u32(0x3c);
    if (image.compare(pe, 4, std::string("PE\0\0", 4)) != 0)
        return {};
    const std::size_t sections = u16(pe + 6), optional = pe + 24, optionalSize = u16(pe + 20);
    // The import directory's place: the second data directory, after 96
    // bytes of a PE32 header or 112 of a PE32+ one.
    const std::size_t directories = optional + (u16(optional) == 0x20b ? 112 : 96);
    const std::uint32_t imports = u32(directories + 8);
    const auto offset = [&](std::uint32_t rva) -> std::size_t {
        for (std::size_t i = 0; i < sections; ++i) {
            const std::size_t header = optional + optionalSize + i * 40;
            const std::uint32_t start = u32(header + 12),
                                size = std::max(u32(header + 8), u32(header + 16));
            if (rva >= start && rva < start + size)
                return rva - start + u32(header + 20);
        }
        return 0;
    };
    std::vector<std::string> names;
    for (std::size_t entry = offset(imports);
         entry && entry + 20 <= image.size() && u32(entry + 12); entry += 20) {
        const std::size_t name = offset(u32(entry + 12));
        if (!name || name >= image.size())
            break;
        names.push_back(image.c_str() + name);
    }
    return names;
}

// Which DLL a library that is there imports and none of the folders the
// loader searches holds, in words; empty when each is found.
std::string MissingImport(const wchar_t *file)
{
    const std::filesystem::path library(file);
    std::vector<std::filesystem::path> folders
        = {library.parent_path(), windows::ModuleFile(nullptr).parent_path()};
    std::wstring system(MAX_PATH, L'\0');
    if (const UINT length = GetSystemDirectoryW(system.data(), UINT(system.size()));
        length && length < system.size())
        folders.emplace_back(system.substr(0, length));
    for (const std::string &name : ImportsOf(file)) {
        // Windows' API sets are names of its own, not files.
        if (name.starts_with("api-ms-") || name.starts_with("ext-ms-"))
            continue;
        const std::filesystem::path dll(name);
        if (GetModuleHandleW(dll.c_str()))
            continue;
        std::error_code error;
        if (std::none_of(folders.begin(), folders.end(), [&](const std::filesystem::path &folder) {
                return std::filesystem::exists(folder / dll, error);
            }))
            return "it needs " + name
                   + ", which is neither beside it nor in the program's or the system's folder";
    }
    return {};
}

// Loads a library by its full path. What it imports is looked for beside it,
// then in the program's folder and the system's, never in the current
// folder, which can be any document's; the same holds for every library the
// process loads from then on.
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
    if (error == ERROR_MOD_NOT_FOUND) {
        if (std::string missing = MissingImport(name); !missing.empty())
            return {nullptr, missing};
    }
    return {nullptr, Reason(error)};
}

} // namespace

std::filesystem::path ExecutableFolder(std::string &reason)
{
    const std::filesystem::path file = windows::ModuleFile(nullptr);
    if (file.empty())
        reason = "Windows does not give the program's file: " + Reason(GetLastError());
    return file.parent_path();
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
std::vector<std::filesystem::path> SearchFolders()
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
    return folders;
}

Found LoadBySearch(const char *name)
{
    const std::filesystem::path file = std::string(name);
    for (const std::filesystem::path &candidate : SearchFolders()) {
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
    return windows::ModuleFile(reinterpret_cast<HMODULE>(library));
}

// The name the library exports that is `name` in other letters' case
// ("Setup"), or an empty one: read off its export table, as it is mapped.
std::string ExportedInOtherCase(HMODULE module, const char *name)
{
    const auto *base = reinterpret_cast<const unsigned char *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return {};
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &table
        = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (nt->Signature != IMAGE_NT_SIGNATURE || table.Size == 0)
        return {};
    const auto *exports
        = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + table.VirtualAddress);
    const auto *names = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        const char *exported = reinterpret_cast<const char *>(base + names[i]);
        if (_stricmp(exported, name) == 0)
            return exported;
    }
    return {};
}

// GetProcAddress looks only at the library's own exports, so a name that only
// a library it depends on defines is never found.
Found FindEntry(void *library, const char *name)
{
    const HMODULE module = reinterpret_cast<HMODULE>(library);
    const FARPROC address = GetProcAddress(module, name);
    if (address)
        return {reinterpret_cast<void *>(address), {}};
    std::string reason = Reason(GetLastError());
    // One sentence: the system's words lose their full stop before the rest.
    if (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    // A 32-bit compiler decorates a standard call's name with the size of its
    // arguments ("open@4", or "_open@4"), and a fast call's ("@open@4"),
    // unless the DLL is built to export the plain names.
    for (const char *before : {"", "_", "@"}) {
        for (int bytes = 0; bytes <= 16; bytes += 4) {
            const std::string decorated = before + std::string(name) + "@" + std::to_string(bytes);
            if (GetProcAddress(module, decorated.c_str())) {
                return {nullptr,
                    reason + "; it exports \"" + decorated
                        + "\", a decorated name, where the entries' plain names are needed:"
                          " a DLL built with GCC exports them with -Wl,--kill-at, one built with"
                          " another compiler with a module-definition file"};
            }
        }
    }
    if (const std::string other = ExportedInOtherCase(module, name); !other.empty())
        return {nullptr, reason + "; " + OtherCaseAdvice(other, name)};
    return {nullptr, reason};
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
