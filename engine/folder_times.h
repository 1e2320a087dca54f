// Carries a source folder's last-access and last-write times (and its creation time, where the
// system keeps one that can be set) over to its destination folder, so that copying files into the
// destination does not leave the copying time on it.
#pragma once

#include <string>

#include "destination.h"
#include "folder_handle.h"
#include "run_report.h"

namespace quenby {

// Source is named in the log without one trailing "/". A Destination that is not open (never made,
// not ours, or a link) keeps its times without a word.
void CopyFolderTimes(const std::string& Source, const TFolderHandle& Destination, TDestination& Seam,
                     TRunReport& Report);

} // namespace quenby
