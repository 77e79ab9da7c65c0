#include "driver_binding.h"

#include "dynamic_library.h"

#include <string>
#include <system_error>

namespace {

void *LoadDriver(const std::filesystem::path &folder)
{
    const std::string name = loader::DriverFileName;
    std::string notInFolder;
    if (!folder.empty()) {
        const std::filesystem::path file = folder / name;
        std::error_code error;
        if (std::filesystem::exists(file, error)) {
            // A library in the folder is the one meant: its faults are final.
            loader::Found library = loader::LoadFile(file);
            if (!library.pointer)
                throw TDriverBindError("cannot load " + file.string() + ": " + library.error);
            return library.pointer;
        }
        notInFolder = "not in " + folder.string() + ", and ";
    }
    loader::Found library = loader::LoadBySearch(name.c_str());
    if (!library.pointer) {
        throw TDriverBindError("cannot load " + name + ": " + notInFolder
                               + "the system's library search says: " + library.error);
    }
    return library.pointer;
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

TDriverBinding BindDriverLibrary(const std::filesystem::path &folder)
{
    void *library = LoadDriver(folder);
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
    return BindDriverLibrary(loader::ExecutableFolder());
}
