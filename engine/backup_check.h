// The check of a backup against its manifests: every day folder's manifest under the destination,
// whatever its date, and every file it lists, read in full and its SHA-256 compared with the
// listed one. It reads and writes nothing else.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "folder_handle.h"
#include "sha256.h"

namespace quenby {

struct TCheckCounts {
    long long Files = 0; // files listed and looked for
    long long Bytes = 0; // bytes read from them
    long long Missing = 0;
    long long Differing = 0;     // read back different, could not be read, or a line that lists nothing
    long long Manifests = 0;     // manifests read
    long long BadManifests = 0;  // manifests that could not be read
    bool RootUnreadable = false; // the destination itself could not be read
};

class TBackupCheck {
public:
    // One finding: a line of text naming a path ("* Missing /d/c/20240101/x.wav").
    using TFindingSink = std::function<void(const std::string& Line)>;
    // The file about to be read, for a progress display.
    using TProgressSink = std::function<void(const TCheckCounts& Counts, const std::string& Path)>;

    TBackupCheck(TFindingSink Findings, TProgressSink Progress, const std::atomic<bool>* Cancel = nullptr)
        : FFindings(std::move(Findings)), FProgress(std::move(Progress)), FCancel(Cancel)
    {
    }

    // Checks every manifest in Root and the folders below it (links and hidden folders are not
    // followed). The counts say what was found.
    TCheckCounts Run(const std::string& Root);

private:
    void CheckFolder(const TFolderHandle& Folder, const std::string& Path, int Depth);
    void CheckManifest(const TFolderHandle& Folder, const std::string& Path);
    void CheckFile(const TFolderHandle& Folder, const std::string& Path, const std::string& Name,
                   const TSha256Digest& Expected);
    void Finding(std::string_view What, const std::string& Path, TSysError Error = 0);
    bool Cancelled() const { return FCancel != nullptr && FCancel->load(std::memory_order_relaxed); }

    TFindingSink FFindings;
    TProgressSink FProgress;
    const std::atomic<bool>* FCancel;
    TCheckCounts FCounts;
    std::unique_ptr<char[]> FBuffer;
    std::unique_ptr<TSha256> FDigest;
};

} // namespace quenby
