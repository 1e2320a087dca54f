/*
 * Cuts a file into lines inside one fixed buffer. Next looks for a line feed in the unread bytes
 * and calls Fill for more when there is none; the lines it hands out point into that buffer.
 * FStart, FEnd and FSkipping carry the state from one call to the next.
 */
#include "manifest_reader.h"

#include <cstring>

namespace quenby {

namespace {

// Several lines' worth: a manifest is read in a few calls, and an over-long line never fits.
constexpr std::size_t kBufferSize = std::size_t{256} << 10;
static_assert(kBufferSize > 2 * TManifestReader::kLongestLine);

} // namespace

TManifestReader::TManifestReader(TFileReader& File) : FFile(File), FBuffer(std::make_unique<char[]>(kBufferSize)) {}

TManifestReader::TResult TManifestReader::Fill(TSysError& Error)
{
    // The start of an unfinished line moves to the front so that the read below continues it; this
    // overwrites the bytes of lines handed out earlier.
    if (FStart > 0) {
        std::memmove(FBuffer.get(), FBuffer.get() + FStart, FEnd - FStart);
        FEnd -= FStart;
        FStart = 0;
    }
    std::size_t got = 0;
    if (const TSysError error = FFile.Read(FBuffer.get() + FEnd, kBufferSize - FEnd, got); error != 0) {
        Error = error;
        FAtEnd = true;
        return TResult::Error;
    }
    if (got == 0) {
        FAtEnd = true;
        return TResult::End;
    }
    FEnd += got;
    return TResult::Line;
}

TManifestReader::TResult TManifestReader::Next(std::string_view& Line, TSysError& Error)
{
    for (;;) {
        const char* start = FBuffer.get() + FStart;
        const auto* feed = static_cast<const char*>(std::memchr(start, '\n', FEnd - FStart));
        if (feed != nullptr) {
            const auto length = static_cast<std::size_t>(feed - start);
            FStart += length + 1;
            // While skipping, this feed ends the long line, so even a short tail before it is no
            // line of its own.
            if (FSkipping || length > kLongestLine) {
                FSkipping = false;
                return TResult::TooLong;
            }
            Line = std::string_view(start, length);
            return TResult::Line;
        }
        // At most 4096 bytes are ever carried into Fill, so its read has room and zero bytes read
        // can only mean the end.
        if (FSkipping || FEnd - FStart > kLongestLine) {
            FSkipping = true;
            FStart = FEnd = 0; // what is read of the line is let go
        }
        if (FAtEnd) {
            if (FSkipping) {
                FSkipping = false;
                return TResult::TooLong;
            }
            if (FStart < FEnd) {
                Line = std::string_view(start, FEnd - FStart); // the last line, without its line feed
                FStart = FEnd;
                return TResult::Line;
            }
            return TResult::End;
        }
        if (const TResult filled = Fill(Error); filled == TResult::Error) {
            return filled;
        }
    }
}

} // namespace quenby
