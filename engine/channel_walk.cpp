// The first two levels of the source tree: channel folders, then the day folders of each channel.
#include "copy_files_thread.h"
#include "file_system.h"
#include "folder_listing.h"
#include "folder_times.h"
#include "name_order.h"
#include "name_rules.h"
#include "path_text.h"

namespace quenby {

bool TCopyFilesThread::CopyChannels(const std::string& RootFolder)
{
    if (!DirectoryExists(RootFolder)) {
        return false;
    }
    const std::string root = WithTrailingSlash(RootFolder);
    TFolderListing listing(NameOrderLess);
    if (const TSysError error = listing.Read(root); error != 0) {
        FReport.CannotRead(root, error);
        return true;
    }
    std::string channel;
    for (std::size_t i = 0; i < listing.Count(); ++i) {
        if (FCancel) {
            return false;
        }
        const TFolderEntry entry = listing[i];
        if (entry.Name[0] == '.' || listing.IsSystem(entry) || !listing.IsDirectory(entry)) {
            continue;
        }
        channel.assign(root).append(entry.View());
        CopyChannel(channel);
    }
    return true;
}

bool TCopyFilesThread::CopyChannel(const std::string& ChannelFolder)
{
    const std::string channel = WithTrailingSlash(ChannelFolder);
    FReport.ChannelMet(channel);
    TFolderListing listing(NameOrderLess);
    if (const TSysError error = listing.Read(channel); error != 0) {
        // A channel gone since the source was listed is passed over; one that is there but cannot
        // be read would leave its recordings without a backup.
        if (!IsNotFound(error)) {
            FReport.CannotRead(channel, error);
        }
        return true;
    }
    std::string day;
    for (std::size_t i = 0; i < listing.Count(); ++i) {
        if (FCancel) {
            return false;
        }
        const TFolderEntry entry = listing[i];
        if (entry.Name[0] == '.' || listing.IsSystem(entry) || !listing.IsDirectory(entry)) {
            continue;
        }
        switch (ClassifyDayFolder(entry.View(), FOptions.Window)) {
        case TDayFolderVerdict::PassOver:
            continue;
        case TDayFolderVerdict::EndChannel:
            // The tree below is not the logger's: the rest of the channel is left alone.
            FReport.ChannelWalked();
            return false;
        case TDayFolderVerdict::Visit:
            break;
        }
        day.assign(entry.View());
        if (FOutages.Ending().Failed()) {
            // The destination failed for good: what the run leaves is counted, nothing is copied.
            FRecordingsLeft += CountRecordings(channel, day);
            continue;
        }
        switch (CopyDay(channel, day)) {
        case TDayCopy::TResult::Stopped:
            // An interrupted channel keeps its times, as its interrupted day does.
            return false;
        case TDayCopy::TResult::DestinationFailed:
            FRecordingsLeft += FDayCopy->RecordingsLeft();
            break;
        case TDayCopy::TResult::Completed:
        case TDayCopy::TResult::NotMade:
            break;
        }
    }
    if (FOutages.Ending().Failed()) {
        return false;
    }
    listing.Close();
    FReport.ChannelWalked();
    std::string mirror;
    FRoots.Mirror(channel, mirror);
    CopyFolderTimes(channel, mirror);
    return true;
}

TDayCopy::TResult TCopyFilesThread::CopyDay(const std::string& ChannelFolder, const std::string& DayName)
{
    if (!FDayCopy) {
        FDayCopy = std::make_unique<TDayCopy>(FOptions, *FDestination, FReport, FOutages, FCancel);
    }
    return FDayCopy->Run(ChannelFolder, DayName);
}

int TCopyFilesThread::CountRecordings(const std::string& ChannelFolder, const std::string& DayName) const
{
    TFolderListing listing(NameOrderLess);
    if (listing.Read(ChannelFolder + DayName) != 0) {
        return 0;
    }
    int recordings = 0;
    for (std::size_t i = 0; i < listing.Count(); ++i) {
        if (ClassifyDayEntry(listing[i].View(), DayName, FOptions.Window) == TDayEntryKind::Recording) {
            ++recordings;
        }
    }
    return recordings;
}

void TCopyFilesThread::CopyFolderTimes(const std::string& SourceFolder, const std::string& DestinationFolder)
{
    if (FOptions.DryRun) {
        return; // it changes nothing
    }
    TFolderHandle destination;
    if (DestinationFolder.starts_with(FRoots.Destination)) {
        FDestination->OpenFolder(std::string_view(DestinationFolder).substr(FRoots.Destination.size()), false,
                                 destination);
    }
    quenby::CopyFolderTimes(SourceFolder, destination, *FDestination, FReport);
}

} // namespace quenby
