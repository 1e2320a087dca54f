// The folder part of a path and its trailing "/", added and taken off in one place.
#include <gtest/gtest.h>

#include "path_text.h"

namespace quenby {
namespace {

TEST(PathTextTest, TrailingSlashAddedAndTakenOff)
{
    struct Case {
        const char* Path;
        const char* With;
        const char* WithoutOne;
        const char* WithoutAll;
        const char* Folder;
    };
    const Case cases[] = {
        {"", "/", "", "", ""},
        {"/", "/", "", "/", "/"},
        {"//", "//", "/", "/", "//"},
        {"/srv/rec", "/srv/rec/", "/srv/rec", "/srv/rec", "/srv/"},
        {"/srv/rec/", "/srv/rec/", "/srv/rec", "/srv/rec", "/srv/rec/"},
        {"/srv/rec//", "/srv/rec//", "/srv/rec/", "/srv/rec", "/srv/rec//"},
        {"rec.log", "rec.log/", "rec.log", "rec.log", ""},
        {"a:b\\c", "a:b\\c/", "a:b\\c", "a:b\\c", ""}, // no drives, no other separator
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(WithTrailingSlash(c.Path), c.With);
        std::string inPlace = c.Path;
        AddTrailingSlash(inPlace);
        EXPECT_EQ(inPlace, c.With);
        EXPECT_EQ(WithoutTrailingSlash(c.Path), c.WithoutOne);
        EXPECT_EQ(WithoutTrailingSlashes(c.Path), c.WithoutAll);
        EXPECT_EQ(ExtractFilePath(c.Path), c.Folder);
    }
}

} // namespace
} // namespace quenby
