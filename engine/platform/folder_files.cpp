#include "folder_files.h"

namespace quenby {

TSysError ReadFileIn(const TFolderHandle& Folder, const char* Name, std::string& Text)
{
    Text.clear();
    TFileReader file;
    if (const TSysError error = file.Open(Folder, Name); error != 0) {
        return error;
    }
    char buffer[65536];
    for (;;) {
        std::size_t got = 0;
        if (const TSysError error = file.Read(buffer, sizeof buffer, got); error != 0) {
            return error;
        }
        if (got == 0) {
            return 0;
        }
        Text.append(buffer, got);
    }
}

TSysError HashFileIn(const TFolderHandle& Folder, const char* Name, char* Buffer, std::size_t BufferSize,
                     TSha256& Digest, TSha256Digest& Result, long long& Bytes)
{
    TFileReader file;
    if (const TSysError error = file.Open(Folder, Name); error != 0) {
        return error;
    }
    Digest.Reset();
    for (;;) {
        std::size_t got = 0;
        if (const TSysError error = file.Read(Buffer, BufferSize, got); error != 0) {
            return error;
        }
        if (got == 0) {
            break;
        }
        Digest.Update(Buffer, got);
        Bytes += static_cast<long long>(got);
    }
    Result = Digest.Final();
    return 0;
}

} // namespace quenby
