// File tests and folder creation on paths longer than the system takes in one piece.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "file_system.h"
#include "posix_calls.h"
#include "temp_dir.h"

namespace quenby {
namespace {

using test::TempDir;

TEST(FileSystemTest, PathsOfAnyLengthAreCreatedTestedOpenedAndRemoved)
{
    TempDir dir;
    struct Case {
        const char* What;
        std::string Separator; // between the levels
    };
    const Case cases[] = {{"single separators", "/"}, {"doubled separators", "//"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::string deep = dir / c.What;
        while (deep.size() < 2 * PATH_MAX) {
            deep += c.Separator + std::string(200, 'd');
        }
        ASSERT_TRUE(ForceDirectories(deep));
        EXPECT_TRUE(DirectoryExists(deep));
        EXPECT_TRUE(ForceDirectories(deep + "/"));

        const std::string file = deep + "/file.wav";
        EXPECT_FALSE(FileExists(file));
        const int fd = OpenPath(file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << SysErrorMessage(errno);
        ASSERT_EQ(::write(fd, "data", 4), 4);
        ::close(fd);
        EXPECT_TRUE(FileExists(file));
        EXPECT_FALSE(DirectoryExists(file));
        struct stat facts {};
        ASSERT_EQ(StatPath(file, facts), 0);
        EXPECT_EQ(facts.st_size, 4);
        EXPECT_TRUE(DeleteFile(file));
        EXPECT_FALSE(FileExists(file));
    }
}

TEST(FileSystemTest, LongPathBelowAMissingFolderFailsWithItsReason)
{
    TempDir dir;
    std::string deep = dir / "missing";
    while (deep.size() < PATH_MAX + 10) {
        deep += "/" + std::string(200, 'd');
    }
    struct stat facts {};
    errno = 0;
    EXPECT_EQ(StatPath(deep, facts), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(OpenPath(deep, O_RDONLY | O_CLOEXEC), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(DirectoryExists(deep));
    // A file in the way of a level.
    test::WriteFile(dir / "file", "x");
    EXPECT_FALSE(ForceDirectories(dir / "file" + deep.substr(dir.Path().size() + 8)));
}

// The open-file limit is raised toward what is asked, never past the hard limit and never lowered.
// Each case runs in a child process, so this process keeps its own limit.
TEST(FileSystemTest, OpenFileLimitIsRaisedTowardWhatIsAskedWithinTheHardLimit)
{
    struct Case {
        rlim_t Soft, Hard;
        std::size_t Wanted;
        std::size_t Expected; // returned, and the soft limit afterwards
    };
    const Case cases[] = {
        {64, 200, 100, 100},  // raised to what is asked
        {64, 200, 500, 200},  // up to the hard limit only
        {150, 200, 100, 150}, // already enough: left as it is
        {64, 64, 100, 64},    // no room above
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Soft) + "/" + std::to_string(c.Hard) + " asked " + std::to_string(c.Wanted));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit start{c.Soft, c.Hard};
            if (::setrlimit(RLIMIT_NOFILE, &start) != 0) {
                ::_exit(10);
            }
            const std::size_t limit = OpenFileLimit(c.Wanted);
            rlimit now{};
            ::getrlimit(RLIMIT_NOFILE, &now);
            ::_exit(limit != c.Expected ? 11 : now.rlim_cur != c.Expected ? 12 : now.rlim_max != c.Hard ? 13 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "10: limits not set, 11: returned, 12: soft limit, 13: hard limit";
    }
}

} // namespace
} // namespace quenby
