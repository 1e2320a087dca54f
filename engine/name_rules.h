// Which folders and files of the source tree a run looks at, decided by their names alone.
#pragma once

#include <string_view>

#include "run_window_texts.h"

namespace quenby {

// A folder inside a channel folder.
enum class TDayFolderVerdict {
    PassOver,   // hidden, not eight characters long, or a day outside the window
    Visit,      // a day folder inside the window
    EndChannel, // eight characters that are no non-zero number: the tree below is not the logger's
};
TDayFolderVerdict ClassifyDayFolder(std::string_view Name, const TRunWindowTexts& Window);

// An entry of a day folder.
enum class TDayEntryKind {
    PassedOver, // hidden, shorter than a time of day, or outside the times of the first or last day
    Recording,  // goes to the copy decision
    Xml,        // a companion file: no length or time-of-day test (its copy has rules of its own)
};
TDayEntryKind ClassifyDayEntry(std::string_view Name, std::string_view DayName, const TRunWindowTexts& Window);

// A name with a "." somewhere that ends in "xml", in any letter case.
bool IsXmlName(std::string_view Name);

} // namespace quenby
