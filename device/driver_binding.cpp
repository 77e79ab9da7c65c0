#include "driver_binding.h"

#include "dynamic_library.h"

#include <optional>
#include <string>
#include <system_error>

namespace {

// The library in `folder` when there is one: its faults are final.
std::optional<loader::Found> LoadFromFolder(const std::filesystem::path &folder)
{
    if (folder.empty())
        return std::nullopt;
    const std::filesystem::path file = folder / loader::DriverFileName;
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return std::nullopt;
    loader::Found library = loader::LoadFile(file);
    if (!library.pointer)
        throw TDriverBindError("cannot load " + file.string() + ": " + library.error);
    return library;
}

void *LoadDriver(const std::filesystem::path &folder, const std::filesystem::path &lastResort)
{
    if (const auto library = LoadFromFolder(folder))
        return library->pointer;
    const std::string name = loader::DriverFileName;
    const loader::Found found = loader::LoadBySearch(name.c_str());
    if (found.pointer)
        return found.pointer;
    // Only when the search found no file at all: one it found and could not
    // load is the driver meant, and its fault is final.
    if (found.nowhere) {
        if (const auto library = LoadFromFolder(lastResort))
            return library->pointer;
    }
    std::string message = "cannot load " + name + ": ";
    if (!folder.empty())
        message += "not in " + folder.string() + ", and ";
    message += "the system's library search says: " + found.error;
    if (found.nowhere && !lastResort.empty())
        message += "; nor is it in " + lastResort.string();
    throw TDriverBindError(message);
}

template <typename Entry>
void Resolve(void *library, const char *name, Entry *&slot)
{
    const loader::Found entry = loader::FindEntry(library, name);
    if (!entry.pointer) {
        throw TDriverBindError(
            loader::FileOf(library).string() + " lacks the entry \"" + name + "\": " + entry.error);
    }
    slot = reinterpret_cast<Entry *>(entry.pointer);
}

} // namespace

TDriverBinding BindDriverLibrary(
    const std::filesystem::path &folder, const std::filesystem::path &lastResort)
{
    void *library = LoadDriver(folder, lastResort);
    TDriverBinding binding;
    try {
        Resolve(library, "setup", binding.entries.setup);
        Resolve(library, "open", binding.entries.open);
        Resolve(library, "close", binding.entries.close);
        Resolve(library, "readin", binding.entries.readin);
    } catch (...) {
        loader::Unload(library);
        throw;
    }
    binding.file = loader::FileOf(library);
    return binding;
}

TDriverBinding BindDriverLibrary()
{
    const std::filesystem::path folder = loader::ExecutableFolder();
#ifdef QUORVEL_INSTALLED_BOARD_DIR
    if (!folder.empty())
        return BindDriverLibrary(folder, (folder / QUORVEL_INSTALLED_BOARD_DIR).lexically_normal());
#endif
    return BindDriverLibrary(folder);
}
