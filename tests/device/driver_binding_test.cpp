#include "device/driver_binding.h"

#include "tests/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

const std::filesystem::path TestDrivers = TEST_DRIVERS_DIR;
const std::string DriverFile = DriverFileName;

#ifdef _WIN32
// What the search says when it finds nothing, and what the system says of a
// file that is no library, in Windows's words or in Wine's.
const auto NotFound
    = HasSubstr("no Driver.dll in the system folder, the Windows folder or a folder on PATH");
const auto NotALibrary
    = ::testing::AnyOf(HasSubstr("not a valid Win32 application"), HasSubstr("Bad EXE format"));

void SetVariable(const char *name, const std::string &value)
{
    _putenv_s(name, value.c_str());
}
void UnsetVariable(const char *name)
{
    _putenv_s(name, "");
}
#else
const auto NotFound = HasSubstr("cannot open shared object file");
const auto NotALibrary = HasSubstr("invalid ELF header");

void SetVariable(const char *name, const std::string &value)
{
    setenv(name, value.c_str(), 1);
}
void UnsetVariable(const char *name)
{
    unsetenv(name);
}
#endif

std::string ReadFile(const std::filesystem::path &file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The message of the bind error for `folder`, or a failure when binding succeeds.
std::string BindError(
    const std::filesystem::path &folder, const std::filesystem::path &lastResort = {})
{
    try {
        BindDriverLibrary(folder, lastResort);
    } catch (const TDriverBindError &error) {
        return error.what();
    }
    ADD_FAILURE() << "binding from " << folder << " succeeded";
    return {};
}

// The message of the bind error for the one file `file`, or a failure when binding succeeds.
std::string NamedBindError(const std::filesystem::path &file)
{
    try {
        BindDriverFile(file);
    } catch (const TDriverBindError &error) {
        return error.what();
    }
    ADD_FAILURE() << "binding " << file << " succeeded";
    return {};
}

// Ends a death test's child with 0 when `body` gives true, and 1 when it does
// not, once the body's temporary folders are removed: std::exit does not run
// the destructors of the statement's own objects.
template <typename Body>
[[noreturn]] void ExitWithResultOf(Body body)
{
    const bool passed = body();
    std::exit(passed ? 0 : 1);
}

class RecordingDriverTest : public ::testing::Test
{
protected:
    void SetUp() override { SetVariable("QUORVEL_DRIVER_LOG", log.string()); }
    void TearDown() override { UnsetVariable("QUORVEL_DRIVER_LOG"); }

    TempFolder scratch;
    const std::filesystem::path log = scratch.path() / "calls.log";
    const std::filesystem::path folder = TestDrivers / "recording";
};

} // namespace

TEST_F(RecordingDriverTest, EachEntryIsBoundToItsOwnName)
{
    const TDriverBinding driver = BindDriverLibrary(folder);
    EXPECT_TRUE(std::filesystem::equivalent(driver.file, folder / DriverFile)) << driver.file;
    EXPECT_EQ(driver.source, TDriverSource::Folder);

    driver.entries.setup(888, 10);
    driver.entries.open(7);
    driver.entries.close(8);
    EXPECT_EQ(driver.entries.readin(9), 0);
    EXPECT_EQ(ReadFile(log), "setup 888 10\nopen 7\nclose 8\nreadin 9\n");
}

TEST_F(RecordingDriverTest, ANamedFileIsBoundWithEachEntryToItsOwnName)
{
    const std::filesystem::path file = folder / DriverFile;
    const TDriverBinding driver = BindDriverFile(file);
    EXPECT_TRUE(std::filesystem::equivalent(driver.file, file)) << driver.file;
    EXPECT_EQ(driver.source, TDriverSource::NamedFile);

    driver.entries.setup(888, 10);
    driver.entries.open(7);
    driver.entries.close(8);
    EXPECT_EQ(driver.entries.readin(9), 0);
    EXPECT_EQ(ReadFile(log), "setup 888 10\nopen 7\nclose 8\nreadin 9\n");
}

#ifndef _WIN32
// A driver linked into the program, or loaded into the global scope, would take
// over the program's own calls to the C library's open and close. (Windows
// binds every import to the library it names, so the question is Linux's.)
TEST_F(RecordingDriverTest, TheCLibrarysOpenAndCloseStayTheProgramsOwn)
{
    const TDriverBinding driver = BindDriverLibrary(folder);

    const std::filesystem::path file = scratch.path() / "probe";
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(::write(fd, "kept", 4), 4) << std::strerror(errno);
    EXPECT_EQ(::close(fd), 0) << std::strerror(errno);

    EXPECT_EQ(ReadFile(file), "kept");
    EXPECT_FALSE(std::filesystem::exists(log)) << "the driver was called:\n" << ReadFile(log);
}
#endif

// The search runs in a process of its own, where no driver is loaded yet: a
// library already in the process can answer to its bare name.
TEST(DriverBinding, AMissingLibraryNamesWhereItWasLookedFor)
{
    EXPECT_EXIT(ExitWithResultOf([] {
        TempFolder empty;
        const std::string message = BindError(empty.path());
        std::cerr << message;
        const bool named
            = message.starts_with("cannot load " + DriverFile + ": not in " + empty.path().string()
                                  + ", and the "
                                    "system's library search says: ");
        return named;
    }),
        ::testing::ExitedWithCode(0), NotFound);
}

// Whatever folder the program is started from, a driver lying there is not
// one the system's search offers.
TEST(DriverBinding, TheSearchPassesOverTheCurrentFolder)
{
    EXPECT_EXIT(ExitWithResultOf([] {
        TempFolder empty;
        TempFolder current;
        std::filesystem::copy_file(
            TestDrivers / "recording" / DriverFile, current.path() / DriverFile);
        std::filesystem::current_path(current.path());
        const std::string message = BindError(empty.path());
        std::cerr << message;
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        return !message.empty();
    }),
        ::testing::ExitedWithCode(0), NotFound);
}

#ifdef _WIN32
// A driver's own calls to the C runtime's close, or those of a runtime
// linked into it, reach the runtime, not the driver's close entry, though
// the linker binds every name within the DLL when it is made.
TEST_F(RecordingDriverTest, TheRuntimesCloseInADriverIsNotItsCloseEntry)
{
    const TDriverBinding driver = BindDriverFile(TestDrivers / "runtime-close" / DriverFile);
    driver.entries.setup(888, 10);
    driver.entries.close(8);
    EXPECT_EQ(ReadFile(log), "the runtime's close gave 0\nsetup 888 10\nclose 8\n");
}
#endif

#ifdef _WIN32
// Linux reads its search path once, at start; startup_test.sh covers it there.
TEST(DriverBinding, TheSearchFindsADriverOnPath)
{
    EXPECT_EXIT(ExitWithResultOf([] {
        TempFolder empty;
        const std::filesystem::path folder = TestDrivers / "recording";
        SetVariable("PATH", "relative\\folder;" + std::filesystem::absolute(folder).string());
        const TDriverBinding driver = BindDriverLibrary(empty.path());
        std::cerr << driver.file.string();
        return std::filesystem::equivalent(driver.file, folder / DriverFile)
               && driver.source == TDriverSource::SystemSearch;
    }),
        ::testing::ExitedWithCode(0), HasSubstr(DriverFile));
}
#endif

#ifdef _WIN32
// A DLL built for another machine than the program's (a board's 32-bit DLL
// beside the 64-bit panel, or a 64-bit one beside the 32-bit panel) is named
// as such: here the recording driver, its PE header saying the other machine.
TEST(DriverBinding, ADriverForAnotherMachineIsNamedAsSuch)
{
    const bool wide = sizeof(void *) == 8;
    const std::string program = wide ? "64-bit" : "32-bit", library = wide ? "32-bit" : "64-bit";
    TempFolder folder;
    const std::filesystem::path copy = folder.path() / DriverFile;
    std::filesystem::copy_file(TestDrivers / "recording" / DriverFile, copy);
    {
        std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
        char header[4] = {};
        file.seekg(0x3c);
        file.read(header, 4);
        const std::uint32_t at = std::uint8_t(header[0]) | std::uint8_t(header[1]) << 8
                                 | std::uint8_t(header[2]) << 16
                                 | std::uint32_t(std::uint8_t(header[3])) << 24;
        file.seekp(at + 4);
        file.write(wide ? "\x4c\x01" : "\x64\x86", 2); // IMAGE_FILE_MACHINE_I386 or _AMD64
    }
    try {
        BindDriverFile(copy);
        ADD_FAILURE() << "bound";
    } catch (const TDriverBindError &error) {
        EXPECT_THAT(
            error.what(), HasSubstr(": it is a " + library + " library, and this program is "
                                    + program + ": it needs a " + program + " Driver.dll, or the "
                                    + library + " build of this program"));
    }
}

// A driver whose own DLL is missing: the DLL is named, not the driver, which
// is there.
TEST(DriverBinding, ADriversMissingDllIsNamed)
{
    TempFolder folder;
    std::filesystem::copy_file(
        TestDrivers / "with-companion" / DriverFile, folder.path() / DriverFile);
    try {
        BindDriverFile(folder.path() / DriverFile);
        ADD_FAILURE() << "bound";
    } catch (const TDriverBindError &error) {
        EXPECT_THAT(error.what(),
            HasSubstr("Driver.dll: it needs companion.dll, which is neither beside it nor in "
                      "the program's or the system's folder"));
    }
}

// A driver's own DLLs come from beside it, never from the current folder,
// which can be any document's.
TEST(DriverBinding, ADriversOwnDllComesFromBesideItNotFromTheCurrentFolder)
{
    EXPECT_EXIT(ExitWithResultOf([] {
        const std::filesystem::path driver
            = std::filesystem::absolute(TestDrivers / "with-companion" / DriverFile);
        std::filesystem::current_path(TestDrivers / "planted-companion");
        const int read = BindDriverFile(driver).entries.readin(1);
        std::cerr << "readin(1) gave " << read;
        return read == 1;
    }),
        ::testing::ExitedWithCode(0), HasSubstr("readin(1) gave 1"));
}
#endif

// The installed simulated board's folder is tried last, when neither the
// program's folder nor the system's search holds any driver.
TEST(DriverBinding, TheLastResortIsBoundWhenNoOtherDriverIsFound)
{
    EXPECT_EXIT(ExitWithResultOf([] {
        TempFolder empty;
        const std::filesystem::path last = TestDrivers / "recording";
        const TDriverBinding driver = BindDriverLibrary(empty.path(), last);
        std::cerr << driver.file.string();
        return std::filesystem::equivalent(driver.file, last / DriverFile)
               && driver.source == TDriverSource::LastResort;
    }),
        ::testing::ExitedWithCode(0), HasSubstr(DriverFile));
}

TEST(DriverBinding, AMissingLastResortIsNamedInTheMessage)
{
    EXPECT_EXIT(ExitWithResultOf([] {
        TempFolder empty;
        TempFolder last;
        const std::string message = BindError(empty.path(), last.path());
        std::cerr << message;
        return message.ends_with("; nor is it in " + last.path().string());
    }),
        ::testing::ExitedWithCode(0), NotFound);
}

TEST(DriverBinding, AFaultyLastResortIsRefusedWithTheLoadersReason)
{
    EXPECT_EXIT(ExitWithResultOf([] {
        TempFolder empty;
        TempFolder last;
        const std::filesystem::path file = last.path() / DriverFile;
        std::ofstream(file) << std::string(128, 'x');
        const std::string message = BindError(empty.path(), last.path());
        std::cerr << message;
        return message.starts_with("cannot load " + file.string() + ": ");
    }),
        ::testing::ExitedWithCode(0), NotALibrary);
}

// A named file is never searched for, so its absence is final.
TEST(DriverBinding, AMissingNamedFileIsRefused)
{
    TempFolder empty;
    for (const std::filesystem::path &file :
        {empty.path() / DriverFile, empty.path() / "removed" / DriverFile}) {
        EXPECT_EQ(
            NamedBindError(file), "cannot load " + file.string() + ": No such file or directory");
    }
}

// The loader, given a bare name, would search the system's folders for it.
TEST(DriverBinding, ANamedRelativePathIsTakenFromTheCurrentFolder)
{
    EXPECT_EXIT(ExitWithResultOf([] {
        const std::filesystem::path folder = TestDrivers / "recording";
        std::filesystem::current_path(folder);
        std::string bound;
        try {
            bound = BindDriverFile(DriverFile).file.string();
        } catch (const TDriverBindError &error) {
            bound = error.what();
        }
        std::cerr << "bound " << bound;
        std::error_code error;
        // Before leaving the folder: on Windows, TestDrivers may name no drive.
        const bool taken = std::filesystem::equivalent(bound, folder / DriverFile, error);
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        return taken;
    }),
        ::testing::ExitedWithCode(0), HasSubstr("bound"));
}

TEST(DriverBinding, AFileThatIsNoLibraryIsRefusedWithTheLoadersReason)
{
    TempFolder folder;
    const std::filesystem::path file = folder.path() / DriverFile;
    std::ofstream(file) << std::string(128, 'x');
    EXPECT_THAT(BindError(folder.path()),
        AllOf(StartsWith("cannot load " + file.string() + ": "), NotALibrary));
}

// Something named libDriver.so that is no library file, made by `place`,
// and the reason the binding gives for refusing it, where "{folder}" stands for
// the folder it is in and "{real}" for that folder with its links resolved.
struct NotALibraryFileCase {
    const char *name;
    // May keep a descriptor open, closed after the test, or skip the test.
    void (*place)(const std::filesystem::path &file, int &keptOpen);
    const char *reason;
};

void PrintTo(const NotALibraryFileCase &entry, std::ostream *out)
{
    *out << entry.name;
}

std::string Filled(std::string text, const std::filesystem::path &folder)
{
    for (const auto &[name, value] :
        {std::pair<std::string_view, std::string>{"{folder}", folder.string()},
            {"{real}", std::filesystem::canonical(folder).string()}}) {
        for (size_t at; (at = text.find(name)) != std::string::npos;)
            text.replace(at, name.size(), value);
    }
    return text;
}

class NotALibraryFileTest : public ::testing::TestWithParam<NotALibraryFileCase>
{
protected:
#ifndef _WIN32
    void TearDown() override
    {
        if (keptOpen >= 0)
            ::close(keptOpen);
    }
#endif

    TempFolder folder;
    int keptOpen = -1;
};

TEST_P(NotALibraryFileTest, IsRefusedSayingWhatItIs)
{
    const std::filesystem::path file = folder.path() / DriverFile;
    GetParam().place(file, keptOpen);
    if (IsSkipped())
        return;
    EXPECT_EQ(BindError(folder.path()),
        "cannot load " + file.string() + ": " + Filled(GetParam().reason, folder.path()));
}

const NotALibraryFileCase NotALibraryFiles[] = {
    {"folder",
        [](const std::filesystem::path &file, int &) { std::filesystem::create_directory(file); },
        "it is a folder, not a library file"},
#ifndef _WIN32
    {"named_pipe",
        [](const std::filesystem::path &file, int &keptOpen) {
            // A writer kept open, with bytes in the pipe, so that a loader
            // given the pipe reads them and refuses it at once, where alone
            // it would wait for a writer for ever.
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0) << std::strerror(errno);
            const int reader = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(reader, 0) << std::strerror(errno);
            keptOpen = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
            const std::string bytes(128, 'x');
            const bool written
                = keptOpen >= 0
                  && ::write(keptOpen, bytes.data(), bytes.size()) == ssize_t(bytes.size());
            const int error = errno;
            ::close(reader);
            ASSERT_TRUE(written) << std::strerror(error);
        },
        "it is a named pipe (FIFO), not a library file"},
    {"socket",
        [](const std::filesystem::path &file, int &) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(file.string().size(), sizeof address.sun_path) << file;
            file.string().copy(address.sun_path, sizeof address.sun_path - 1);
            const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(listener, 0) << std::strerror(errno);
            const int bound
                = bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address);
            const int error = errno;
            ::close(listener);
            ASSERT_EQ(bound, 0) << std::strerror(error);
        },
        "it is a socket, not a library file"},
    {"block_device",
        [](const std::filesystem::path &file, int &) {
            if (mknod(file.c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0)
                GTEST_SKIP() << "cannot make a block device here: " << std::strerror(errno);
        },
        "it is a block device, not a library file"},
    {"link_to_a_character_device",
        [](const std::filesystem::path &file, int &) {
            std::filesystem::create_symlink("/dev/null", file);
        },
        "it is a symbolic link to /dev/null, which is a character device, not a library file"},
    {"link_to_a_folder",
        [](const std::filesystem::path &file, int &) {
            std::filesystem::create_directory(file.parent_path() / "boards");
            std::filesystem::create_symlink("boards", file);
        },
        "it is a symbolic link to {real}/boards, which is a folder, not a library file"},
    {"dangling_link",
        [](const std::filesystem::path &file, int &) {
            std::filesystem::create_symlink(file.parent_path() / "removed" / DriverFile, file);
        },
        "it is a symbolic link to {folder}/removed/libDriver.so, which does not exist"},
    {"relative_dangling_link",
        [](const std::filesystem::path &file, int &) {
            std::filesystem::create_symlink("old-board.so", file);
        },
        "it is a symbolic link to {folder}/old-board.so, which does not exist"},
    {"chain_of_links_to_nothing",
        [](const std::filesystem::path &file, int &) {
            std::filesystem::create_symlink("board.so", file);
            std::filesystem::create_symlink("board-1.2.so", file.parent_path() / "board.so");
        },
        "it is a symbolic link to {folder}/board.so, which leads to {folder}/board-1.2.so, which "
        "does not exist"},
    {"loop_of_links",
        [](const std::filesystem::path &file, int &) {
            std::filesystem::create_symlink(DriverFile, file);
        },
        "Too many levels of symbolic links"},
#endif
};

// Named, it is refused with the same words.
TEST_P(NotALibraryFileTest, IsRefusedSayingWhatItIsWhenNamed)
{
    const std::filesystem::path file = folder.path() / DriverFile;
    GetParam().place(file, keptOpen);
    if (IsSkipped())
        return;
    EXPECT_EQ(NamedBindError(file),
        "cannot load " + file.string() + ": " + Filled(GetParam().reason, folder.path()));
}

INSTANTIATE_TEST_SUITE_P(Driver, NotALibraryFileTest, ::testing::ValuesIn(NotALibraryFiles),
    [](const auto &info) { return std::string(info.param.name); });

#ifndef _WIN32
// An error while looking in the folder is no proof that nothing is there.
// Root may search any folder, so as root the child binding becomes another
// user, who may not search a folder of root's with mode 0700.
TEST(DriverBinding, AFolderThatCannotBeSearchedIsReportedNotPassedOver)
{
    using std::filesystem::perms;
    constexpr uid_t Nobody = 65534;
    const bool root = geteuid() == 0;
    TempFolder folder;
    std::filesystem::permissions(
        folder.path(), root ? perms::owner_all : perms::owner_read | perms::owner_write);
    EXPECT_EXIT(
        {
            if (root && (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0))
                std::exit(2);
            std::cerr << BindError(folder.path());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        ::testing::Eq(
            "cannot load " + (folder.path() / DriverFile).string() + ": " + std::strerror(EACCES)));
    std::filesystem::permissions(folder.path(), perms::owner_all);
}

// The system's search path is read when a process starts, so the binding
// child is started afresh (the "threadsafe" style runs the tests again) with
// a driver that would bind on its search path.
TEST(DriverBinding, ADanglingLinkBesideItIsNotPassedOverForADriverOnTheSearchPath)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    const char *const searchPath = std::getenv("LD_LIBRARY_PATH");
    const std::string previousSearchPath = searchPath ? searchPath : "";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SetVariable("LD_LIBRARY_PATH", (TestDrivers / "recording").string());
    EXPECT_EXIT(ExitWithResultOf([] {
        TempFolder folder;
        const std::filesystem::path file = folder.path() / DriverFile;
        const std::filesystem::path removed = folder.path() / "removed" / DriverFile;
        std::filesystem::create_symlink(removed, file);
        const std::string message = BindError(folder.path());
        std::cerr << message << '\n';
        // Without the link, the driver on the search path is the one bound.
        std::filesystem::remove(file);
        const TDriverBinding found = BindDriverLibrary(folder.path());
        std::cerr << "bound " << found.file.string();
        return message
                   == "cannot load " + file.string() + ": it is a symbolic link to "
                          + removed.string() + ", which does not exist"
               && std::filesystem::equivalent(found.file, TestDrivers / "recording" / DriverFile)
               && found.source == TDriverSource::SystemSearch;
    }),
        ::testing::ExitedWithCode(0), HasSubstr("symbolic link"));
    if (searchPath)
        SetVariable("LD_LIBRARY_PATH", previousSearchPath);
    else
        UnsetVariable("LD_LIBRARY_PATH");
    GTEST_FLAG_SET(death_test_style, style);
}
#endif

class LackingEntryTest : public ::testing::TestWithParam<const char *>
{
protected:
    // The binding's message names the file and the entry, and gives a reason.
    void ExpectRefusedByName(const std::string &message) const;

    const std::string entry = GetParam();
    const std::filesystem::path folder = TestDrivers / ("lacking-" + entry);
};

TEST_P(LackingEntryTest, IsRefusedByName)
{
    ExpectRefusedByName(BindError(folder));
}

TEST_P(LackingEntryTest, IsRefusedByNameWhenNamed)
{
    ExpectRefusedByName(NamedBindError(folder / DriverFile));
}

void LackingEntryTest::ExpectRefusedByName(const std::string &message) const
{
    const std::string lacks = " lacks the entry \"" + entry + "\": ";
    const size_t at = message.find(lacks);
    ASSERT_NE(at, std::string::npos) << message;
    // The loader's own name for the file, which on Windows is a drive path.
    EXPECT_TRUE(std::filesystem::equivalent(message.substr(0, at), folder / DriverFile)) << message;
    EXPECT_GT(message.size(), at + lacks.size()) << "no reason given";
}

// open and close are found in the C library, which every driver depends on.
INSTANTIATE_TEST_SUITE_P(Driver, LackingEntryTest,
    ::testing::Values("setup", "open", "close", "readin"),
    [](const auto &info) { return std::string(info.param); });

// Entries exported in capitals: the message says what the driver exports,
// and how each way of building one names its entries right, in one sentence.
TEST(DriverBinding, AnEntryInOtherLettersCaseIsNamedWithTheFix)
{
    const std::string message = BindError(TestDrivers / "capitalised");
    EXPECT_THAT(message, HasSubstr("lacks the entry \"setup\": "));
    EXPECT_THAT(message,
        HasSubstr("; it exports \"Setup\"; the names are case-sensitive, and must be setup, open, "
                  "close and readin (in Free Pascal: exports Setup name 'setup'; in C with GCC: a "
                  "function named setup; in a module-definition file: setup = Setup)"));
    EXPECT_THAT(message, Not(HasSubstr(".;"))) << "two sentences run into one";
}

#ifndef _WIN32
TEST(DriverBinding, AnEntryOnlyTheCLibraryDefinesSaysWhereItWasFound)
{
    EXPECT_THAT(BindError(TestDrivers / "lacking-open"),
        AllOf(HasSubstr("lacks the entry \"open\": only "), HasSubstr("libc.so"),
            HasSubstr(", which it depends on, defines it")));
}
#endif
