#include "device/device_commands.h"
#include "device/driver_binding.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <utility>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace {

const TDriverBinding &Board()
{
    static const TDriverBinding board = BindDriverLibrary(SIMULATED_BOARD_DIR);
    return board;
}

class SimulatedBoard : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (TOutputNumber output = 1; output <= 21; ++output)
            commands.CloseOutput(output);
    }

    // The inputs that read "open", as their numbers: "5 16".
    std::string OpenInputs() const
    {
        std::string open;
        for (TInputNumber input = 1; input <= 16; ++input) {
            if (commands.ReadInput(input) != TDeviceCommands::OpenWord)
                continue;
            if (!open.empty())
                open += ' ';
            open += std::to_string(input);
        }
        return open;
    }

    const TDeviceCommands commands{Board().entries};
};

} // namespace

TEST_F(SimulatedBoard, IsBoundByNameFromItsFolder)
{
    EXPECT_TRUE(std::filesystem::equivalent(
        Board().file, std::filesystem::path(SIMULATED_BOARD_DIR) / DriverFileName))
        << Board().file;
}

TEST_F(SimulatedBoard, StartsWithEveryOutputClosed)
{
    commands.Start();
    EXPECT_EQ(OpenInputs(), "");
}

TEST_F(SimulatedBoard, ReadsBackTheOutputWiredToEachInput)
{
    commands.OpenOutput(5);
    EXPECT_EQ(commands.ReadInput(5), "open");
    EXPECT_EQ(OpenInputs(), "5");

    commands.OpenOutput(1);
    commands.OpenOutput(16);
    EXPECT_EQ(OpenInputs(), "1 5 16");

    commands.CloseOutput(5);
    EXPECT_EQ(commands.ReadInput(5), "close");
    EXPECT_EQ(OpenInputs(), "1 16");
}

TEST_F(SimulatedBoard, OutputsWithNoInputSwitchWithoutShowing)
{
    for (TOutputNumber output = 17; output <= 21; ++output) {
        commands.OpenOutput(output);
        EXPECT_EQ(Board().entries.readin(output), 0) << "input " << output;
    }
    EXPECT_EQ(OpenInputs(), "");
}

TEST_F(SimulatedBoard, WritesNothingToStandardOutputOrError)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    commands.Start();
    for (const std::int32_t number : {1, 16, 21, 0, 22, -1}) {
        commands.OpenOutput(number);
        commands.ReadInput(number);
        commands.CloseOutput(number);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

class OffTheBoard : public SimulatedBoard, public ::testing::WithParamInterface<std::int32_t>
{};

TEST_P(OffTheBoard, SwitchesNothingAndReadsZero)
{
    const std::int32_t number = GetParam();
    commands.OpenOutput(number);
    EXPECT_EQ(Board().entries.readin(number), 0);
    EXPECT_EQ(commands.ReadInput(number), "close");
    commands.CloseOutput(number);
    EXPECT_EQ(OpenInputs(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, OffTheBoard, ::testing::Values(0, -1, 22, INT32_MIN, INT32_MAX), [](const auto &info) {
        const std::int64_t number = info.param;
        return number < 0 ? "minus_" + std::to_string(-number) : std::to_string(number);
    });

#ifndef _WIN32

namespace {

namespace fs = std::filesystem;

// A child's exit status when it cannot have a mount namespace of its own.
constexpr int NoNamespace = 77;

bool WriteWhole(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return whole;
}

// Gives the calling process mounts of its own, which none of the system's
// see: directly as root, else in a user namespace that maps the user to root.
bool OwnMounts()
{
    const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
    const bool own = ::unshare(CLONE_NEWNS) == 0
                     || (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0
                         && WriteWhole("/proc/self/setgroups", "deny")
                         && WriteWhole("/proc/self/uid_map", "0 " + uid + " 1")
                         && WriteWhole("/proc/self/gid_map", "0 " + gid + " 1"));
    return own && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Fills the filesystem of `folder` with the file `filler`; whether it is full.
bool Fill(const fs::path &folder, const fs::path &filler)
{
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, '\0');
    for (int blocks = 0; fd >= 0 && blocks < 64; ++blocks) {
        if (::write(fd, block.data(), block.size()) < 0)
            break;
    }
    if (fd >= 0)
        ::close(fd);
    struct statvfs facts;
    return ::statvfs(folder.c_str(), &facts) == 0 && facts.f_bavail == 0;
}

// Run in a child of the test's: in a runtime folder that is a tmpfs of 8 KiB,
// the board, bound from `board` (a copy of its own, so new to this process),
// has output 3 opened while there is room; then its file is emptied (as by
// some other program of the user's) and the folder filled, so that the next
// write to it fails, and output 5 is opened. Once room is made again, output
// 6 is opened. Says what inputs 3, 5 and 6 read and what the file holds, or
// why that could not be found out.
std::string InFullFolder(const fs::path &runtime, const fs::path &board)
{
    const fs::path file = runtime / "quorvel-demo" / "simulated-board";
    const fs::path filler = runtime / "filler";
    if (::mount("board-test", runtime.c_str(), "tmpfs", 0, "size=8k,mode=0700") != 0)
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const TDriverBinding binding = BindDriverFile(board);
    const TDeviceCommands commands{binding.entries};
    commands.OpenOutput(3);
    if (!fs::is_regular_file(file) || ::truncate(file.c_str(), 0) != 0 || !Fill(runtime, filler))
        return "the board's file could not be made, emptied and its folder filled";
    commands.OpenOutput(5);
    std::string said = "input 3 " + std::string(commands.ReadInput(3)) + ", input 5 "
                       + std::string(commands.ReadInput(5));
    fs::remove(filler);
    commands.OpenOutput(6);
    return said + ", input 6 " + std::string(commands.ReadInput(6)) + "; the board's file holds "
           + std::to_string(fs::file_size(file)) + " bytes";
}

} // namespace

// A write to the board's file that fails (here for want of room) loses
// nothing: the process goes on with a board of its own, which holds what it
// had switched on the file and what it switched after.
TEST(SimulatedBoardFile, KeepsTheOutputsItCannotStoreOnceItsFolderIsFull)
{
    const TempFolder temp;
    const fs::path runtime = temp.path() / "runtime", board = temp.path() / DriverFileName;
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    fs::copy_file(fs::path(SIMULATED_BOARD_DIR) / DriverFileName, board);
    int channel[2];
    ASSERT_EQ(::pipe2(channel, O_CLOEXEC), 0) << std::strerror(errno);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        ::close(channel[0]);
        std::string said;
        int status = 0;
        if (!OwnMounts()) {
            said = std::strerror(errno);
            status = NoNamespace;
        } else {
            try {
                said = InFullFolder(runtime, board);
            } catch (const std::exception &error) {
                said = error.what();
            }
        }
        const bool written
            = ::write(channel[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(written ? status : 1);
    }
    ::close(channel[1]);
    std::string said;
    char chunk[256];
    pollfd readable{channel[0], POLLIN, 0};
    ssize_t got = 1;
    while (got > 0 && ::poll(&readable, 1, 20000) == 1
           && (got = ::read(channel[0], chunk, sizeof chunk)) > 0)
        said.append(chunk, static_cast<std::size_t>(got));
    ::close(channel[0]);
    if (got != 0)
        ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 0) << "the child did not end within 20 s; it had said: " << said;
    ASSERT_TRUE(WIFEXITED(status))
        << "the child ended by signal " << WTERMSIG(status) << ": " << said;
    if (WEXITSTATUS(status) == NoNamespace)
        GTEST_SKIP()
            << "a full runtime folder is a tmpfs in mounts of the test's own, and this system "
               "gives none ("
            << said << ")";
    EXPECT_EQ(said, "input 3 open, input 5 open, input 6 open; the board's file holds 0 bytes");
}

#endif

#ifdef _WIN32

namespace {

namespace fs = std::filesystem;

// The simulated board's file of this user's, where the board looks for it.
fs::path BoardFile()
{
    PWSTR local = nullptr;
    fs::path file;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local) == S_OK)
        file = fs::path(local) / L"quorvel-demo" / L"simulated-board";
    CoTaskMemFree(local);
    return file;
}

// What the file holds, or "" when there is none.
std::string Contents(const fs::path &file)
{
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string held(64, '\0');
    DWORD got = 0;
    if (handle == INVALID_HANDLE_VALUE)
        return "";
    if (!ReadFile(handle, held.data(), static_cast<DWORD>(held.size()), &got, nullptr))
        got = 0;
    CloseHandle(handle);
    held.resize(got);
    return held;
}

// Makes the file, which a board may hold open, hold `text` alone, as another
// program of the user's could; whether it does.
bool Rewrite(const fs::path &file, const std::string &text)
{
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool whole
        = WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)
          && written == text.size() && SetEndOfFile(handle);
    CloseHandle(handle);
    return whole;
}

// Puts the user's board back as the test found it (every output closed, if
// it found none), whatever the test did to it.
struct TBoardKept {
    explicit TBoardKept(fs::path kept) : file(std::move(kept)), held(Contents(file))
    {
        if (held.size() != 21)
            held.assign(21, '\0');
    }
    ~TBoardKept() { Rewrite(file, held); }

    const fs::path file;
    std::string held;
};

// A copy of the driver, let go of at the end: a binding keeps its library
// loaded for the program's life, and the copy's folder can go only once the
// copy is unloaded.
struct TUnloadedAtEnd {
    ~TUnloadedAtEnd()
    {
        if (const HMODULE module = GetModuleHandleW(file.c_str()))
            FreeLibrary(module);
    }

    const fs::path &file;
};

} // namespace

// A read of the board's file that fails (here another program has cut the
// file to nothing) loses nothing: the process goes on with a board of its
// own, from the state it last saw there, and leaves the file alone.
TEST(SimulatedBoardFile, KeepsTheOutputsItKnewOnceItsFileIsCut)
{
    const TBoardKept kept(BoardFile());
    ASSERT_FALSE(kept.file.empty()) << "this user has no local application data folder";
    const TempFolder temp;
    const fs::path board = temp.path() / DriverFileName;
    // A copy of its own, so new to this process.
    fs::copy_file(fs::path(SIMULATED_BOARD_DIR) / DriverFileName, board);
    const TUnloadedAtEnd unloaded{board};
    const TDriverBinding binding = BindDriverFile(board);
    const TDeviceCommands commands{binding.entries};
    commands.OpenOutput(3);
    const std::string shared = Contents(kept.file);
    ASSERT_TRUE(shared.size() == 21 && shared[2] == 1)
        << "output 3 did not reach the board's file " << kept.file << ", which holds "
        << shared.size() << " bytes";
    ASSERT_TRUE(Rewrite(kept.file, "")) << "cannot cut " << kept.file;
    const std::string said = "input 3 " + std::string(commands.ReadInput(3)) + ", input 5 ";
    commands.OpenOutput(5);
    EXPECT_EQ(said + std::string(commands.ReadInput(5)) + "; the board's file holds "
                  + std::to_string(Contents(kept.file).size()) + " bytes",
        "input 3 open, input 5 open; the board's file holds 0 bytes");
}

#endif
