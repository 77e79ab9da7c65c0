#include "device/dynamic_library.h"

// The loader on Linux with glibc: the executable's folder from
// /proc/self/exe, and glibc's dlinfo and dladdr1 for a library's file and an
// entry's owner. Another POSIX system needs its own ways to these.
#if !defined(__linux__) || !defined(__GLIBC__)
#error "dynamic_library_posix.cpp uses Linux's /proc/self/exe and glibc's dlinfo and dladdr1"
#endif

#include <cctype>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace loader {

namespace {

// RTLD_LOCAL keeps the driver's symbols out of the global scope, where its open
// and close would stand beside the C library's; RTLD_NOW resolves everything the
// driver refers to before the program goes on.
constexpr int LoadFlags = RTLD_NOW | RTLD_LOCAL;

std::string LastError()
{
    const char *error = dlerror();
    return error ? error : "the loader gave no reason";
}

// dlerror starts with the file's name ("/x/libDriver.so: invalid ELF header").
std::string WithoutFileName(std::string error, const std::string &file)
{
    const std::string prefix = file + ": ";
    if (error.starts_with(prefix))
        error.erase(0, prefix.size());
    return error;
}

link_map *MapOf(void *library)
{
    link_map *map = nullptr;
    return dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

Found Load(const char *name)
{
    dlerror();
    if (void *library = dlopen(name, LoadFlags))
        return {library, {}};
    return {nullptr, LastError()};
}

} // namespace

std::filesystem::path ExecutableFolder(std::string &reason)
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        reason = "/proc/self/exe: " + error.message() + " (is /proc mounted?)";
        return {};
    }
    return executable.parent_path();
}

Found LoadFile(const std::filesystem::path &file)
{
    Found library = Load(file.c_str());
    library.error = WithoutFileName(std::move(library.error), file.string());
    return library;
}

Found LoadBySearch(const char *name)
{
    Found library = Load(name);
    if (!library.pointer) {
        // The loader names the file it found and could not load, or a library
        // that file needs; a bare name means the search found no such file.
        // What it then says ("cannot open shared object file", in the user's
        // language) is read off a search for a name that no folder holds.
        const std::string absent = "libquorvel-demo-absent-3f9c2e.so";
        const std::string saidOfAbsent = WithoutFileName(Load(absent.c_str()).error, absent);
        library.nowhere = WithoutFileName(library.error, name) == saidOfAbsent;
    }
    return library;
}

std::vector<std::filesystem::path> SearchFolders()
{
    // The search of a dlopen made by the program itself, which this code is part of.
    void *const program = dlopen(nullptr, RTLD_NOW);
    Dl_serinfo size{};
    if (!program || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0)
        return {};
    // Dl_serinfo ends in an array of one; the loader fills in as many as it has.
    std::vector<unsigned char> room(size.dls_size);
    auto *const info = new (room.data()) Dl_serinfo;
    info->dls_size = size.dls_size;
    info->dls_cnt = size.dls_cnt;
    std::vector<std::filesystem::path> folders;
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, info) == 0
        && dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
        for (unsigned int i = 0; i < info->dls_cnt; ++i)
            folders.emplace_back(info->dls_serpath[i].dls_name);
    }
    return folders;
}

std::filesystem::path FileOf(void *library)
{
    const link_map *map = MapOf(library);
    return map && map->l_name ? map->l_name : "";
}

Found FindEntry(void *library, const char *name)
{
    dlerror();
    void *address = dlsym(library, name);
    if (!address) {
        std::string error = LastError(); // before FileOf, which asks the loader again
        error = WithoutFileName(std::move(error), FileOf(library).string());
        // The same name in capitals, as some compilers' programmers write it.
        std::string capital = name, upper = name;
        capital[0] = char(std::toupper(static_cast<unsigned char>(capital[0])));
        for (char &c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        for (const std::string &other : {capital, upper}) {
            if (dlsym(library, other.c_str()))
                return {nullptr, error + "; " + OtherCaseAdvice(other, name)};
        }
        return {nullptr, error};
    }

    // dlsym goes on into the libraries the driver depends on, so check who owns it.
    Dl_info info;
    link_map *owner = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void **>(&owner), RTLD_DL_LINKMAP) == 0 || !owner)
        return {nullptr, "the loader cannot tell which library defines it"};
    if (owner != MapOf(library)) {
        const std::string where = owner->l_name && *owner->l_name ? owner->l_name : "the program";
        return {nullptr, "only " + where + ", which it depends on, defines it"};
    }
    return {address, {}};
}

void Unload(void *library)
{
    dlclose(library);
}

std::filesystem::path WritableByOthers(const std::filesystem::path &path)
{
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error)
        return {};
    // The path as it is given, whose links and the folders holding them
    // another user might change, then the path to where those lead.
    const std::filesystem::path given = std::filesystem::absolute(path, error).lexically_normal();
    for (const std::filesystem::path &chain : {given, real}) {
        for (std::filesystem::path at = chain;; at = at.parent_path()) {
            struct stat facts {};
            if (::lstat(at.c_str(), &facts) != 0)
                return at;
            const bool othersOwn = facts.st_uid != 0 && facts.st_uid != ::geteuid();
            // A link's own mode means nothing: only its owner and its
            // folder's may replace it.
            const bool othersWrite
                = !S_ISLNK(facts.st_mode) && (facts.st_mode & (S_IWGRP | S_IWOTH)) != 0
                  && !(at != chain && S_ISDIR(facts.st_mode) && (facts.st_mode & S_ISVTX));
            if (othersOwn || othersWrite)
                return at;
            if (at == at.root_path())
                break;
        }
    }
    return {};
}

} // namespace loader
