#include "device/driver_binding.h"

#include "device/dynamic_library.h"
#include "device/utf8.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::string KindOf(std::filesystem::file_type type)
{
    switch (type) {
    case std::filesystem::file_type::directory:
        return "a folder";
    case std::filesystem::file_type::fifo:
        return "a named pipe (FIFO)";
    case std::filesystem::file_type::socket:
        return "a socket";
    case std::filesystem::file_type::character:
        return "a character device";
    case std::filesystem::file_type::block:
        return "a block device";
    default:
        return "a file of an unknown kind";
    }
}

// A link that leads to nothing, in words: where it points and, when that is
// itself a link, the name at the end of the chain that is missing.
std::string DanglingLink(const std::filesystem::path &link)
{
    const auto target = [](const std::filesystem::path &from) {
        std::error_code error;
        const std::filesystem::path to = std::filesystem::read_symlink(from, error);
        return to.is_absolute() ? to : from.parent_path() / to;
    };
    const std::filesystem::path first = target(link);
    std::filesystem::path end = first;
    std::error_code error;
    // Bounded as the system bounds a chain, since the links may change meanwhile.
    for (int hop = 0; hop < 40; ++hop) {
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(end, error)))
            break;
        end = target(end);
    }
    std::string words = "a symbolic link to " + PathText(first);
    if (end != first)
        words += ", which leads to " + PathText(end);
    return words + ", which does not exist";
}

// Why `file`, which is there, cannot be loaded, or nothing when it is a
// regular file or a link to one. The loader is never given anything else:
// opening a named pipe, for one, waits for a writer that never comes.
std::optional<std::string> NotALibraryFile(
    const std::filesystem::path &file, const std::filesystem::file_status &entry)
{
    std::error_code error;
    const std::filesystem::file_status target = std::filesystem::status(file, error);
    const bool link = std::filesystem::is_symlink(entry);
    if (link && target.type() == std::filesystem::file_type::not_found)
        return "it is " + DanglingLink(file);
    if (error) // a loop of links, or a folder on the way that cannot be searched
        return error.message();
    if (std::filesystem::is_regular_file(target))
        return std::nullopt;
    std::string what = KindOf(target.type());
    if (link) {
        // Where the link leads, or, when that is no path (a pipe's
        // "pipe:[123]" behind /dev/stdin), where it points.
        std::filesystem::path to = std::filesystem::canonical(file, error);
        if (error)
            to = std::filesystem::read_symlink(file, error);
        what = "a symbolic link to " + PathText(to) + ", which is " + what;
    }
    return "it is " + what + ", not a library file";
}

// The library `file` when anything of its name is there, even a link to
// nothing: whatever is there is the driver meant, and its faults are final.
// Only when the name is not there at all may a search go on; an error while
// looking is no proof of that.
std::optional<loader::Found> LoadIfThere(const std::filesystem::path &file)
{
    std::error_code error;
    const std::filesystem::file_status entry = std::filesystem::symlink_status(file, error);
    if (entry.type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    if (error)
        throw TDriverBindError("cannot load " + PathText(file) + ": " + error.message());
    if (const auto reason = NotALibraryFile(file, entry))
        throw TDriverBindError("cannot load " + PathText(file) + ": " + *reason);
    loader::Found library = loader::LoadFile(file);
    if (!library.pointer)
        throw TDriverBindError("cannot load " + PathText(file) + ": " + library.error);
    return library;
}

std::optional<loader::Found> LoadFromFolder(const std::filesystem::path &folder)
{
    if (folder.empty())
        return std::nullopt;
    return LoadIfThere(folder / DriverFileName);
}

struct TLoaded {
    void *library;
    TDriverSource source;
};

// How a message of a driver not found begins: "cannot load libDriver.so:
// not in <folder>, and ", the search's words to follow.
std::string NotFoundBeside(const std::string &name, const std::filesystem::path &folder)
{
    std::string words = "cannot load " + name + ": ";
    if (!folder.empty())
        words += "not in " + PathText(folder) + ", and ";
    return words;
}

// The system's library search, but that a folder it would take relative to
// the current one (an empty entry of LD_LIBRARY_PATH is ".") is passed over:
// the program may be started from any folder, and a driver lying there must
// not be run. The folders given in full are looked in in the system's order;
// only when none of them holds the driver, and no relative one does either,
// is the rest of the search left to the system, which then finds nothing
// relative to take.
loader::Found LoadBySearch(const std::string &name, const std::filesystem::path &folder)
{
    const std::vector<std::filesystem::path> folders = loader::SearchFolders();
    if (std::none_of(folders.begin(), folders.end(),
            [](const std::filesystem::path &entry) { return entry.is_relative(); }))
        return loader::LoadBySearch(name.c_str());
    std::optional<std::filesystem::path> passedOver;
    for (const std::filesystem::path &entry : folders) {
        const std::filesystem::path file = entry / name;
        if (entry.is_absolute()) {
            if (const auto library = LoadIfThere(file))
                return *library;
            continue;
        }
        std::error_code error;
        if (!passedOver
            && std::filesystem::symlink_status(file, error).type()
                   != std::filesystem::file_type::not_found) {
            passedOver = entry;
        }
    }
    if (!passedOver)
        return loader::LoadBySearch(name.c_str());
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(*passedOver / name, error);
    throw TDriverBindError(NotFoundBeside(name, folder) + "the system's library search would take "
                           + PathText(file) + " through the folder \"" + PathText(*passedOver)
                           + "\" of its path, which is relative to the current folder (as an "
                             "empty entry of LD_LIBRARY_PATH is); a driver is never taken from "
                             "there: give the search's folders in full");
}

TLoaded LoadDriver(const std::filesystem::path &folder, const std::filesystem::path &lastResort)
{
    if (const auto library = LoadFromFolder(folder))
        return {library->pointer, TDriverSource::Folder};
    const std::string name = DriverFileName;
    const loader::Found found = LoadBySearch(name, folder);
    if (found.pointer)
        return {found.pointer, TDriverSource::SystemSearch};
    // Only when the search found no file at all: one it found and could not
    // load is the driver meant, and its fault is final.
    // The last resort is a folder found from the program's own, which a copy
    // of the program may have anywhere: it is taken only where no other user
    // could have put what it holds.
    const std::filesystem::path unsafe = found.nowhere && !lastResort.empty()
                                             ? loader::WritableByOthers(lastResort / DriverFileName)
                                             : std::filesystem::path();
    if (found.nowhere && unsafe.empty() && !lastResort.empty()) {
        // The file that was checked, not a link that might since lead elsewhere.
        std::error_code error;
        const std::filesystem::path linked = lastResort / DriverFileName;
        const std::filesystem::path file = std::filesystem::canonical(linked, error);
        if (const auto library = LoadIfThere(error ? linked : file))
            return {library->pointer, TDriverSource::LastResort};
    }
    std::string message
        = NotFoundBeside(name, folder) + "the system's library search says: " + found.error;
    if (!unsafe.empty()) {
        message += "; " + PathText(lastResort) + " is not looked in, as another user can change "
                   + PathText(unsafe);
    } else if (found.nowhere && !lastResort.empty()) {
        message += "; nor is it in " + PathText(lastResort);
    }
    throw TDriverBindError(message);
}

// The file a library came from, in full: the loader may keep a relative name as given.
std::filesystem::path FileInFull(void *library)
{
    std::error_code error;
    const std::filesystem::path file = loader::FileOf(library);
    const std::filesystem::path full = std::filesystem::absolute(file, error);
    return error ? file : full;
}

template <typename Entry>
void Resolve(void *library, const char *name, Entry *&slot)
{
    const loader::Found entry = loader::FindEntry(library, name);
    if (!entry.pointer) {
        throw TDriverBindError(
            PathText(FileInFull(library)) + " lacks the entry \"" + name + "\": " + entry.error);
    }
    slot = reinterpret_cast<Entry *>(entry.pointer);
}

// All four entries of the loaded library, or none: it is unloaded when one is missing.
TDriverBinding Bind(const TLoaded &loaded)
{
    void *const library = loaded.library;
    TDriverBinding binding;
    binding.source = loaded.source;
    try {
        Resolve(library, "setup", binding.entries.setup);
        Resolve(library, "open", binding.entries.open);
        Resolve(library, "close", binding.entries.close);
        Resolve(library, "readin", binding.entries.readin);
    } catch (...) {
        loader::Unload(library);
        throw;
    }
    binding.file = FileInFull(library);
    return binding;
}

} // namespace

TDriverBinding BindDriverLibrary(
    const std::filesystem::path &folder, const std::filesystem::path &lastResort)
{
    return Bind(LoadDriver(folder, lastResort));
}

TDriverBinding BindDriverLibrary()
{
    std::string reason;
    const std::filesystem::path folder = loader::ExecutableFolder(reason);
    // The folder looked in first, which no other may stand in for.
    if (folder.empty()) {
        throw TDriverBindError(std::string("cannot load ") + DriverFileName
                               + ": the program's own folder, where it is looked for first, is "
                                 "not known: "
                               + reason);
    }
#ifdef QUORVEL_INSTALLED_BOARD_DIR
    return BindDriverLibrary(folder, (folder / QUORVEL_INSTALLED_BOARD_DIR).lexically_normal());
#else
    return BindDriverLibrary(folder);
#endif
}

TDriverBinding BindDriverFile(const std::filesystem::path &named)
{
    // The loader searches for a name with no folder in it.
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(named, error);
    if (error)
        throw TDriverBindError("cannot load " + PathText(named) + ": " + error.message());
    const auto library = LoadIfThere(file);
    if (!library) {
        throw TDriverBindError(
            "cannot load " + PathText(file) + ": "
            + std::make_error_code(std::errc::no_such_file_or_directory).message());
    }
    return Bind({library->pointer, TDriverSource::NamedFile});
}
