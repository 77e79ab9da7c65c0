#pragma once

// The system's dynamic loader, as far as the driver binding needs it. Each
// platform has one source file implementing this; the rest of the binding is
// shared. Private to device/: others go through driver_binding.h.

#include <filesystem>
#include <string>
#include <vector>

namespace loader {

// A library handle or an entry's address; null, with the system's reason, on failure.
struct Found {
    void *pointer = nullptr;
    std::string error;
    bool nowhere = false; // a search failed because it found no such file at all
};

// The running executable's folder, or an empty path, with the system's
// reason in `reason`, when the system does not say.
std::filesystem::path ExecutableFolder(std::string &reason);

// Loads exactly this file; the reason on failure does not repeat the file's name.
Found LoadFile(const std::filesystem::path &file);

// Loads a bare file name along the system's own library search.
Found LoadBySearch(const char *name);

// The folders LoadBySearch looks in, in its order, as far as the system
// tells them, those relative to the current folder as they are written. On
// Linux: the program's run paths and LD_LIBRARY_PATH's entries, where an
// empty one is ".", then the system's folders; not ld.so.cache's list, which
// names only libraries in folders given in full, and is read between the two.
std::vector<std::filesystem::path> SearchFolders();

// The file a loaded library came from.
std::filesystem::path FileOf(void *library);

// The address of an entry that the library defines itself. A name that only a
// library it depends on defines (the C library's open, say) is not its entry.
Found FindEntry(void *library, const char *name);

void Unload(void *library);

// Why an entry that the library exports as `exported`, in other letters'
// case, is not `name`, and how each way of building a driver names it right.
inline std::string OtherCaseAdvice(const std::string &exported, const char *name)
{
    return "it exports \"" + exported
           + "\"; the names are case-sensitive, and must be setup, open, close and readin"
             " (in Free Pascal: exports "
           + exported + " name '" + name + "'; in C with GCC: a function named " + name
           + "; in a module-definition file: " + name + " = " + exported + ")";
}

// The first of `path` and the folders above it that a user other than this
// one and the administrator owns or may write to (but for a folder with the
// sticky bit, in which only an entry's owner may replace it), which could
// change what `path` holds: first along `path` as it is written, each link
// on it as well as the folders holding it, then along the path those links
// lead to. Empty when there is none, when `path` is not there, and where the
// system does not tell its users' files apart so.
std::filesystem::path WritableByOthers(const std::filesystem::path &path);

} // namespace loader
