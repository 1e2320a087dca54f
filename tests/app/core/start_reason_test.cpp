// Why the Start button cannot be pressed, as its tool tip says, on a real tree: relative folders
// are taken from the program's current folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_control.h"
#include "temp_dir.h"

namespace quenby::app {
namespace {

TEST(StartReasonTest, ADisabledStartSaysWhy)
{
    const test::TempDir dir;
    test::MakeDirs(dir / "here/src");
    test::MakeDirs(dir / "Src");
    const std::string here = dir / "here";
    // The program's folder for the relative paths, as for a window started elsewhere.
    struct InFolder {
        std::filesystem::path Previous = std::filesystem::current_path();
        explicit InFolder(const std::string& folder) { std::filesystem::current_path(folder); }
        ~InFolder() { std::filesystem::current_path(Previous); }
    } inHere(here);
    struct Case {
        std::string Source;
        std::string Destination;
        std::string Reason;
    };
    const Case cases[] = {
        {"", dir / "dst", "No source folder"},
        {"", "", "No source folder"},
        {"rec", "bv", "The source folder does not exist: rec (relative to " + here + ")"},
        {"../here/rec", "bv", "The source folder does not exist: ../here/rec (relative to " + here + ")"},
        {dir / "missing", dir / "dst", "The source folder does not exist: " + dir / "missing"},
        // A folder that does not exist is the first thing to mend, also when the texts are the same.
        {"rec", "rec", "The source folder does not exist: rec (relative to " + here + ")"},
        {dir / "Src", dir / "Src", "The source and destination folders are the same"},
        {"src", "src", "The source and destination folders are the same"},
        // Texts compared exactly: letter case and a trailing separator count.
        {dir / "Src", dir / "src", ""},
        {dir / "Src/", dir / "Src", ""},
        {"src", "bv", ""},
        {"src", here + "/src", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Source + " -> " + c.Destination);
        EXPECT_EQ(StartDisabledReason(c.Source, c.Destination), c.Reason);
    }
}

} // namespace
} // namespace quenby::app
