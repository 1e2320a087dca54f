// Carries a source folder's last-access and last-write times (and its creation time, where the
// system keeps one that can be set) over to its destination folder, so that copying files into the
// destination does not leave the copying time on it.
#pragma once

#include <string>

#include "folder_handle.h"
#include "run_log.h"

namespace quenby {

// Source is named in the log without one trailing "/". A Destination that is not open (never made,
// not ours, or a link) keeps its times without a word.
void CopyFolderTimes(const std::string& Source, const TFolderHandle& Destination, TRunLog& Log);

} // namespace quenby
