// The manifest of one destination day folder (manifest_text.h) while a run works in it: the
// SHA-256 of each copy a verified run proved. Whatever stops the run, every line it holds is that
// of the copy now at its name: a line goes before its name is written again, and a copy's line is
// added only once the copy has its name. A copy may be left without a line (a run killed in
// between); a later verified run proves such copies and adds them. At the day's end the manifest
// is settled: a file copied again has its new line in the old one's place, new files' lines follow.
// Each change replaces the whole file (written under kManifestTemporaryName, then renamed), so no
// reader ever sees a manifest half written.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "destination.h"
#include "folder_handle.h"
#include "manifest_text.h"
#include "sha256.h"

namespace quenby {

// The hidden temporary file a manifest is written into before it is renamed; a run holds its
// destination's lock, so no other run writes it.
inline constexpr const char* kManifestTemporaryName = ".quenby.sha256.tmp";

class TDayManifest {
public:
    // Reads the manifest of Day, which stays open while this is used; none there is none yet.
    TDestError Load(TDestination& Destination, const TFolderHandle& Day);
    // Forgets the day (nothing is written).
    void Clear();

    bool HasLines() const { return FLive > 0; }
    // Name has a line; Digest is then its digest. Asked in name order, each costs a step or two.
    bool Lists(std::string_view Name) const;
    bool LineOf(std::string_view Name, TSha256Digest& Digest) const;

    // The lines of Names go, before those names are written again. Where the manifest cannot be
    // written, it is removed whole: no line may outlive its copy, and a later verified run proves
    // the copies again. Safe tells whether the names may be written now (false only when the
    // manifest could be neither written nor removed).
    TDestError Drop(const std::vector<std::string>& Names, bool& Safe);
    // The lines of copies that have their names now.
    TDestError Add(const TManifestEntries& Entries);
    // The manifest in its settled order; nothing is written when it is already so.
    TDestError Settle();

private:
    // A line of the manifest as the day began: its name and its 64 digits, kept in the text.
    struct TLine {
        std::string_view Name;
        std::string_view Hex;
        bool Gone = false; // dropped this day
    };

    TDestError Write(std::string Text);
    void Index();
    // The line of Name as the day began, or null.
    TLine* Find(std::string_view Name) const;
    // Text kept for a view: names and digits that are not in FLoaded as they are.
    std::string_view Keep(std::string_view Text);
    void Forget();
    // The manifest as it is now.
    const std::string& Current() const { return FChanged ? FText : FLoaded; }

    TDestination* FDestination = nullptr;
    const TFolderHandle* FDay = nullptr;
    std::string FLoaded; // as the day began; never changed while FIndex points into it
    std::string FText;   // as it is now, once changed
    std::deque<std::string> FKept;
    // FLoaded's lines in name order (our runs write them so: sorting is rarely needed), one per name.
    mutable std::vector<TLine> FIndex;
    mutable std::size_t FCursor = 0;
    std::unordered_map<std::string_view, TSha256Digest> FNew; // lines added this day
    std::size_t FLive = 0;                                    // lines there now
    TManifestEntries FAdded;
    TManifestNames FDropped; // names whose lines went and did not come back
    bool FChanged = false;
};

} // namespace quenby
