// Owners and the set-user-ID and set-group-ID bits: a backup run by root must not turn a user's
// program into root's, and a recording private to its owner stays private to that owner.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scenario.h"

namespace quenby::test {
namespace {

constexpr long long kRecorded = 1'700'000'000;
constexpr uid_t kNobody = 65534;

using OwnershipTest = Scenario;

TEST_F(OwnershipTest, AsRootCopiesKeepTheirOwnerGroupAndModeBits)
{
    if (const std::string reason = NeedsRoot(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    struct OwnedCase {
        const char* Name;
        mode_t Mode;
    };
    const OwnedCase cases[] = {
        {"120000_setuid.wav", 04755},
        {"120001_setgid.wav", 02755},
        {"120002_private.wav", 0600},
        {"120003_plain.wav", 0644},
    };
    for (const OwnedCase& c : cases) {
        const std::string path = SourceDay("ch1") + "/" + c.Name;
        PutFile(path, c.Name, kRecorded);
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << std::strerror(errno);
        ASSERT_EQ(::chmod(path.c_str(), c.Mode), 0);
    }
    const ProcessResult result = RunBackup();
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    for (const OwnedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const struct stat copy = StatOf(DestinationDay("ch1") + "/" + c.Name);
        EXPECT_EQ(copy.st_uid, kNobody);
        EXPECT_EQ(copy.st_gid, kNobody);
        EXPECT_EQ(copy.st_mode & 07777, c.Mode);
    }
}

TEST_F(OwnershipTest, AsRootACopyOfRootsFileKeepsRootsGroupInASetGroupIdFolder)
{
    if (const std::string reason = NeedsRoot(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    // A set-group-ID destination folder gives new files its group; the copy still gets its source's.
    PutFile(SourceDay("ch1") + "/120000.wav", "root's recording", kRecorded);
    ASSERT_EQ(::chown((SourceDay("ch1") + "/120000.wav").c_str(), 0, 0), 0);
    MakeDirs(DestinationDay("ch1"));
    ASSERT_EQ(::chown(DestinationDay("ch1").c_str(), 0, kNobody), 0);
    ASSERT_EQ(::chmod(DestinationDay("ch1").c_str(), 02775), 0);
    const ProcessResult result = RunBackup();
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    const struct stat copy = StatOf(DestinationDay("ch1") + "/120000.wav");
    EXPECT_EQ(copy.st_uid, 0U);
    EXPECT_EQ(copy.st_gid, 0U);
}

TEST_F(OwnershipTest, WithoutItsOwnerACopyLosesItsSetIdBits)
{
    if (const std::string reason = NeedsNobody(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    std::string reason;
    const std::string binary = ProgramForNobody(Dir.Path(), reason);
    if (binary.empty()) {
        GTEST_SKIP() << reason;
    }
    for (const std::string& own : {Config, Dst}) {
        MakeDirs(own);
        ASSERT_EQ(::chown(own.c_str(), kNobody, kNobody), 0);
    }
    // Root's programs, readable by all: nobody's copies are nobody's, so they keep no set-ID bit.
    PutFile(SourceDay("ch1") + "/120000_setuid.wav", "root's program", kRecorded);
    ::chmod((SourceDay("ch1") + "/120000_setuid.wav").c_str(), 06755);
    const ProcessResult result = RunProcess(AsNobody({binary, Src, Dst}), Env());
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    const struct stat copy = StatOf(DestinationDay("ch1") + "/120000_setuid.wav");
    EXPECT_EQ(copy.st_uid, kNobody);
    EXPECT_EQ(copy.st_mode & 07777, 0755U);
}

} // namespace
} // namespace quenby::test
