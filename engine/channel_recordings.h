// The newest recording of each channel of a run, told by its names alone: the day folder's date
// and the "hhmmss" its name begins with, local time. A copy or a restore changes a file's times,
// never its names, and a logger that has stopped recording leaves no new names.
#pragma once

#include <string>
#include <string_view>

#include "date_time.h"
#include "folder_listing.h"
#include "run_window_texts.h"

namespace quenby {

// A recording and the moment its names give.
struct TNewestRecording {
    bool Found = false;
    std::string Name; // the file's name in its day folder
    std::string Day;  // "yyyymmdd"
    DateParts Date;
    TimeParts Time;
};

// What a run saw of one channel folder.
struct TChannelRecordings {
    std::string Channel; // the channel folder's name
    // Every day folder of the window was listed: no stop and no folder that could not be read
    // came between, so Newest is the channel's newest inside the window.
    bool Walked = false;
    TNewestRecording Newest; // of the days listed
    bool Silent = false;     // its newest is older than the run's limit, or it has none
};

// The date and time of day that a day folder's name and a recording's name give: Day is a real
// date ("yyyymmdd") and Name begins with six digits that are a time of day ("hhmmss"). False for
// any other names.
bool RecordingMoment(std::string_view Day, std::string_view Name, DateParts& Date, TimeParts& Time);

// The recording of a day folder's listing (in name order) with the latest moment inside the run's
// window: an entry the walk takes for a recording (name_rules.h), no folder and no FIFO, socket or
// device, whose names give a moment. Found is false when there is none.
TNewestRecording NewestRecording(const TFolderListing& Listing, std::string_view Day, const TRunWindowTexts& Window);

// The moment as the local clock counts it (date_time.h).
DateTime MomentOf(const TNewestRecording& Recording);

} // namespace quenby
