/*
 * Walks the destination from its root down; in each folder it reads the manifest, hashes the files
 * the lines name and then reports what no line named. CheckFolder makes the listing that
 * CheckManifest, CheckFile and SayUnlisted work on, and enters the subfolders only after them.
 * FListed, FDigests and FErrors are indexed like that listing and are reused for the next folder,
 * so this order must stay. Findings go to the sink as they are met, except for day folders without
 * a manifest, which wait for the end of the walk.
 */
#include "backup_check.h"

#include "folder_files.h"
#include "manifest_reader.h"
#include "manifest_text.h"
#include "name_order.h"
#include "path_text.h"

namespace quenby {

namespace {

// The destination is channel/day deep; a deeper tree is walked too, up to a bound that no real
// tree reaches and a loop of bind mounts cannot exceed.
constexpr int kMaxDepth = 32;
// The root has depth 0, so root/channel/day/ has depth 2.
constexpr int kDayDepth = 2;
constexpr std::size_t kReadSize = std::size_t{1} << 20;
constexpr std::size_t kNotListed = static_cast<std::size_t>(-1);

// What is at the entry, links not followed.
TFileKind KindOf(const TFolderListing& listing, const TFolderEntry& entry)
{
    // The extra query is made only where the listing gave no kind. If it fails, the entry stays
    // Unknown, and the callers then treat it as neither folder, link nor file.
    if (entry.Kind != TFileKind::Unknown) {
        return entry.Kind;
    }
    TFileFacts facts;
    return listing.Folder().FactsOf(entry.Name, facts, false) == 0 ? facts.Kind : TFileKind::Unknown;
}

// The listing is in name order, and that order is total: a binary search finds a name.
std::size_t Find(const TFolderListing& listing, std::string_view name)
{
    std::size_t low = 0;
    std::size_t high = listing.Count();
    // Names before low sort before the wanted one, names from high on do not. With 3 entries the
    // first probe is index 1; if that sorts before the name, low becomes 2. The loop ends at the
    // first name not less, or at Count() when there is none.
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (NameOrderLess(listing[middle].View(), name)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < listing.Count() && listing[low].View() == name ? low : kNotListed;
}

std::string WhyUnreadable(TSysError error)
{
    if (IsLinkInTheWay(error)) {
        return "a link, not followed";
    }
    return IsNotAFile(error) ? "not a regular file" : SysErrorMessage(error);
}

} // namespace

TBackupCheck::TBackupCheck(TFindingSink Findings, TProgressSink Progress, const std::atomic<bool>* Cancel)
    : FFindings(std::move(Findings)), FProgress(std::move(Progress)), FCancel(Cancel)
{
}

TBackupCheck::~TBackupCheck() = default;

TCheckCounts TBackupCheck::Run(const std::string& Root)
{
    // Counts and gaps start afresh, so one object can run several checks; the read buffer is kept
    // between them.
    FCounts = {};
    FWithoutManifest.clear();
    TFolderHandle root;
    if (const TSysError error = root.Open(Root); error != 0) {
        FCounts.RootUnreadable = true;
        Finding("* Cannot read ", Root, SysErrorMessage(error));
        return FCounts;
    }
    // Paths of folders end in the delimiter from here on, because the methods below append names
    // to them directly.
    CheckFolder(root, WithTrailingSlash(Root), 0);
    // A day without a manifest is a gap only in a destination that verified runs write to.
    if (FCounts.Manifests + FCounts.BadManifests > 0) {
        for (const auto& [path, files] : FWithoutManifest) {
            if (Cancelled()) {
                break;
            }
            // One finding stands for the whole folder, but the count goes by files: a day with 3
            // recordings adds 3.
            FCounts.Unlisted += files;
            FFindings("* No manifest in " + path + " (" + std::to_string(files) + (files == 1 ? " file" : " files") +
                      " unlisted)");
        }
    }
    return FCounts;
}

void TBackupCheck::Finding(std::string_view What, const std::string& Path, std::string_view Why)
{
    std::string line(What);
    line.append(Path);
    if (!Why.empty()) {
        line.append(": ").append(Why);
    }
    FFindings(line);
}

void TBackupCheck::BadLine(long long Line, const std::string& Manifest, std::string_view Why)
{
    ++FCounts.BadLines;
    FFindings("* Bad line " + std::to_string(Line) + " in " + Manifest + ": " + std::string(Why));
}

void TBackupCheck::CheckFolder(const TFolderHandle& Folder, const std::string& Path, int Depth)
{
    // Must be the order Find compares with, or its binary search would miss names that are there.
    TFolderListing listing(NameOrderLess);
    if (const TSysError error = listing.Read(Folder); error != 0) {
        if (Depth == 0) {
            FCounts.RootUnreadable = true;
        } else {
            ++FCounts.BadManifests; // a manifest it may hold cannot be read
        }
        Finding("* Cannot read ", Path, SysErrorMessage(error));
        return;
    }
    // Marks from the previous folder must go before CheckManifest sets new ones. The recursion
    // below overwrites them, so nothing may read FListed for this folder once the loop over the
    // subfolders has begun.
    FListed.assign(listing.Count(), 0);
    const std::size_t manifest = Find(listing, kManifestName);
    const bool hasManifest = manifest != kNotListed;
    // What a manifest that could not be read lists is unknown: nothing is unlisted there.
    if (!hasManifest || CheckManifest(listing, Path)) {
        SayUnlisted(listing, Path, hasManifest, Depth);
    }
    // A folder at the bound has still been checked itself; only its subfolders are left out.
    if (Depth >= kMaxDepth) {
        return;
    }
    for (std::size_t i = 0; i < listing.Count() && !Cancelled(); ++i) {
        const TFolderEntry entry = listing[i];
        if (entry.Name[0] == '.' || KindOf(listing, entry) != TFileKind::Folder) {
            continue;
        }
        const std::string path = Path + entry.Name + kPathDelim;
        TFolderHandle folder;
        // Opened by name within the folder already held, not by the full path, so renaming a
        // folder above cannot lead the walk elsewhere.
        if (const TSysError error = folder.OpenIn(listing.Folder(), entry.View()); error != 0) {
            if (IsLinkInTheWay(error)) {
                ++FCounts.Links; // put there since it was listed
                Finding("* Not checked (a link) ", path);
            } else {
                ++FCounts.BadManifests;
                Finding("* Cannot read ", path, SysErrorMessage(error));
            }
            continue;
        }
        CheckFolder(folder, path, Depth + 1);
    }
}

void TBackupCheck::SayUnlisted(const TFolderListing& Listing, const std::string& Path, bool HasManifest, int Depth)
{
    long long files = 0;
    for (std::size_t i = 0; i < Listing.Count() && !Cancelled(); ++i) {
        const TFolderEntry entry = Listing[i];
        if (entry.Name[0] == '.' || FListed[i] != 0) {
            continue; // hidden names are no recordings
        }
        const TFileKind kind = KindOf(Listing, entry);
        if (kind == TFileKind::Link) {
            ++FCounts.Links;
            Finding("* Not checked (a link) ", Path + entry.Name);
        } else if (kind == TFileKind::File && HasManifest) {
            ++FCounts.Unlisted;
            Finding("* Unlisted ", Path + entry.Name);
        } else if (kind == TFileKind::File && Depth == kDayDepth) {
            // Without a manifest, files count only at day depth; those lying in the root, in a
            // channel folder or deeper than a day are not reported.
            ++files;
        }
    }
    if (files > 0) {
        FWithoutManifest.emplace_back(Path, files);
    }
}

bool TBackupCheck::CheckManifest(const TFolderListing& Listing, const std::string& Path)
{
    const std::string manifestPath = Path + std::string(kManifestName);
    TFileReader file;
    if (const TSysError error = file.Open(Listing.Folder(), kManifestName.data()); error != 0) {
        ++FCounts.BadManifests;
        Finding("* Cannot read ", manifestPath, WhyUnreadable(error));
        return false;
    }
    ++FCounts.Manifests;
    // Resizing leaves results of an earlier folder in place. They do no harm as long as an element
    // is read only where FListed is 1, which CheckFile sets together with both values.
    FDigests.resize(Listing.Count());
    FErrors.resize(Listing.Count());
    TManifestReader reader(file);
    TManifestLineParser parser;
    TSha256Digest digest{};
    std::string name;
    long long number = 0;
    long long checksums = 0;
    while (!Cancelled()) {
        std::string_view line;
        TSysError error = 0;
        const TManifestReader::TResult got = reader.Next(line, error);
        if (got == TManifestReader::TResult::End) {
            break;
        }
        if (got == TManifestReader::TResult::Error) {
            ++FCounts.BadManifests;
            Finding("* Cannot read ", manifestPath, SysErrorMessage(error));
            return false;
        }
        // Blank, overlong and bad lines are numbered too, so the number in a finding is the line's
        // place in the manifest.
        ++number;
        if (got == TManifestReader::TResult::TooLong) {
            BadLine(number, manifestPath, "longer than any checksum line");
            continue;
        }
        const TManifestLine kind = parser.Parse(line, digest, name);
        if (kind == TManifestLine::Blank) {
            continue;
        }
        if (kind == TManifestLine::Bad) {
            BadLine(number, manifestPath, "no checksum line");
            continue;
        }
        // Counted before the name is judged: a manifest whose one checksum line names "../x" gets
        // a bad line, but not the finding that it has no checksum line.
        ++checksums;
        if (!IsEntryName(name)) {
            BadLine(number, manifestPath, "names no file of its folder");
            continue;
        }
        CheckFile(Listing, Path, name, digest, number, manifestPath);
    }
    // Lines not yet read could name any of the remaining files, so a stopped check must return
    // false, or SayUnlisted would be run on a half-read manifest.
    if (Cancelled()) {
        return false;
    }
    if (checksums == 0) {
        // sha256sum fails such a manifest too: it proves nothing.
        ++FCounts.BadLines;
        FFindings("* No checksum line in " + manifestPath);
    }
    // Bad lines do not make the result false; the manifest was read to its end, so files it does
    // not name can be called unlisted.
    return true;
}

void TBackupCheck::CheckFile(const TFolderListing& Listing, const std::string& Path, const std::string& Name,
                             const TSha256Digest& Expected, long long Line, const std::string& Manifest)
{
    const std::string path = Path + Name;
    // Raised before the progress call, so the counts shown already include the file about to be
    // read.
    ++FCounts.Files;
    if (FProgress) {
        FProgress(FCounts, path);
    }
    const std::size_t index = Find(Listing, Name);
    TSha256Digest got{};
    TSysError error = 0;
    if (index != kNotListed && FListed[index] != 0) {
        got = FDigests[index]; // listed before: read once
        error = FErrors[index];
    } else {
        // Allocated at the first file to be read and then reused, so a check that reads none never
        // takes the 1 MiB.
        if (!FBuffer) {
            FBuffer = std::make_unique<char[]>(kReadSize);
            FDigest = std::make_unique<TSha256>();
        }
        // Tried even when the listing lacks the name: the file may have appeared since, and
        // otherwise the error tells that it is missing.
        error = HashFileIn(Listing.Folder(), Name.c_str(), FBuffer.get(), kReadSize, *FDigest, got, FCounts.Bytes);
        // A name outside the listing has no slot, so a second line naming it is tried again and
        // counted again.
        if (index != kNotListed) {
            FListed[index] = 1;
            FDigests[index] = got;
            FErrors[index] = error;
        }
    }
    // Tested before the other errors, since a link is charged to the manifest line and not to the
    // file. If it was in the listing it stays marked, so SayUnlisted does not report it again.
    if (IsLinkInTheWay(error)) {
        --FCounts.Files; // no file of the folder: a bad line
        BadLine(Line, Manifest, "names a link");
        return;
    }
    if (IsNotFound(error)) {
        ++FCounts.Missing;
        Finding("* Missing ", path);
    } else if (error != 0) {
        ++FCounts.Unreadable;
        Finding("* Unreadable ", path, WhyUnreadable(error));
    } else if (got != Expected) {
        ++FCounts.Differing;
        Finding("* Differs ", path);
    }
}

} // namespace quenby
