// The per-user settings store on a real temporary settings folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config_home.h"
#include "settings_store.h"
#include "tree.h"

namespace quenby::app {
namespace {

using test::ConfigHome;
using test::ReadFile;
using test::WriteFile;

// Runs TRegistry against real files and checks both what it returns and what it leaves on disk. A
// test first points the settings path at a temporary folder, through ConfigHome or the
// environment, and only then opens a key, because the path a key maps to depends on that folder.
// Writes show in the file at once, so tests read it back while the registry is still open.
// Failures are compared by message through ErrorOf. The key has no root name here, unlike the
// section line in kHeader.
const std::string kKey = "Software\\Velquist, Inc.\\Quenby";
// Followed by the value lines and a blank line, this is the exact text of a settings file, so a
// key without values is kHeader plus one newline.
const std::string kHeader =
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Velquist, Inc.\\Quenby]\n";

mode_t ModeOf(const std::string& path)
{
    // Zeroed so that a failed stat gives mode 0, which matches none of the expected modes. The
    // word struct is needed because stat is also the name of a function.
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask removes the file type and keeps the permission bits together with the set-id and
    // sticky bits, so a stray one of those fails a comparison too.
    return st.st_mode & 07777;
}

// What a folder holds; nothing where no folder can be listed.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    try {
        return test::ListNames(folder);
    } catch (const std::runtime_error&) {
        // An empty list lets a test compare before and after even where a plain file stands in the
        // folder's place.
        return {};
    }
}

// Turns the outcome into text that can be compared. Only ERegistryException is caught, so an
// exception of another type escapes and fails the test, and "(no error)" equals none of the
// expected messages.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ERegistryException& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(SettingsStoreTest, OpeningCreatesAPrivateFolderAndFile)
{
    ConfigHome home;
    EXPECT_EQ(SettingsFilePath(kKey), home.SettingsFile());
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    // Opening with creation writes the file at once, before any value is set.
    EXPECT_EQ(ReadFile(home.SettingsFile()), kHeader + "\n");
    EXPECT_EQ(ModeOf(home.VendorFolder()), 0700U);
    EXPECT_EQ(ModeOf(home.SettingsFile()), 0600U);
    EXPECT_FALSE(registry.ValueExists("Source Path"));
}

TEST(SettingsStoreTest, WithoutCreationAMissingKeyStaysMissing)
{
    ConfigHome home;
    TRegistry registry;
    EXPECT_FALSE(registry.OpenKey(kKey, false));
    // Opening without creation must leave no trace, not even the config folder above the vendor's.
    EXPECT_FALSE(test::PathExists(home.ConfigFolder()));
}

TEST(SettingsStoreTest, FallsBackToTheHomeFoldersConfig)
{
    test::TempDir dir;
    // XDG_CONFIG_HOME has to be out of the way here, since a valid one is used in place of the
    // .config folder in HOME.
    test::ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
    test::ScopedEnv home("HOME", dir.Path().c_str());
    EXPECT_EQ(SettingsFilePath(kKey), dir / ".config/Velquist, Inc./Quenby.reg");
    // A relative XDG_CONFIG_HOME is not valid and is ignored.
    test::ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(SettingsFilePath(kKey), dir / ".config/Velquist, Inc./Quenby.reg");
}

TEST(SettingsStoreTest, OnlyVendorAndProductKeysMapToAFile)
{
    ConfigHome home;
    // A key needs exactly three parts, the first being Software, and the other two become a folder
    // name and a file name. A part that is "..", that holds a slash or that is empty would lead to
    // another place on disk, so such a key gets no path.
    for (const char* key : {"Software\\..\\Quenby", "Software\\Velquist\\..", "Software\\a/b\\Quenby",
                            "Software\\Velquist", "Software\\A\\B\\C", "Hardware\\A\\B", "", "Software\\\\Q"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(SettingsFilePath(key), "");
        TRegistry registry;
        // Refused even though creation is asked for. An empty path means there is no file to
        // create.
        EXPECT_FALSE(registry.OpenKey(key, true));
    }
    EXPECT_FALSE(test::PathExists(home.ConfigFolder()));
}

TEST(SettingsStoreTest, ValuesKeepTheirTypesAcrossOpenings)
{
    ConfigHome home;
    const std::string oddPath = "/srv/\xff\xfe odd \"name\" \\ here";
    {
        // The block destroys the first registry, so the second one below can know the values only
        // from the file.
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(kKey, true));
        registry.WriteString("Source Path", "/srv/recordings");
        registry.WriteString("Destination Path", oddPath);
        registry.WriteInteger("Maximum Days", -1);
        registry.WriteString("Log File", "");
        registry.WriteDateTime("Start Date", 46371.0);
        registry.WriteDateTime("Start Time", 0.25);
        registry.WriteBool("Use Date/Time", true);
        // The second write to the same name replaces the first, and the file below has a single
        // line for it.
        registry.WriteBool("Use Date/Time", false);
    }
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kKey, false));
    EXPECT_EQ(registry.ReadString("Source Path"), "/srv/recordings");
    EXPECT_EQ(registry.ReadString("Destination Path"), oddPath);
    EXPECT_EQ(registry.ReadInteger("Maximum Days"), -1);
    EXPECT_EQ(registry.ReadString("Log File"), "");
    EXPECT_TRUE(registry.ValueExists("Log File"));
    EXPECT_EQ(registry.ReadDateTime("Start Date"), 46371.0);
    EXPECT_EQ(registry.ReadDateTime("Start Time"), 0.25);
    EXPECT_FALSE(registry.ReadBool("Use Date/Time"));
    // Names are found whatever their case.
    EXPECT_EQ(registry.ReadInteger("maximum days"), -1);

    const std::string text = ReadFile(home.SettingsFile());
    // Values stand in the order they were first written. The integer -1 is stored as its 32 bits,
    // ffffffff, and dates are the eight bytes of a double in little-endian order, so 0.25 ends in
    // d0,3f.
    EXPECT_EQ(text, kHeader + "\"Source Path\"=\"/srv/recordings\"\n"
                              // Bytes that are not UTF-8 keep the file UTF-8 text.
                              "\"Destination Path\"=hex(1):2f,00,73,00,72,00,76,00,2f,00,ff,dc,fe,dc,20,00,6f,00,64,"
                              "00,64,00,20,00,22,00,6e,00,61,00,6d,00,65,00,22,00,20,00,5c,00,20,00,68,00,65,00,72,00,"
                              "65,00,00,00\n"
                              "\"Maximum Days\"=dword:ffffffff\n"
                              "\"Log File\"=\"\"\n"
                              "\"Start Date\"=hex:00,00,00,00,60,a4,e6,40\n"
                              "\"Start Time\"=hex:00,00,00,00,00,00,d0,3f\n"
                              "\"Use Date/Time\"=dword:00000000\n"
                              "\n");
}

TEST(SettingsStoreTest, ReadsRaiseTheRegistrysErrors)
{
    ConfigHome home;
    // Nothing has opened the key with creation yet, so the folder must be made by hand before the
    // file can be written.
    test::MakeDirs(home.VendorFolder());
    WriteFile(home.SettingsFile(), kHeader + "\"Dword\"=dword:00000005\n"
                                             "\"Short\"=hex(4):07,01\n"
                                             "\"Long\"=hex(4):01,00,00,00,00\n"
                                             "\"Text\"=\"15\"\n"
                                             "\"Char\"=\"\"\n"
                                             "\"Expand\"=hex(2):25,00,48,00,00,00,41,00\n"
                                             "\"Date\"=hex:00,00,00,00,00,00,f0,3f\n"
                                             "\"Seven\"=hex:00,00,00,00,00,00,f0\n"
                                             "\"Nine\"=hex:00,00,00,00,00,00,f0,3f,00\n"
                                             "\"Four\"=hex:01,00,00,00\n"
                                             "\"Multi\"=hex(7):41,00,00,00,00,00\n");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kKey, false));
    EXPECT_EQ(registry.ReadInteger("Dword"), 5);
    // Data shorter than an integer is accepted and its high bytes count as zero: 07 01 gives
    // 0x0107, or 263.
    EXPECT_EQ(registry.ReadInteger("Short"), 0x0107);
    EXPECT_TRUE(registry.ReadBool("Dword"));
    EXPECT_EQ(registry.ReadString("Text"), "15");
    EXPECT_EQ(registry.ReadString("Expand"), "%H"); // not expanded, ends at its NUL
    // A missing string reads as empty text, while a missing integer, bool or date raises an error,
    // as the cases below show.
    EXPECT_EQ(registry.ReadString("Missing"), "");
    EXPECT_EQ(registry.ReadDateTime("Date"), 1.0);

    struct Case {
        std::function<void()> Read;
        const char* Error;
    };
    // Size is judged before type. Data larger than the target, four bytes for an integer and eight
    // for a date, gives "Failed to get data", and data that fits but is not right gives "Invalid
    // data type". "Text" is "15" with its NUL, six bytes, so it fails by size; "Char" is a lone
    // NUL of two bytes, so it fails by type. "Seven" is of the right type but too short for a
    // date, which counts as invalid data, not as missing data.
    const Case cases[] = {
        {[&] { registry.ReadString("Dword"); }, "Invalid data type for 'Dword'"},
        {[&] { registry.ReadString("Date"); }, "Invalid data type for 'Date'"},
        {[&] { registry.ReadString("Multi"); }, "Invalid data type for 'Multi'"},
        {[&] { registry.ReadInteger("Missing"); }, "Failed to get data for 'Missing'"},
        {[&] { registry.ReadInteger("Long"); }, "Failed to get data for 'Long'"},
        {[&] { registry.ReadInteger("Text"); }, "Failed to get data for 'Text'"}, // six bytes
        {[&] { registry.ReadInteger("Char"); }, "Invalid data type for 'Char'"},  // two bytes
        {[&] { registry.ReadInteger("Four"); }, "Invalid data type for 'Four'"},
        {[&] { registry.ReadBool("Missing"); }, "Failed to get data for 'Missing'"},
        {[&] { registry.ReadDateTime("Missing"); }, "Failed to get data for 'Missing'"},
        {[&] { registry.ReadDateTime("Nine"); }, "Failed to get data for 'Nine'"},
        {[&] { registry.ReadDateTime("Seven"); }, "Invalid data type for 'Seven'"},
        {[&] { registry.ReadDateTime("Dword"); }, "Invalid data type for 'Dword'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Error);
        EXPECT_EQ(ErrorOf(c.Read), c.Error);
    }
}

TEST(SettingsStoreTest, WritingKeepsTheKeysOtherValuesAndReplacesTheFileWhole)
{
    ConfigHome home;
    test::MakeDirs(home.VendorFolder());
    // Holds an entry to overwrite under another spelling, one of a type that the store has no
    // method for, and a line that is no value.
    WriteFile(home.SettingsFile(), kHeader + "\"Maximum Days\"=\"15\"\n\"Window\"=hex(b):01,02\ngarbage\n");
    ::chmod(home.SettingsFile().c_str(), 0644);
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    registry.WriteInteger("MAXIMUM DAYS", 10);
    // The entry keeps its old spelling and its place while type and data change. "Window" survives
    // as it was, but the unreadable line is gone, because the file is written anew from the parsed
    // values.
    EXPECT_EQ(ReadFile(home.SettingsFile()), kHeader + "\"Maximum Days\"=dword:0000000a\n\"Window\"=hex(b):01,02\n\n");
    // The file was opened up to 0644 above, and a write must make it private again.
    EXPECT_EQ(ModeOf(home.SettingsFile()), 0600U);
    // Nothing but the settings file is left in the folder.
    EXPECT_EQ(FolderEntries(home.VendorFolder()), std::vector<std::string>{"Quenby.reg"});
}

TEST(SettingsStoreTest, AFailedWriteRaisesAndLeavesNothingBehind)
{
    ConfigHome home;
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    registry.WriteString("Source Path", "/a");
    // The folder vanishes behind the store's back and a file takes its place.
    test::RemoveTree(home.VendorFolder());
    // With a file under the folder's name, the store cannot simply create the folder again.
    WriteFile(home.VendorFolder(), "not a folder");
    EXPECT_EQ(ErrorOf([&] { registry.WriteString("Source Path", "/b"); }), "Failed to set data for 'Source Path'");
    EXPECT_EQ(ReadFile(home.VendorFolder()), "not a folder");
    // The value in memory changes only when the save succeeds, so a later read still gives what
    // was last stored.
    EXPECT_EQ(registry.ReadString("Source Path"), "/a");

    TRegistry closed;
    // Writing without an open key raises the same error and is not silently ignored.
    EXPECT_EQ(ErrorOf([&] { closed.WriteBool("Use Date/Time", true); }), "Failed to set data for 'Use Date/Time'");
}

TEST(SettingsStoreTest, AKeyThatCannotBeReadOrCreatedIsNeverOpened)
{
    struct Case {
        const char* What;
        std::function<void(const ConfigHome&)> Prepare;
    };
    // Each case puts something in the way at a different level: the settings file, its folder or
    // the config folder above.
    const Case cases[] = {
        {"the settings file is a folder", [](const ConfigHome& h) { test::MakeDirs(h.SettingsFile()); }},
        {"the settings file is a FIFO",
         [](const ConfigHome& h) {
             test::MakeDirs(h.VendorFolder());
             // Opening a FIFO for reading normally waits until someone opens it for writing, so a
             // store that did that would hang here instead of failing.
             ASSERT_EQ(::mkfifo(h.SettingsFile().c_str(), 0600), 0);
         }},
        {"the settings file is larger than any settings file",
         [](const ConfigHome& h) {
             test::MakeDirs(h.VendorFolder());
             // The semicolons form a comment, so the text itself would parse. With the header the
             // file is just over 16 MiB, and its size alone must refuse it.
             WriteFile(h.SettingsFile(), kHeader + std::string(16 * 1024 * 1024, ';'));
         }},
        {"a file stands where the folder should be",
         [](const ConfigHome& h) {
             test::MakeDirs(h.ConfigFolder());
             WriteFile(h.VendorFolder(), "in the way");
         }},
        {"a file stands where the config folder should be",
         [](const ConfigHome& h) { WriteFile(h.ConfigFolder(), "in the way"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ConfigHome home;
        c.Prepare(home);
        // Taken after Prepare and before the key is opened, so any difference at the end, such as
        // a leftover temporary file, comes from the store.
        const std::vector<std::string> before = FolderEntries(home.VendorFolder());
        TRegistry registry;
        EXPECT_FALSE(registry.OpenKey(kKey, true));
        // A key that failed to open reads as if it had no values, but writing to it must raise, or
        // a user's settings would be lost unnoticed.
        EXPECT_FALSE(registry.ValueExists("Source Path"));
        EXPECT_EQ(registry.ReadString("Source Path"), "");
        EXPECT_THROW(registry.WriteString("Source Path", "/x"), ERegistryException);
        EXPECT_EQ(FolderEntries(home.VendorFolder()), before);
    }
}

TEST(SettingsStoreTest, BinaryGarbageIsReadAsMissingValues)
{
    ConfigHome home;
    test::MakeDirs(home.VendorFolder());
    std::string garbage = kHeader;
    for (int i = 0; i < 4096; ++i) {
        // 7919 is odd, so every 256 steps pass through each byte value once, 16 times in all. Each
        // byte is the one before plus 239 modulo 256, so a newline (10) is followed by 249 and no
        // line of the garbage can start a new section with a bracket.
        garbage.push_back(static_cast<char>((i * 7919) % 256));
    }
    // The leading newline ends the last line of garbage, so that "Maximum Days" starts on a line
    // of its own. The final value lacks its closing quote and its line end.
    garbage += "\n\"Maximum Days\"=dword:0000001e\n\"Source Path\"=\"/s";
    WriteFile(home.SettingsFile(), garbage);
    TRegistry registry;
    // Unreadable content does not stop the key from opening, and the good value behind it, 0x1e or
    // 30, is still found.
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    EXPECT_EQ(registry.ReadInteger("Maximum Days"), 30);
    // The truncated last line is no value.
    EXPECT_FALSE(registry.ValueExists("Source Path"));
}

} // namespace
} // namespace quenby::app
