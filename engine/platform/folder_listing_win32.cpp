// Reading a folder's entries on Windows: FindFirstFileExW with the basic information and large
// fetches, which give each entry's kind, size and times with its name.
#include <windows.h>

#include "folder_listing.h"
#include "path_text.h"
#include "win32_calls.h"

namespace quenby {

TSysError TFolderListing::ReadEntries()
{
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileExW(SystemPath(JoinPath(FFolder.Path(), "*")).c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const auto error = static_cast<TSysError>(GetLastError());
        return error == ERROR_FILE_NOT_FOUND ? 0 : error; // an empty folder (of a drive's root)
    }
    TSysError error = 0;
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        TFileFacts facts;
        FactsFromAttributes(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftCreationTime,
                            data.ftLastAccessTime, data.ftLastWriteTime, facts);
        Add(WideToUtf8(name), facts.Kind, &facts);
    } while (FindNextFileW(find, &data) != 0);
    if (const DWORD last = GetLastError(); last != ERROR_NO_MORE_FILES) {
        error = static_cast<TSysError>(last);
    }
    FindClose(find);
    return error;
}

} // namespace quenby
