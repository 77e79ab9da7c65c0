#include "driver_binding.h"

#include "temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

const std::filesystem::path TestDrivers = TEST_DRIVERS_DIR;

std::string ReadFile(const std::filesystem::path &file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The message of the bind error for `folder`, or a failure when binding succeeds.
std::string BindError(const std::filesystem::path &folder)
{
    try {
        BindDriverLibrary(folder);
    } catch (const TDriverBindError &error) {
        return error.what();
    }
    ADD_FAILURE() << "binding from " << folder << " succeeded";
    return {};
}

class RecordingDriverTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(setenv("QUORVEL_DRIVER_LOG", log.c_str(), 1), 0); }
    void TearDown() override { unsetenv("QUORVEL_DRIVER_LOG"); }

    TempFolder scratch;
    const std::filesystem::path log = scratch.path() / "calls.log";
    const std::filesystem::path folder = TestDrivers / "recording";
};

} // namespace

TEST_F(RecordingDriverTest, EachEntryIsBoundToItsOwnName)
{
    const TDriverBinding driver = BindDriverLibrary(folder);
    EXPECT_EQ(driver.file, folder / "libDriver.so");

    driver.entries.setup(888, 10);
    driver.entries.open(7);
    driver.entries.close(8);
    EXPECT_EQ(driver.entries.readin(9), 0);
    EXPECT_EQ(ReadFile(log), "setup 888 10\nopen 7\nclose 8\nreadin 9\n");
}

// A driver linked into the program, or loaded into the global scope, would take
// over the program's own calls to the C library's open and close.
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

TEST(DriverBinding, AMissingLibraryNamesWhereItWasLookedFor)
{
    TempFolder empty;
    EXPECT_THAT(BindError(empty.path()),
        AllOf(StartsWith("cannot load libDriver.so: not in " + empty.path().string() + ","),
            HasSubstr("the system's library search says: "),
            HasSubstr("cannot open shared object file")));
}

TEST(DriverBinding, AFileThatIsNoLibraryIsRefusedWithTheLoadersReason)
{
    TempFolder folder;
    const std::filesystem::path file = folder.path() / "libDriver.so";
    std::ofstream(file) << std::string(128, 'x');
    EXPECT_EQ(BindError(folder.path()), "cannot load " + file.string() + ": invalid ELF header");
}

class LackingEntryTest : public ::testing::TestWithParam<const char *>
{};

TEST_P(LackingEntryTest, IsRefusedByName)
{
    const std::string entry = GetParam();
    const std::filesystem::path folder = TestDrivers / ("lacking-" + entry);
    EXPECT_THAT(BindError(folder),
        StartsWith((folder / "libDriver.so").string() + " lacks the entry \"" + entry + "\": "));
}

// open and close are found in the C library, which every driver depends on.
INSTANTIATE_TEST_SUITE_P(Driver, LackingEntryTest,
    ::testing::Values("setup", "open", "close", "readin"),
    [](const auto &info) { return std::string(info.param); });

TEST(DriverBinding, AnEntryOnlyTheCLibraryDefinesSaysWhereItWasFound)
{
    EXPECT_THAT(BindError(TestDrivers / "lacking-open"),
        AllOf(HasSubstr("lacks the entry \"open\": only "), HasSubstr("libc.so"),
            HasSubstr(", which it depends on, defines it")));
}
