// Symbolic links at every level of the source, and FIFOs, sockets and device nodes among the
// recordings: links are followed, what is no file is never opened, and the run never blocks.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "scenario.h"

namespace quenby::test {
namespace {

// Each test lays out a source tree of awkward entries, runs the backup once under a time limit,
// and then checks the destination tree, the log lines and the summary numbers against each other.
// The entries must all be in place before the run, since the expected names and counts are worked
// out from them. An entry that is passed over has to show up as a skip with exit code 0 and an
// empty standard error, not as an error.
constexpr long long kRecorded = 1'700'000'000;

// The target is stored as given, so a relative one such as "loop_b" is resolved from the folder
// that holds the link. A failed ASSERT here returns from this helper alone; the calling test
// carries on.
void Link(const std::string& target, const std::string& at)
{
    ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
}

// Every link below root, which a copy must never hold.
int CountLinks(const std::string& root)
{
    int links = 0;
    for (const std::string& path : TreeOf(root)) {
        struct stat facts {};
        // The && is evaluated before the ?:, so facts is read only after lstat succeeded; a path
        // that lstat cannot examine adds 0.
        links += ::lstat((root + "/" + path).c_str(), &facts) == 0 && S_ISLNK(facts.st_mode) ? 1 : 0;
    }
    return links;
}

using LinksTest = Scenario;

TEST_F(LinksTest, LinksAreFollowedWhereverTheyPointAndBrokenOrLoopingOnesAreSkipped)
{
    const std::string outside = Dir / "outside";
    PutFile(outside + "/channel/" + DayText(0) + "/120000.wav", "in a linked channel", kRecorded);
    PutFile(outside + "/day/120000.wav", "in a linked day", kRecorded);
    PutFile(outside + "/file.wav", "a linked file", kRecorded);
    // Names only, taken before the run, to show later that following the links neither added nor
    // removed anything in the folder they lead to.
    const std::set<std::string> outsideBefore = TreeOf(outside);

    // This also creates ch1 itself, which the link standing in for the day with index 1 needs as
    // its parent, because symlink creates no folders.
    MakeDirs(SourceDay("ch1"));
    Link(outside + "/channel", Src + "/linked");
    Link(outside + "/day", SourceDay("ch1", 1));
    Link(outside + "/file.wav", SourceDay("ch1") + "/120000_link.wav");
    Link(Dir / "nowhere", SourceDay("ch1") + "/120001_broken.wav");
    Link("120002_loop_b.wav", SourceDay("ch1") + "/120002_loop_a.wav");
    Link("120002_loop_a.wav", SourceDay("ch1") + "/120002_loop_b.wav");
    Link(outside, SourceDay("ch1") + "/120003_folder");
    Link(Dir / "nowhere", Src + "/broken");
    Link("loop_b", Src + "/loop_a");
    Link("loop_a", Src + "/loop_b");
    // Links back up the tree: the walk goes three levels deep and no further.
    Link(".", Src + "/self");
    MakeDirs(Src + "/ch2");
    Link(".", Src + "/ch2/" + DayText(0));

    const ProcessResult result = RunBackup(30'000);
    ASSERT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Err, "");

    EXPECT_EQ(ReadFile(DestinationDay("linked") + "/120000.wav"), "in a linked channel");
    EXPECT_EQ(ReadFile(DestinationDay("ch1", 1) + "/120000.wav"), "in a linked day");
    EXPECT_EQ(ReadFile(DestinationDay("ch1") + "/120000_link.wav"), "a linked file");
    // The link was made during this test, so a time equal to kRecorded can only be that of the
    // file it points to.
    EXPECT_EQ(StatOf(DestinationDay("ch1") + "/120000_link.wav").st_mtim.tv_sec, kRecorded);
    EXPECT_EQ(CountLinks(Dst), 0);
    EXPECT_EQ(TreeOf(DestinationDay("ch1")), std::set<std::string>{"120000_link.wav"});
    EXPECT_EQ(TreeOf(outside), outsideBefore);

    const std::string log = LogText();
    for (const char* skipped : {"Skipped 120001_broken.wav", "Skipped 120002_loop_a.wav", "Skipped 120002_loop_b.wav",
                                "Skipped 120003_folder"}) {
        EXPECT_EQ(CountLines(log, skipped, true), 1) << skipped << "\n" << log;
    }
    // The day that is its own channel lists itself once, as an entry that is no file.
    EXPECT_EQ(CountLines(log, "Skipped " + DayText(0), true), 1) << log;
    EXPECT_EQ(SummaryNumber(log, "Files Copied:  "), 3);
    // Four are the names in the loop above; the fifth is the entry in ch2, whose day link resolves
    // to ch2 and so lists that same link again, now as a folder. The broken and looping links at
    // channel level add nothing.
    EXPECT_EQ(SummaryNumber(log, "Files Skipped: "), 5);
    EXPECT_EQ(SummaryNumber(log, "File Errors:   "), 0);
}

using DeviceFilesTest = Scenario;

TEST_F(DeviceFilesTest, FifosSocketsAndDevicesAreNeverOpenedAndTheRunNeverBlocks)
{
    const std::string day = SourceDay("ch1");
    PutFile(day + "/120000_real.wav", "a recording", kRecorded);
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a run
    // that opened it would hang until the time limit.
    ASSERT_EQ(::mkfifo((day + "/120001_fifo.wav").c_str(), 0644), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = day + "/120002_socket.wav";
    // Strictly less, so that strcpy has room for the terminating null byte as well as the path.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::listen(listener, 1);
    Link(day + "/120001_fifo.wav", day + "/120003_to_fifo.wav");
    Link("/dev/zero", day + "/120004_to_zero.wav");
    std::vector<std::string> skipped = {"120001_fifo.wav", "120002_socket.wav", "120003_to_fifo.wav",
                                        "120004_to_zero.wav"};
    // Device nodes need root, and a container may forbid them even then.
    std::string noDevices = NeedsRoot();
    if (noDevices.empty()) {
        // Both nodes or neither: the names join the skipped list only when the second mknod
        // succeeded too.
        if (::mknod((day + "/120005_zero.wav").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0 &&
            ::mknod((day + "/120006_loop.wav").c_str(), S_IFBLK | 0644, makedev(7, 0)) == 0) {
            skipped.insert(skipped.end(), {"120005_zero.wav", "120006_loop.wav"});
        } else {
            // The reason is taken from errno first, as the removal below may change it. The first
            // node may exist although the second failed, and left in place it would be one skip
            // more than the list expects.
            noDevices = std::string("mknod failed: ") + std::strerror(errno);
            RemoveTree(day + "/120005_zero.wav");
        }
    }
    // Where a channel, a day or a copy should be, as well.
    ASSERT_EQ(::mkfifo((Src + "/fifo_channel").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((Src + "/ch1/" + DayText(1)).c_str(), 0644), 0);
    PutFile(day + "/120007_over_fifo.wav", "replaces a FIFO", kRecorded);
    MakeDirs(DestinationDay("ch1"));
    // An open for writing would wait for a reader in the same way, so the copy has to take the
    // place of this FIFO without writing into it.
    ASSERT_EQ(::mkfifo((DestinationDay("ch1") + "/120007_over_fifo.wav").c_str(), 0644), 0);

    const ProcessResult result = RunBackup(30'000);
    ::close(listener);
    ASSERT_FALSE(result.TimedOut) << "the run blocked";
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(TreeOf(DestinationDay("ch1")), (std::set<std::string>{"120000_real.wav", "120007_over_fifo.wav"}));
    EXPECT_EQ(ReadFile(DestinationDay("ch1") + "/120000_real.wav"), "a recording");
    EXPECT_EQ(ReadFile(DestinationDay("ch1") + "/120007_over_fifo.wav"), "replaces a FIFO");
    EXPECT_TRUE(S_ISREG(StatOf(DestinationDay("ch1") + "/120007_over_fifo.wav").st_mode));
    // The whole destination is compared, so a folder made for fifo_channel or for the FIFO named
    // like a day would fail here.
    EXPECT_EQ(TreeOf(Dst),
              (std::set<std::string>{"ch1/", "ch1/" + DayText(0) + "/", "ch1/" + DayText(0) + "/120000_real.wav",
                                     "ch1/" + DayText(0) + "/120007_over_fifo.wav"}));
    const std::string log = LogText();
    for (const std::string& name : skipped) {
        EXPECT_EQ(CountLines(log, "Skipped " + name, true), 1) << name << "\n" << log;
    }
    EXPECT_EQ(SummaryNumber(log, "Files Copied:  "), 2);
    // Four without device nodes, six with them. The FIFOs in place of a channel and a day are not
    // part of this count.
    EXPECT_EQ(SummaryNumber(log, "Files Skipped: "), static_cast<long>(skipped.size()));
    if (!noDevices.empty()) {
        std::cout << "device nodes left out: " << noDevices << "\n";
    }
}

} // namespace
} // namespace quenby::test
