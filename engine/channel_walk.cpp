// The first two levels of the source tree: channel folders, then the day folders of each channel.
#include "copy_files_thread.h"
#include "dir_listing.h"
#include "file_system.h"
#include "str_to_int.h"
#include "utf8_text.h"

namespace quenby {

namespace {

constexpr std::size_t kDayNameLength = 8;

void AppendSlashIfMissing(std::string& path)
{
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
}

} // namespace

void TCopyFilesThread::MirrorPath(std::string_view SourcePath, std::string& Out) const
{
    // Cut by length, not by matching the text.
    const std::size_t cut = FSourceRoot.size();
    Out.assign(FDestinationRoot);
    if (cut < SourcePath.size()) {
        Out.append(SourcePath.substr(cut));
    }
}

bool TCopyFilesThread::CopyChannels(const std::string& RootFolder)
{
    if (!DirectoryExists(RootFolder)) {
        return false;
    }
    std::string root = RootFolder;
    AppendSlashIfMissing(root);
    TDirListing listing(root);
    TDirEntry entry;
    std::string channel;
    while (listing.Next(entry)) {
        if (FCancel) {
            return false;
        }
        // Hidden names include "." and "..".
        if (listing.IsHiddenOrSystem(entry) || !listing.IsDirectory(entry)) {
            continue;
        }
        channel.assign(root).append(entry.Name);
        CopyChannel(channel);
    }
    return true;
}

bool TCopyFilesThread::CopyChannel(const std::string& ChannelFolder)
{
    std::string channel = ChannelFolder;
    AppendSlashIfMissing(channel);
    TDirListing listing(channel);
    if (!listing.IsOpen()) {
        return true;
    }
    TDirEntry entry;
    std::string day;
    while (listing.Next(entry)) {
        if (FCancel) {
            return false;
        }
        if (listing.IsHiddenOrSystem(entry) || !listing.IsDirectory(entry)) {
            continue;
        }
        const std::string_view name = entry.Name;
        if (name.front() == '.' || Utf8Length(name) != kDayNameLength) {
            continue;
        }
        // A day folder that is no number ends the channel: the tree below is not the logger's.
        if (StrToIntDef(name, 0) == 0) {
            return false;
        }
        if (name < FStartDate || name > FEndDate) {
            continue;
        }
        day.assign(name);
        CopyDay(channel, day);
    }
    listing.Close();
    std::string mirror;
    MirrorPath(channel, mirror);
    CopyFolderTimes(channel, mirror);
    return true;
}

} // namespace quenby
