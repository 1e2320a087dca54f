// The lines of a manifest read from its file in pieces, in memory bounded whatever the file holds:
// a line longer than any checksum line can be is passed over to its line feed without being kept,
// so that a damaged manifest (a gigabyte of NULs, a line with no end) costs one bad line and the
// check goes on.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "file_facts.h"
#include "folder_files.h"

namespace quenby {

class TManifestReader {
public:
    // The longest line that can be a checksum line: "\", the BSD form's "SHA256 (" and ") = ",
    // 64 digits, a carriage return and the longest name a file system allows as UTF-8, escaped
    // (255 bytes doubled, or 255 UTF-16 units of three bytes each), under 1 KiB; the rest is room
    // for the blanks that may lead a line.
    static constexpr std::size_t kLongestLine = 4096;

    enum class TResult {
        Line,    // a line, without its line feed
        TooLong, // a line longer than kLongestLine, passed over
        End,
        Error,
    };

    explicit TManifestReader(TFileReader& File);

    // The next line, valid until the next call; with TResult::Error, Error says why and the caller
    // stops there.
    TResult Next(std::string_view& Line, TSysError& Error);

private:
    TResult Fill(TSysError& Error);

    TFileReader& FFile;
    std::unique_ptr<char[]> FBuffer;
    std::size_t FStart = 0; // the unread part of the buffer
    std::size_t FEnd = 0;
    bool FSkipping = false; // inside a line too long to keep
    bool FAtEnd = false;
};

} // namespace quenby
