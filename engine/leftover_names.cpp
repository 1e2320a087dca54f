/*
 * Builds temporary names from the process number and a shared counter, and recognises them later
 * by their form alone, whichever process wrote them.
 */
#include "leftover_names.h"

#include <atomic>
#include <cstdio>

#include "day_manifest.h"
#include "file_system.h"

namespace quenby {

namespace {

std::atomic<unsigned> gTemporaryCounter{0};

} // namespace

void NextTemporaryName(char (&Name)[kTemporaryNameSize])
{
    static const unsigned process = ProcessNumber();
    // The atomic increment gives concurrent callers different numbers; process 4660 with counter
    // 10 gives ".quenby-1234-a.tmp".
    std::snprintf(Name, sizeof Name, ".quenby-%x-%x.tmp", process, gTemporaryCounter++);
}

bool IsManifestLeftover(std::string_view Name)
{
    return Name == kManifestTemporaryName;
}

bool IsLeftoverName(std::string_view Name)
{
    if (IsManifestLeftover(Name)) {
        return true;
    }
    constexpr std::string_view kPrefix = ".quenby-";
    constexpr std::string_view kSuffix = ".tmp";
    if (!Name.starts_with(kPrefix) || !Name.ends_with(kSuffix)) {
        return false;
    }
    // Prefix and suffix cannot overlap, so the length never underflows; ".quenby-1a-3.tmp" leaves
    // "1a-3".
    Name = Name.substr(kPrefix.size(), Name.size() - kPrefix.size() - kSuffix.size());
    const std::size_t dash = Name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == Name.size()) {
        return false;
    }
    const auto hex = [](std::string_view part) {
        return part.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    };
    // A second dash or a capital letter fails here, as %x writes neither.
    return hex(Name.substr(0, dash)) && hex(Name.substr(dash + 1));
}

} // namespace quenby
