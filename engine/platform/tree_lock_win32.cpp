#include <windows.h>

#include <string>

#include "path_text.h"
#include "tree_lock.h"
#include "win32_calls.h"

namespace quenby {

namespace {

HANDLE OpenForLock(const std::wstring& path, DWORD share)
{
    return CreateFileW(path.c_str(), FILE_ADD_FILE, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace

TSysError TTreeLock::Take(const TFolderHandle& Folder)
{
    Release();
    // Every other opening of a folder (the run's own, a listing, a copy's rename) shares all
    // access, so only another run's lock is refused, with a sharing violation.
    const HANDLE own = OpenForLock(SystemPath(Folder.Path()), FILE_SHARE_READ | FILE_SHARE_DELETE);
    if (own == INVALID_HANDLE_VALUE) {
        return static_cast<TSysError>(GetLastError());
    }
    FHandles.push_back(reinterpret_cast<std::intptr_t>(own));
    // The folders it really lies in: those of its final path, links and junctions resolved.
    std::wstring path;
    if (FinalPathOf(reinterpret_cast<HANDLE>(Folder.Native()), path) != 0) {
        return 0;
    }
    while (UpOneLevel(path)) {
        const HANDLE above = OpenForLock(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        if (above == INVALID_HANDLE_VALUE) {
            const TSysError error = static_cast<TSysError>(GetLastError());
            if (IsInUse(error)) {
                Release();
                return error;
            }
            continue;
        }
        FHandles.push_back(reinterpret_cast<std::intptr_t>(above));
    }
    return 0;
}

void TTreeLock::Release()
{
    for (const std::intptr_t handle : FHandles) {
        CloseHandle(reinterpret_cast<HANDLE>(handle));
    }
    FHandles.clear();
}

} // namespace quenby
