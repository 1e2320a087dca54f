// Copies one file on Windows: into a hidden ".quenby-<pid>-<n>.tmp" file of the destination folder,
// which gets the source's times and its read-only, hidden, system and archive attributes, is flushed
// to the disk and only then renamed over the destination name (MoveFileExW, replacing and written
// through). On any failure the hidden file is removed and the destination name keeps what it had.
// A read-only earlier copy is replaced too: the backup owns its copies, and the new copy carries the
// source's attribute again.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "file_copy.h"
#include "path_text.h"
#include "win32_calls.h"

namespace quenby {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kBufferSize = 1U << 20;
constexpr int kNameAttempts = 100;
// Flushes of a batch in flight at once (FlushBatch).
constexpr std::size_t kFlushThreads = 4;
// The attributes a copy takes from its source.
constexpr DWORD kCarriedAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
// The copy decision compares last-write times in two-second steps (in 100 ns steps here).
constexpr long long kTimeStep = 20'000'000;

long long StepsOf(const FILETIME& time)
{
    return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

FILETIME FileTimeOfSteps(long long steps)
{
    FILETIME time{};
    time.dwLowDateTime = static_cast<DWORD>(static_cast<unsigned long long>(steps) & 0xFFFFFFFFU);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(steps) >> 32);
    return time;
}

// Written to after `before` was taken, or so recently that its writer may still add to it within
// the same step: the copy may not hold what a later source with an equal time holds.
bool MayStillChange(HANDLE source, const BY_HANDLE_FILE_INFORMATION& before)
{
    BY_HANDLE_FILE_INFORMATION now{};
    if (GetFileInformationByHandle(source, &now) == 0 || now.nFileSizeHigh != before.nFileSizeHigh ||
        now.nFileSizeLow != before.nFileSizeLow || StepsOf(now.ftLastWriteTime) != StepsOf(before.ftLastWriteTime)) {
        return true;
    }
    FILETIME clock{};
    GetSystemTimeAsFileTime(&clock);
    const long long age = StepsOf(clock) - StepsOf(before.ftLastWriteTime);
    return age < kTimeStep && age > -kTimeStep;
}

TSysError LastError()
{
    return static_cast<TSysError>(GetLastError());
}

// Gives the finished copy at Temp its attributes and its name; removes it on failure.
TSysError NameCopy(const std::wstring& Temp, const std::wstring& Destination, DWORD Attributes)
{
    TSysError error = 0;
    if (SetFileAttributesW(Temp.c_str(), Attributes == 0 ? FILE_ATTRIBUTE_NORMAL : Attributes) == 0) {
        error = LastError();
    }
    if (error == 0 &&
        MoveFileExW(Temp.c_str(), Destination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        error = LastError();
        const DWORD old = GetFileAttributesW(Destination.c_str());
        if (error == ERROR_ACCESS_DENIED && old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) != 0 &&
            SetFileAttributesW(Destination.c_str(), old & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0) {
            // An earlier read-only copy: replaced, or left read-only as it was.
            if (MoveFileExW(Temp.c_str(), Destination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
                0) {
                error = 0;
            } else {
                SetFileAttributesW(Destination.c_str(), old);
            }
        }
    }
    if (error != 0) {
        SetFileAttributesW(Temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(Temp.c_str());
    }
    return error;
}

} // namespace

struct TFileCopier::TState {
    TSysError Copy(const std::string& SourcePath, const std::string& DestinationFolder, const char* DestinationName,
                   bool* SourceGone, TVerifiedCopy* Verified);
    TSysError CopyData(HANDLE From, HANDLE To, long long Size, TSha256* Digest);

    std::unique_ptr<char[]> FBuffer;
    TSha256 FDigest;
    TTemporaryNamer FNextName = nullptr; // a clash with another program's name is retried
    TProgressClock* FProgress = nullptr;
    void Moved()
    {
        if (FProgress != nullptr) {
            MarkProgress(*FProgress);
        }
    }
};

void TFileCopier::WatchProgress(TProgressClock* Clock)
{
    FState->FProgress = Clock;
}

// Each copy is flushed where the system asks for it (FlushesEachCopy): no flushing of its own.
TSysError TFileCopier::FinishWriteBack()
{
    return 0;
}

void TFileCopier::AbandonWriteBack() {}

TFileCopier::TFileCopier(TTemporaryNamer NextName) : FState(std::make_unique<TState>())
{
    FState->FNextName = NextName;
}
TFileCopier::~TFileCopier() = default;
TFileCopier::TFileCopier(TFileCopier&&) noexcept = default;
TFileCopier& TFileCopier::operator=(TFileCopier&&) noexcept = default;

TSysError TFileCopier::Copy(const TFolderHandle& SourceDir, const char* SourceName, const TFolderHandle& DestinationDir,
                            const char* DestinationName, bool /*Replace*/, bool* SourceGone, TVerifiedCopy* Verified)
{
    return FState->Copy(JoinPath(SourceDir.Path(), SourceName), DestinationDir.Path(), DestinationName, SourceGone,
                        Verified);
}

void TVerifiedCopy::Discard()
{
    if (State.File == -1) {
        return;
    }
    CloseHandle(reinterpret_cast<HANDLE>(State.File));
    State.File = -1;
    const std::wstring temp =
        SystemPath(JoinPath(std::string(ExtractFilePath(State.DestinationName)), State.TemporaryName));
    SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temp.c_str());
}

bool TFileCopier::FlushesEachCopy()
{
    return true;
}

void TFileCopier::FlushBatch(const std::vector<TVerifiedCopy*>& Copies)
{
    // One flush waits for the disk; several at once let it take them together.
    const std::size_t threads = std::min<std::size_t>(kFlushThreads, Copies.size());
    const auto flushEvery = [&Copies, threads](std::size_t first) {
        for (std::size_t i = first; i < Copies.size(); i += threads) {
            TVerifiedCopy& copy = *Copies[i];
            copy.FlushError = FlushFileBuffers(reinterpret_cast<HANDLE>(copy.State.File)) != 0 ? 0 : LastError();
        }
    };
    std::vector<std::thread> helpers;
    std::vector<std::size_t> mine{0}; // the shares this thread takes: its own, and any without a thread
    for (std::size_t first = 1; first < threads; ++first) {
        try {
            helpers.emplace_back(flushEvery, first);
        } catch (const std::system_error&) {
            mine.push_back(first);
        }
    }
    for (const std::size_t first : mine) {
        flushEvery(first);
    }
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

void TFileCopier::StartReadBack(TVerifiedCopy& /*Copy*/)
{
    // A user cannot drop a file's cached pages here: the read-back reads what the system gives.
}

TSysError TFileCopier::FinishVerified(TVerifiedCopy& Copy, bool Flushed)
{
    if (!Copy.Pending()) {
        return ERROR_INVALID_PARAMETER;
    }
    const auto file = reinterpret_cast<HANDLE>(Copy.State.File);
    TSysError error = Flushed ? Copy.FlushError : 0;
    if (!Flushed && FlushFileBuffers(file) == 0) {
        error = LastError();
    }
    if (error != 0 || !Copy.ReadBack) {
        return error != 0 ? (Copy.Discard(), error) : NameFlushed(Copy);
    }
    LARGE_INTEGER start{};
    if (SetFilePointerEx(file, start, nullptr, FILE_BEGIN) == 0) {
        error = LastError();
    }
    TSha256& digest = FState->FDigest;
    digest.Reset();
    if (!FState->FBuffer) {
        FState->FBuffer = std::make_unique<char[]>(kBufferSize);
    }
    long long read = 0;
    while (error == 0) {
        DWORD got = 0;
        if (ReadFile(file, FState->FBuffer.get(), kBufferSize, &got, nullptr) == 0) {
            error = LastError();
            break;
        }
        if (got == 0) {
            break;
        }
        digest.Update(FState->FBuffer.get(), got);
        read += got;
        FState->Moved();
    }
    if (error == 0 && (read != Copy.State.Size || digest.Final() != Copy.Digest)) {
        Copy.Mismatch = true;
        error = ERROR_CRC;
    }
    if (error != 0) {
        Copy.Discard();
        return error;
    }
    return NameFlushed(Copy);
}

TSysError TFileCopier::NameFlushed(TVerifiedCopy& Copy)
{
    // A network file system may report a failed write only here.
    const bool closed = CloseHandle(reinterpret_cast<HANDLE>(Copy.State.File)) != 0;
    const TSysError error = closed ? 0 : LastError();
    Copy.State.File = -1;
    const std::string folder(ExtractFilePath(Copy.State.DestinationName));
    const std::wstring temp = SystemPath(JoinPath(folder, Copy.State.TemporaryName));
    if (!closed) {
        SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temp.c_str());
        return error;
    }
    // The copy's attributes wait in State.Dir until its name is given.
    return NameCopy(temp, SystemPath(Copy.State.DestinationName), static_cast<DWORD>(Copy.State.Dir));
}

void TFileCopier::UseDestinationFolder(const TFolderHandle& /*Folder*/)
{
    // New files take nothing from their folder here that a copy would need to know.
}

TSysError TFileCopier::TState::Copy(const std::string& SourcePath, const std::string& DestinationFolder,
                                    const char* DestinationName, bool* SourceGone, TVerifiedCopy* Verified)
{
    if (SourceGone != nullptr) {
        *SourceGone = false;
    }
    const HANDLE source = CreateFileW(SystemPath(SourcePath).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (source == INVALID_HANDLE_VALUE) {
        const TSysError error = LastError();
        if (SourceGone != nullptr) {
            *SourceGone = error == ERROR_FILE_NOT_FOUND;
        }
        return error;
    }
    // The times are taken before the data: a file still being written is then older here than at
    // the source, and the next run copies it again instead of taking the copy for newer.
    BY_HANDLE_FILE_INFORMATION facts{};
    if (GetFileInformationByHandle(source, &facts) == 0) {
        const TSysError error = LastError();
        CloseHandle(source);
        return error;
    }
    if ((facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || GetFileType(source) != FILE_TYPE_DISK) {
        CloseHandle(source);
        return ERROR_ACCESS_DENIED;
    }

    std::string tempName;
    std::string tempPath;
    HANDLE target = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kNameAttempts && target == INVALID_HANDLE_VALUE; ++attempt) {
        char name[kTemporaryNameSize];
        FNextName(name);
        tempName = name;
        tempPath = JoinPath(DestinationFolder, tempName);
        target = CreateFileW(SystemPath(tempPath).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (target == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (target == INVALID_HANDLE_VALUE) {
        const TSysError error = LastError();
        CloseHandle(source);
        return error;
    }

    const long long size =
        static_cast<long long>((static_cast<unsigned long long>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow);
    const bool hashed = Verified != nullptr && Verified->ReadBack;
    if (hashed) {
        FDigest.Reset();
    }
    TSysError error = CopyData(source, target, size, hashed ? &FDigest : nullptr);
    FILETIME lastWrite = facts.ftLastWriteTime;
    // Such a copy is dated one step before its source, so the next run copies the source again.
    if (error == 0 && MayStillChange(source, facts)) {
        lastWrite = FileTimeOfSteps(StepsOf(lastWrite) - kTimeStep);
    }
    CloseHandle(source);
    if (error == 0 && SetFileTime(target, &facts.ftCreationTime, &facts.ftLastAccessTime, &lastWrite) == 0) {
        error = LastError();
    }
    // On the disk before the name says the copy is there: at once, or with its batch.
    if (error == 0 && Verified == nullptr && FlushFileBuffers(target) == 0) {
        error = LastError();
    }
    const DWORD attributes = facts.dwFileAttributes & kCarriedAttributes;
    const std::wstring temp = SystemPath(tempPath);
    if (error == 0 && Verified != nullptr) {
        // Left without its name until its batch is flushed (and it reads back the same).
        Verified->Discard();
        Verified->FlushError = 0;
        Verified->Digest = hashed ? FDigest.Final() : TSha256Digest{};
        Verified->Mismatch = false;
        Verified->State.File = reinterpret_cast<std::intptr_t>(target);
        Verified->State.Dir = static_cast<std::intptr_t>(attributes);
        Verified->State.Named = true;
        std::snprintf(Verified->State.TemporaryName, sizeof Verified->State.TemporaryName, "%s", tempName.c_str());
        Verified->State.DestinationName = JoinPath(DestinationFolder, DestinationName);
        Verified->State.Size = size;
        return 0;
    }
    // A network file system may report a failed write only here.
    if (CloseHandle(target) == 0 && error == 0) {
        error = LastError();
    }
    if (error != 0) {
        SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temp.c_str());
        return error;
    }
    return NameCopy(temp, SystemPath(JoinPath(DestinationFolder, DestinationName)), attributes);
}

TSysError TFileCopier::TState::CopyData(HANDLE From, HANDLE To, long long Size, TSha256* Digest)
{
    // Up to the size seen with the times: what is appended later carries a later time at the
    // source and is copied by the next run.
    if (!FBuffer) {
        FBuffer = std::make_unique<char[]>(kBufferSize);
    }
    long long copied = 0;
    while (copied < Size) {
        const auto want = static_cast<DWORD>(std::min<long long>(kBufferSize, Size - copied));
        DWORD got = 0;
        if (ReadFile(From, FBuffer.get(), want, &got, nullptr) == 0) {
            return LastError();
        }
        if (got == 0) {
            // Shorter than it was when the copy began: cut meanwhile, or a share that stopped
            // sending. Such a copy is never named.
            return kSourceChangedError;
        }
        if (Digest != nullptr) {
            Digest->Update(FBuffer.get(), got);
        }
        if (const TSysError error = WriteAllTo(To, FBuffer.get(), got); error != 0) {
            return error;
        }
        copied += got;
        Moved();
    }
    return 0;
}

} // namespace quenby
