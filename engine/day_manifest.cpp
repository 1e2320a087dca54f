#include "day_manifest.h"

namespace quenby {

TDestError TDayManifest::Load(TDestination& Destination, const TFolderHandle& Day)
{
    Clear();
    FDestination = &Destination;
    FDay = &Day;
    if (const TDestError error = Destination.ReadManifest(Day, FLoaded); error.Failed()) {
        FLoaded.clear();
        return IsNotFound(error.Code) ? TDestError{} : error;
    }
    FText = FLoaded;
    TSha256Digest digest{};
    std::string name;
    for (std::string_view rest = FLoaded; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (ParseManifestLine(line, digest, name)) {
            FLines.insert_or_assign(name, digest);
        }
    }
    return {};
}

void TDayManifest::Clear()
{
    FDestination = nullptr;
    FDay = nullptr;
    FLoaded.clear();
    FText.clear();
    FLines.clear();
    FAdded.clear();
    FDropped.clear();
    FChanged = false;
}

const TSha256Digest* TDayManifest::Line(std::string_view Name) const
{
    const auto found = FLines.find(std::string(Name));
    return found == FLines.end() ? nullptr : &found->second;
}

TDestError TDayManifest::Write(std::string Text)
{
    const TDestError error = FDestination->WriteManifest(*FDay, Text);
    if (!error.Failed()) {
        FText = std::move(Text);
        FChanged = true;
    }
    return error;
}

TDestError TDayManifest::Drop(const std::vector<std::string>& Names, bool& Safe)
{
    Safe = true;
    TManifestNames going;
    for (const std::string& name : Names) {
        if (FLines.contains(name)) {
            going.insert(name);
        }
    }
    if (going.empty()) {
        return {};
    }
    const TDestError error = Write(MergedManifest(FText, {}, going));
    if (!error.Failed()) {
        for (const std::string& name : going) {
            FLines.erase(name);
        }
        FDropped.insert(going.begin(), going.end());
        return {};
    }
    // No space for a new manifest, say: removing the old one needs none, and leaves no line untrue.
    if (const TDestError removed = FDestination->RemoveFile(*FDay, kManifestName);
        removed.Failed() && !IsNotFound(removed.Code)) {
        Safe = false;
        return error;
    }
    FLines.clear();
    FText.clear();
    FLoaded.clear();
    FAdded.clear();
    FDropped.clear();
    FChanged = false;
    return error;
}

TDestError TDayManifest::Add(const TManifestEntries& Entries)
{
    if (Entries.empty()) {
        return {};
    }
    std::string text = MergedManifest(FText, Entries);
    const TDestError error = Write(std::move(text));
    if (error.Failed()) {
        return error;
    }
    for (const auto& [name, digest] : Entries) {
        FLines.insert_or_assign(name, digest);
        FDropped.erase(name);
        FAdded.emplace_back(name, digest);
    }
    return {};
}

TDestError TDayManifest::Settle()
{
    if (!FChanged) {
        return {};
    }
    std::string settled = MergedManifest(FLoaded, FAdded, FDropped);
    if (settled == FText) {
        return {};
    }
    return Write(std::move(settled));
}

} // namespace quenby
