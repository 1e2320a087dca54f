#include "backup_check.h"

#include "folder_files.h"
#include "folder_listing.h"
#include "manifest_text.h"
#include "name_order.h"
#include "path_text.h"

namespace quenby {

namespace {

// The destination is channel/day deep; a deeper tree is walked too, up to a bound that no real
// tree reaches and a loop of bind mounts cannot exceed.
constexpr int kMaxDepth = 32;
constexpr std::size_t kReadSize = std::size_t{1} << 20;

bool IsFolder(const TFolderHandle& parent, const TFolderEntry& entry)
{
    if (entry.Kind != TFileKind::Unknown) {
        return entry.Kind == TFileKind::Folder;
    }
    TFileFacts facts;
    return parent.FactsOf(entry.Name, facts, false) == 0 && facts.Kind == TFileKind::Folder;
}

} // namespace

TCheckCounts TBackupCheck::Run(const std::string& Root)
{
    FCounts = {};
    TFolderHandle root;
    if (const TSysError error = root.Open(Root); error != 0) {
        FCounts.RootUnreadable = true;
        Finding("* Cannot read ", Root, error);
        return FCounts;
    }
    CheckFolder(root, WithTrailingSlash(Root), 0);
    return FCounts;
}

void TBackupCheck::Finding(std::string_view What, const std::string& Path, TSysError Error)
{
    std::string line(What);
    line.append(Path);
    if (Error != 0) {
        line.append(": ").append(SysErrorMessage(Error));
    }
    FFindings(line);
}

void TBackupCheck::CheckFolder(const TFolderHandle& Folder, const std::string& Path, int Depth)
{
    TFolderListing listing(NameOrderLess);
    if (const TSysError error = listing.Read(Folder); error != 0) {
        if (Depth == 0) {
            FCounts.RootUnreadable = true;
        } else {
            ++FCounts.BadManifests; // a manifest it may hold cannot be read
        }
        Finding("* Cannot read ", Path, error);
        return;
    }
    for (std::size_t i = 0; i < listing.Count() && !Cancelled(); ++i) {
        if (listing[i].View() == kManifestName) {
            CheckManifest(listing.Folder(), Path);
        }
    }
    if (Depth >= kMaxDepth) {
        return;
    }
    for (std::size_t i = 0; i < listing.Count() && !Cancelled(); ++i) {
        const TFolderEntry entry = listing[i];
        if (entry.Name[0] == '.' || !IsFolder(listing.Folder(), entry)) {
            continue;
        }
        const std::string path = Path + entry.Name + kPathDelim;
        TFolderHandle folder;
        if (const TSysError error = folder.OpenIn(listing.Folder(), entry.View()); error != 0) {
            ++FCounts.BadManifests;
            Finding("* Cannot read ", path, error);
            continue;
        }
        CheckFolder(folder, path, Depth + 1);
    }
}

void TBackupCheck::CheckManifest(const TFolderHandle& Folder, const std::string& Path)
{
    const std::string manifestPath = Path + std::string(kManifestName);
    std::string text;
    if (const TSysError error = ReadFileIn(Folder, kManifestName.data(), text); error != 0) {
        ++FCounts.BadManifests;
        Finding("* Cannot read ", manifestPath, error);
        return;
    }
    ++FCounts.Manifests;
    TSha256Digest digest{};
    std::string name;
    std::string_view rest = text;
    long long number = 0;
    while (!rest.empty() && !Cancelled()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        ++number;
        if (line.empty() || line.front() == '#') {
            continue; // sha256sum passes over these too
        }
        if (!ParseManifestLine(line, digest, name)) {
            // Some file's proof is lost: as bad as a file that differs.
            ++FCounts.Differing;
            FFindings("* Bad line " + std::to_string(number) + " in " + manifestPath);
            continue;
        }
        CheckFile(Folder, Path, name, digest);
    }
}

void TBackupCheck::CheckFile(const TFolderHandle& Folder, const std::string& Path, const std::string& Name,
                             const TSha256Digest& Expected)
{
    const std::string path = Path + Name;
    ++FCounts.Files;
    if (FProgress) {
        FProgress(FCounts, path);
    }
    if (!FBuffer) {
        FBuffer = std::make_unique<char[]>(kReadSize);
        FDigest = std::make_unique<TSha256>();
    }
    TSha256Digest got{};
    const TSysError error = HashFileIn(Folder, Name.c_str(), FBuffer.get(), kReadSize, *FDigest, got, FCounts.Bytes);
    if (IsNotFound(error)) {
        ++FCounts.Missing;
        Finding("* Missing ", path);
    } else if (error != 0) {
        ++FCounts.Differing;
        Finding("* Cannot read ", path, error);
    } else if (got != Expected) {
        ++FCounts.Differing;
        Finding("* Differs ", path);
    }
}

} // namespace quenby
