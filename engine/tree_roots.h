// The source and destination folders of a run as the walk cuts and joins paths with them: each
// with one trailing "/". A destination path is the destination root followed by the source path
// without as many leading bytes as the source root has (cut by length, not by matching the text).
#pragma once

#include <string>
#include <string_view>

#include "path_text.h"
#include "run_options.h"

namespace quenby {

struct TTreeRoots {
    explicit TTreeRoots(const TRunOptions& Options)
        : Source(WithTrailingSlash(Options.SourcePath)), Destination(WithTrailingSlash(Options.DestinationPath))
    {
    }

    // The part of a source path below the source root.
    std::string_view Relative(std::string_view SourcePath) const
    {
        return Source.size() < SourcePath.size() ? SourcePath.substr(Source.size()) : std::string_view();
    }
    void Mirror(std::string_view SourcePath, std::string& Out) const
    {
        Out.assign(Destination).append(Relative(SourcePath));
    }

    std::string Source;
    std::string Destination;
};

} // namespace quenby
