// The check of a backup against its manifests: every day folder's manifest under the destination,
// whatever its date, and every file it lists, read in full and its SHA-256 compared with the
// listed one; then every file of the folder that no line lists. A manifest names files of its own
// folder only: a line naming anything else (a path, "..", a link) is a bad line, and nothing
// outside the destination is opened, followed or read. Manifests are read line by line in bounded
// memory. It writes nothing.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "folder_listing.h"
#include "sha256.h"

namespace quenby {

struct TCheckCounts {
    long long Files = 0;         // checksum lines whose file was looked for (a file listed twice counts twice)
    long long Bytes = 0;         // bytes read from them
    long long Missing = 0;       // nothing at the name
    long long Differing = 0;     // read in full, another digest than listed
    long long Unreadable = 0;    // there, but no regular file or not readable
    long long BadLines = 0;      // lines that are no checksum line or name no file of their folder, and
                                 // manifests without a single checksum line
    long long Unlisted = 0;      // regular files of a day folder that no line of its manifest lists
    long long Links = 0;         // links met where the backup's folders and files are, not followed
    long long Manifests = 0;     // manifests read
    long long BadManifests = 0;  // manifests, or folders that may hold one, that could not be read
    bool RootUnreadable = false; // the destination itself could not be read
};

class TBackupCheck {
public:
    // One finding: a line of text naming a path ("* Missing /d/c/20240101/x.wav").
    using TFindingSink = std::function<void(const std::string& Line)>;
    // The file about to be read, for a progress display.
    using TProgressSink = std::function<void(const TCheckCounts& Counts, const std::string& Path)>;

    TBackupCheck(TFindingSink Findings, TProgressSink Progress, const std::atomic<bool>* Cancel = nullptr);
    ~TBackupCheck();
    TBackupCheck(const TBackupCheck&) = delete;
    TBackupCheck& operator=(const TBackupCheck&) = delete;

    // Checks every manifest in Root and the folders below it (hidden folders are passed over, links
    // are said and not followed). The counts say what was found.
    TCheckCounts Run(const std::string& Root);

private:
    void CheckFolder(const TFolderHandle& Folder, const std::string& Path, int Depth);
    // False when the manifest could not be read to its end (or the check was stopped).
    bool CheckManifest(const TFolderListing& Listing, const std::string& Path);
    void CheckFile(const TFolderListing& Listing, const std::string& Path, const std::string& Name,
                   const TSha256Digest& Expected, long long Line, const std::string& Manifest);
    void SayUnlisted(const TFolderListing& Listing, const std::string& Path, bool HasManifest, int Depth);
    void BadLine(long long Line, const std::string& Manifest, std::string_view Why);
    void Finding(std::string_view What, const std::string& Path, std::string_view Why = {});
    bool Cancelled() const { return FCancel != nullptr && FCancel->load(std::memory_order_relaxed); }

    TFindingSink FFindings;
    TProgressSink FProgress;
    const std::atomic<bool>* FCancel;
    TCheckCounts FCounts;
    std::unique_ptr<char[]> FBuffer;
    std::unique_ptr<TSha256> FDigest;
    // Per entry of the folder whose manifest is read: listed yet, and what reading it gave, so that
    // a file listed twice is read once.
    std::vector<unsigned char> FListed;
    std::vector<TSha256Digest> FDigests;
    std::vector<TSysError> FErrors;
    // Day folders with recordings and no manifest, said at the end if the destination has any.
    std::vector<std::pair<std::string, long long>> FWithoutManifest;
};

} // namespace quenby
