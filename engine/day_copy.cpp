// One day folder: the name and time-of-day filters, the destination folder, the copy decision and
// the copy of each entry, and the destination folders a run has met.
#include <fcntl.h>
#include <sys/stat.h>

#include "copy_files_thread.h"
#include "dir_listing.h"
#include "file_system.h"
#include "unique_fd.h"
#include "utf8_text.h"

namespace quenby {

namespace {

constexpr std::size_t kTimeOfDayLength = 6;

// A name with a dot somewhere that ends in "xml", in any case.
bool IsXmlName(std::string_view name)
{
    if (name.size() < 3 || name.find('.') == std::string_view::npos) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - 3);
    return (tail[0] | 0x20) == 'x' && (tail[1] | 0x20) == 'm' && (tail[2] | 0x20) == 'l';
}

// The facts of a regular file (links followed), or null when there is none at that name.
const struct stat* RegularFileAt(int dirFd, const char* name, struct stat& facts)
{
    if (dirFd < 0 || ::fstatat(dirFd, name, &facts, 0) != 0 || !S_ISREG(facts.st_mode)) {
        return nullptr;
    }
    return &facts;
}

const std::string kNoFolder;

} // namespace

bool TCopyFilesThread::CopyDay(const std::string& ChannelFolder, const std::string& DayName)
{
    std::string& day = FDayFolder;
    day.assign(ChannelFolder).append(DayName);
    if (day.empty() || day.back() != '/') {
        day.push_back('/');
    }
    int copiedHere = 0;
    bool pathsFormed = false;
    bool folderReady = false;
    TUniqueFd destinationDir;
    int destinationDirError = 0;

    TDirListing listing(day);
    if (!listing.IsOpen()) {
        // Gone or unreadable since the channel was listed: an empty day, without folder times.
        return true;
    }
    TDirEntry entry;
    while (listing.Next(entry)) {
        if (FCancel) {
            return false;
        }
        // Every kind of entry is listed here; only hidden names (with "." and "..") are not.
        const std::string_view name = entry.Name;
        if (name.front() == '.') {
            continue;
        }
        const std::string_view timeOfDay = Utf8Prefix(name, kTimeOfDayLength);
        const bool xml = IsXmlName(name);
        if (!xml) {
            if (Utf8Length(timeOfDay) < kTimeOfDayLength) {
                continue;
            }
            if (DayName == FStartDate && timeOfDay < FStartTime) {
                continue;
            }
            if (DayName == FEndDate && timeOfDay > FEndTime) {
                continue;
            }
        }

        FSourceFile.assign(day).append(name);
        MirrorPath(FSourceFile, FDestinationFile);
        const std::string_view folder = ExtractFilePath(FDestinationFile);
        FDestinationFolder.assign(folder);
        pathsFormed = true;
        if (FCancel) {
            return false;
        }
        // XML companions follow the recordings they belong to.
        if (xml && copiedHere == 0) {
            continue;
        }

        // The folder is the same for every entry of a day: checked and opened once.
        if (!folderReady || FDestinationFolder != FReadyFolder) {
            destinationDir.Reset(OpenPath(FDestinationFolder, O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!destinationDir.IsOpen()) {
                if (!ForceDirectories(FDestinationFolder)) {
                    ++FDirErrors;
                    WriteLogParts({"* Cannot create ", FDestinationFolder}, false, false);
                    return false;
                }
                destinationDir.Reset(OpenPath(FDestinationFolder, O_PATH | O_DIRECTORY | O_CLOEXEC));
            }
            destinationDirError = destinationDir.IsOpen() ? 0 : errno;
            FReadyFolder.assign(FDestinationFolder);
            folderReady = true;
        }
        RecordDirectories(FDestinationFile);

        const char* destinationName = FDestinationFile.c_str() + FDestinationFolder.size();
        struct stat sourceFacts {};
        struct stat destinationFacts {};
        const int outcome = CompareFileFacts(RegularFileAt(listing.Fd(), name.data(), sourceFacts),
                                             RegularFileAt(destinationDir.Get(), destinationName, destinationFacts));
        if (outcome == crNew || outcome == crNewer) {
            SetStatusText("Copying: ", FSourceFile);
            const int error = destinationDir.IsOpen()
                                  ? FCopier.Copy(listing.Fd(), name.data(), destinationDir.Get(), destinationName)
                                  : destinationDirError;
            if (error == 0) {
                WriteLogParts({outcome == crNew ? "NEW     " : "NEWER   ", name}, true, false);
                ++FFilesCopied;
                ++copiedHere;
            } else {
                SetStatusText("Error: ", FSourceFile);
                WriteLogParts({"* Error copying ", FSourceFile}, true, false);
                ++FFileErrors;
                WriteLog(SysErrorMessage(error), true, false);
            }
        } else {
            SetStatusText("Skipping: ", FSourceFile);
            WriteLogParts({"Skipped ", name}, true, false);
            ++FFilesSkipped;
        }
    }
    listing.Close();
    destinationDir.Reset();
    CopyFolderTimes(day, pathsFormed ? FDestinationFolder : kNoFolder);
    return true;
}

void TCopyFilesThread::RecordDirectories(std::string_view DestinationFile)
{
    const std::string_view folder = ExtractFilePath(DestinationFile);
    // Entries of one day share their folder; its levels are known after the first.
    if (folder == FLastRecordedFolder) {
        return;
    }
    const std::size_t rootLength = FDestinationRoot.size();
    for (std::size_t i = rootLength; i < folder.size(); ++i) {
        if (folder[i] != '/') {
            continue;
        }
        // A doubled separator right after the root is no folder of its own.
        if (i == rootLength && folder.starts_with(FDestinationRoot)) {
            continue;
        }
        const std::string_view level = folder.substr(0, i + 1);
        if (FDirectories.Add(level)) {
            WriteLog(level, true, false);
        }
    }
    FLastRecordedFolder.assign(folder);
}

} // namespace quenby
