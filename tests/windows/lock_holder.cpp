// Holds a run's lock the way a run holds it, for the scenarios of a second run: the folder's lock
// (FOLDER) or the log's (--log FILE). Says "locked" on standard output once it holds it, and lets
// go when its standard input ends.
#include <windows.h>

#include <cstdio>
#include <string>

#include "folder_handle.h"
#include "log_file.h"
#include "path_text.h"
#include "tree_lock.h"

int wmain(int argc, wchar_t* argv[])
{
    using namespace quenby;
    const bool log = argc == 3 && std::wstring(argv[1]) == L"--log";
    if (argc != 2 && !log) {
        std::fputs("usage: lock_holder FOLDER | --log FILE\n", stderr);
        return 2;
    }
    TFolderHandle folder;
    TTreeLock lock;
    TLogFile logFile;
    TSysError error = 0;
    if (log) {
        error = logFile.Open(WideToUtf8(argv[2]));
    } else {
        error = folder.Open(WideToUtf8(argv[1]));
        error = error != 0 ? error : lock.Take(folder);
    }
    if (error != 0) {
        std::fprintf(stderr, "cannot lock: %d\n", error);
        return 1;
    }
    std::puts("locked");
    std::fflush(stdout);
    char buffer[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
    }
    return 0;
}
