// Loading the main window's fields from the settings file and saving them back.
#include <gtest/gtest.h>

#include <QCheckBox>

#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "date_time_picker.h"
#include "frm_main.h"
#include "numbers_only_edit.h"
#include "path_edit.h"
#include "settings_store.h"
#include "str_to_int.h"
#include "window_test_fixture.h"

namespace quenby::app {
namespace {

using test::ReadFile;
using test::WriteFile;

// Drives a TFrmMain against a settings file in registry-export text, in both directions. Some
// tests write the file by hand, load it and check the fields. Others fill the fields, save, and
// compare the file's text or read it back through TRegistry. Loading takes the source path, the
// destination path, the maximum age, the log file and then the date/time group, and ends with a
// computation that needs a number in the maximum age. Many expectations follow from the point
// where that sequence stops. The fixture fixes today at 15 March 2025 and collects messages in
// Messages.
const std::string kKey = "Software\\Velquist, Inc.\\Quenby";
// Ends with the key's section line, so value lines can be appended directly. The round-trip test
// compares the saved file with it character by character, line ends included.
const std::string kHeader =
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Velquist, Inc.\\Quenby]\n";
// What a new window's log field holds before any load. Tests look for it to prove that loading
// stopped before the log file was taken.
const QString kInitialLogFile = QStringLiteral("C:\\Logs\\Quenby.log");

// A date/time value as the file holds it.
std::string Hex(double value)
{
    // The double's eight bytes are written lowest first, with a comma before all but the first.
    // For 1.0 the bits are 3ff0000000000000, which gives "hex:00,00,00,00,00,00,f0,3f".
    const auto bits = std::bit_cast<uint64_t>(value);
    std::string text = "hex:";
    for (int i = 0; i < 8; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : ",%02x", static_cast<unsigned>((bits >> (8 * i)) & 0xFF));
        text += byte;
    }
    return text;
}

// One value per picker. The dates carry no time of day and the times no day, so they can be
// compared exactly with what Date() and Time() return.
struct TPickerValues {
    DateTime StartDate;
    DateTime StartTime;
    DateTime EndDate;
    DateTime EndTime;
};

// A leap day, and a time with single-digit parts, so the job's texts must come out zero-padded:
// 8:05:09 as "080509".
const TPickerValues kStored{EncodeDate(2024, 2, 29), EncodeTime(8, 5, 9), EncodeDate(2024, 3, 1),
                            EncodeTime(17, 30, 0)};
// Differs from kStored in all four members, so a check can tell a value that was loaded from one
// that was left alone.
const TPickerValues kPreset{EncodeDate(2001, 2, 3), EncodeTime(4, 5, 6), EncodeDate(2002, 3, 4), EncodeTime(7, 8, 9)};

void SetPickers(TFrmMain& window, const TPickerValues& values)
{
    window.DtpStartDate->SetDate(values.StartDate);
    window.DtpStartTime->SetTime(values.StartTime);
    window.DtpEndDate->SetDate(values.EndDate);
    window.DtpEndTime->SetTime(values.EndTime);
}

// Uses the names and order in which SaveSettings writes the four values, so the same text serves
// as expected output and as input. The closing line end lets another value line follow.
std::string DateTimeLines(const TPickerValues& values)
{
    return "\"Start Date\"=" + Hex(values.StartDate) + "\n\"Start Time\"=" + Hex(values.StartTime) +
           "\n\"End Date\"=" + Hex(values.EndDate) + "\n\"End Time\"=" + Hex(values.EndTime) + "\n";
}

class SettingsWindowTest : public WindowTest {
protected:
    // The folder has to exist before the file can be written. The body lands under the key's
    // section because kHeader ends with that section line.
    void WriteSettings(const std::string& body)
    {
        test::MakeDirs(Home.VendorFolder());
        WriteFile(Home.SettingsFile(), kHeader + body);
    }
    // Returns the text of the exception that leaves LoadSettings, or an empty string when loading
    // ran to its end.
    std::string LoadError(TFrmMain& window)
    {
        try {
            window.LoadSettings();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    // Saves the window's settings and reads back the maximum age as it landed in the file.
    static int32_t SavedMaxDays(TFrmMain& window)
    {
        // Saving comes first and replaces what the test wrote, so the number returned is the
        // window's own. If the key cannot be opened the test is marked as failed, and the value
        // returned is one that no case expects.
        window.SaveSettings();
        TRegistry registry;
        if (!registry.OpenKey(kKey, false)) {
            ADD_FAILURE() << "the settings key was not saved";
            return std::numeric_limits<int32_t>::min();
        }
        return registry.ReadInteger("Maximum Days");
    }
};

TEST_F(SettingsWindowTest, FirstStartCreatesTheFileAndFillsTheDefaults)
{
    TFrmMain window;
    // Typed text must give way to the default, here an empty path, although there was no file to
    // load from.
    window.BEdtSourcePath->setText(QStringLiteral("/typed"));
    window.LoadSettings();
    EXPECT_TRUE(test::PathExists(Home.SettingsFile()));
    EXPECT_EQ(window.BEdtSourcePath->text(), QString());
    EXPECT_EQ(window.BEdtDestinationPath->text(), QString());
    EXPECT_EQ(window.EdtMaxAge->text(), QStringLiteral("10"));
    EXPECT_EQ(window.BEdtLogFile->text(), QString());
    EXPECT_FALSE(window.CbxUseDateTime->isChecked());
    // Follows from the default of 10 days: 15 March less 10 is 5 March, with times from 00:00:00
    // to 23:59:59.
    ExpectTenDaysUpToToday(window);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(SettingsWindowTest, AllNineValuesTravelWithTheirTypes)
{
    const std::string oddSource = "/srv/rec\xff"; // a name that is not UTF-8
    {
        // This window is gone before the second one loads, so the values can reach the second only
        // through the file.
        TFrmMain window;
        window.BEdtSourcePath->SetPathBytes(oddSource);
        window.BEdtDestinationPath->setText(QStringLiteral("/mnt/backup \"daily\""));
        window.EdtMaxAge->setText(QStringLiteral("25"));
        window.BEdtLogFile->setText(QStringLiteral("/var/log/quenby/q.log"));
        SetPickers(window, kStored);
        window.CbxUseDateTime->setChecked(true);
        window.SaveSettings();
    }
    const std::string text = ReadFile(Home.SettingsFile());
    // The comparison covers the whole file, so order, types and the closing blank line all count.
    // The source path is not valid UTF-8 and goes out as UTF-16 bytes, low byte first: the stray
    // ff becomes the lone surrogate dcff, written ff,dc, and 00,00 ends the string. The age of 25
    // is hexadecimal 19.
    EXPECT_EQ(text, kHeader +
                        "\"Source Path\"=hex(1):2f,00,73,00,72,00,76,00,2f,00,72,00,65,00,63,00,ff,dc,00,00\n"
                        "\"Destination Path\"=\"/mnt/backup \\\"daily\\\"\"\n"
                        "\"Maximum Days\"=dword:00000019\n"
                        "\"Log File\"=\"/var/log/quenby/q.log\"\n" +
                        DateTimeLines(kStored) + "\"Use Date/Time\"=dword:00000001\n\n");

    TFrmMain window;
    window.LoadSettings();
    // Compared as bytes, because the ff has no proper form as text and must come back unchanged.
    EXPECT_EQ(window.BEdtSourcePath->PathBytes(), oddSource);
    EXPECT_EQ(window.BEdtDestinationPath->text(), QStringLiteral("/mnt/backup \"daily\""));
    EXPECT_EQ(window.EdtMaxAge->text(), QStringLiteral("25"));
    EXPECT_EQ(window.BEdtLogFile->text(), QStringLiteral("/var/log/quenby/q.log"));
    EXPECT_EQ(window.DtpStartDate->Date(), kStored.StartDate);
    EXPECT_EQ(window.DtpStartTime->Time(), kStored.StartTime);
    EXPECT_EQ(window.DtpEndDate->Date(), kStored.EndDate);
    EXPECT_EQ(window.DtpEndTime->Time(), kStored.EndTime);
    // Ticking the box while loading ran its click handler.
    EXPECT_TRUE(window.CbxUseDateTime->isChecked());
    EXPECT_TRUE(window.DtpStartDate->isEnabled());
    EXPECT_TRUE(window.DtpEndTime->isEnabled());
    // With the box ticked the pickers set the run window, so the age field is off while they are
    // on.
    EXPECT_FALSE(window.EdtMaxAge->isEnabled());
    EXPECT_EQ(window.FStartDate, "20240229");
    EXPECT_EQ(window.FStartTime, "080509");
    EXPECT_EQ(window.FEndDate, "20240301");
    EXPECT_EQ(window.FEndTime, "173000");
    EXPECT_TRUE(Messages.empty());
}

TEST_F(SettingsWindowTest, SavingStoresThePickersDateAndTimeParts)
{
    TFrmMain window;
    // The date pickers' time of day and the time pickers' day are not stored.
    window.DtpStartDate->SetValue(EncodeDate(2024, 5, 6) + EncodeTime(13, 0, 0));
    window.DtpStartTime->SetValue(EncodeDate(2023, 1, 2) + EncodeTime(6, 0, 0));
    window.SaveSettings();
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kKey, false));
    // The comparison is exact: had the 13:00 been stored too, the value would be larger by 13/24
    // of a day.
    EXPECT_EQ(registry.ReadDateTime("Start Date"), EncodeDate(2024, 5, 6));
    EXPECT_EQ(registry.ReadDateTime("Start Time"), EncodeTime(6, 0, 0));
}

TEST_F(SettingsWindowTest, MaximumDaysLoadsAsDecimalTextOrTen)
{
    struct Case {
        const char* Line;
        const char* Field;
        int32_t Saved;
    };
    // Only a dword counts as a number here. The text "15" and the binary value both give 10,
    // although the bytes 1e,00,00,00 would spell 30. The dword is read as signed, so ffffffff
    // becomes -1 and not 4294967295.
    const Case cases[] = {
        {"\"Maximum Days\"=\"15\"\n", "10", 10},
        {"\"Maximum Days\"=dword:ffffffff\n", "-1", -1},
        {"\"Maximum Days\"=dword:0000001e\n", "30", 30},
        {"\"Maximum Days\"=hex:1e,00,00,00\n", "10", 10},
        {"", "10", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        // Has to be done for each row, since SavedMaxDays left its own file behind in the round
        // before.
        WriteSettings(c.Line);
        TFrmMain window;
        window.LoadSettings();
        EXPECT_EQ(window.EdtMaxAge->text(), QString::fromUtf8(c.Field));
        EXPECT_EQ(SavedMaxDays(window), c.Saved);
    }
    EXPECT_TRUE(Messages.empty());
}

TEST_F(SettingsWindowTest, MissingStartDateLeavesTheBoxClear)
{
    WriteSettings("\"Maximum Days\"=dword:00000003\n\"Start Time\"=" + Hex(kStored.StartTime) +
                  "\n\"End Date\"=" + Hex(kStored.EndDate) + "\n\"End Time\"=" + Hex(kStored.EndTime) +
                  "\n\"Use Date/Time\"=dword:00000001\n");
    TFrmMain window;
    window.LoadSettings();
    EXPECT_FALSE(window.CbxUseDateTime->isChecked());
    EXPECT_TRUE(window.EdtMaxAge->isEnabled());
    // The group ended at the missing start date, so the window is computed from the age instead:
    // 15 March less 3 days is 12 March.
    EXPECT_EQ(window.FStartDate, "20250312");
    EXPECT_TRUE(Messages.empty());
}

// The date/time group stops at its first value that cannot be read; the fields after it keep their
// values. A maximum age that no picker can show makes the final computation stop before it rewrites
// the pickers (only the end date already shows today), so what loading did remains visible.
TEST_F(SettingsWindowTest, DateTimeGroupStopsAtTheFirstBadValue)
{
    struct Case {
        const char* What;
        // The values as they stand in the file after the equals sign. An empty one leaves its
        // whole line out, which is how a missing value is made.
        std::string StartDate, StartTime, EndDate, EndTime, Use;
        // There is no flag for the end date: the final computation has already set that picker to
        // today, whether or not the stored date was loaded.
        bool StartDateLoaded, StartTimeLoaded, EndTimeLoaded;
    };
    const std::string sd = Hex(kStored.StartDate);
    const std::string st = Hex(kStored.StartTime);
    const std::string ed = Hex(kStored.EndDate);
    const std::string et = Hex(kStored.EndTime);
    // Has the right type and all eight bytes, so it is the value itself that must be turned down.
    // The same goes for 1e9, which as a count of days lies over two million years away.
    const std::string nan = Hex(std::numeric_limits<double>::quiet_NaN());
    const Case cases[] = {
        {"start date missing", "", st, ed, et, "dword:00000001", false, false, false},
        {"start date not a number", nan, st, ed, et, "dword:00000001", false, false, false},
        {"start date too far out", Hex(1e9), st, ed, et, "dword:00000001", false, false, false},
        {"start time of the wrong type", sd, "dword:00000001", ed, et, "dword:00000001", true, false, false},
        {"end date too short", sd, st, "hex:00,00,00,00,00,00,f0", et, "dword:00000001", true, true, false},
        {"end time missing", sd, st, ed, "", "dword:00000001", true, true, false},
        {"use date/time as text", sd, st, ed, et, "\"1\"", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Hexadecimal 7fffffff is 2147483647 days. It loads as a valid number and fails only when
        // a start date is computed from it.
        std::string body = "\"Maximum Days\"=dword:7fffffff\n";
        const std::pair<const char*, std::string> values[] = {{"Start Date", c.StartDate},
                                                              {"Start Time", c.StartTime},
                                                              {"End Date", c.EndDate},
                                                              {"End Time", c.EndTime},
                                                              {"Use Date/Time", c.Use}};
        for (const auto& [name, value] : values) {
            if (!value.empty()) {
                body += "\"" + std::string(name) + "\"=" + value + "\n";
            }
        }
        WriteSettings(body);
        TFrmMain window;
        SetPickers(window, kPreset);
        EXPECT_EQ(LoadError(window), "Failed to set calendar date or time");
        EXPECT_EQ(window.DtpStartDate->Date(), c.StartDateLoaded ? kStored.StartDate : kPreset.StartDate);
        EXPECT_EQ(window.DtpStartTime->Time(), c.StartTimeLoaded ? kStored.StartTime : kPreset.StartTime);
        EXPECT_EQ(window.DtpEndTime->Time(), c.EndTimeLoaded ? kStored.EndTime : kPreset.EndTime);
        EXPECT_EQ(window.DtpEndDate->Date(), EncodeDate(2025, 3, 15));
        // The flag comes last in the group. Six rows stop before reaching it, and in the seventh
        // the flag itself has the wrong type.
        EXPECT_FALSE(window.CbxUseDateTime->isChecked());
        EXPECT_TRUE(window.FStartDate.empty());
    }
    EXPECT_TRUE(Messages.empty());
}

TEST_F(SettingsWindowTest, AStringOfTheWrongTypeIsReportedAndEndsLoading)
{
    struct Case {
        const char* Name;
        // How far loading got before the bad value. With a bad source path nothing after it is
        // taken, not even the valid destination.
        bool SourceLoaded, DestinationLoaded, MaxAgeLoaded;
        const char* Escaping; // the error that leaves LoadSettings
    };
    // A bad path ends loading before the maximum age is read, so the field is still empty and the
    // final computation throws. A bad log file comes after the age of 30, so the computation
    // succeeds and nothing escapes.
    const Case cases[] = {
        {"Source Path", false, false, false, "'' is not a valid integer value"},
        {"Destination Path", true, false, false, "'' is not a valid integer value"},
        {"Log File", true, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // All rows share the fixture's list, and the comparison below expects exactly one message.
        Messages.clear();
        std::string body = "\"Source Path\"=\"/s\"\n\"Destination Path\"=\"/d\"\n\"Maximum Days\"=dword:0000001e\n"
                           "\"Log File\"=\"/l/q.log\"\n" +
                           DateTimeLines(kStored) + "\"Use Date/Time\"=dword:00000001\n";
        // Repeats a name that the body already holds with a good value. The later line is the one
        // that counts, so the value now has the wrong type.
        body += "\"" + std::string(c.Name) + "\"=dword:00000001\n";
        WriteSettings(body);
        TFrmMain window;
        window.BEdtSourcePath->setText(QStringLiteral("/keep-s"));
        window.BEdtDestinationPath->setText(QStringLiteral("/keep-d"));
        EXPECT_EQ(LoadError(window), c.Escaping);
        const std::vector<TCaughtMessage> expected = {
            {MessageKind::Error, QStringLiteral("Invalid data type for '%1'").arg(QString::fromUtf8(c.Name))}};
        EXPECT_EQ(Messages, expected);
        EXPECT_EQ(window.BEdtSourcePath->text(), c.SourceLoaded ? QStringLiteral("/s") : QStringLiteral("/keep-s"));
        EXPECT_EQ(window.BEdtDestinationPath->text(),
                  c.DestinationLoaded ? QStringLiteral("/d") : QStringLiteral("/keep-d"));
        EXPECT_EQ(window.EdtMaxAge->text(), c.MaxAgeLoaded ? QStringLiteral("30") : QString());
        EXPECT_EQ(window.BEdtLogFile->text(), kInitialLogFile);
        EXPECT_FALSE(window.CbxUseDateTime->isChecked());
    }
}

TEST_F(SettingsWindowTest, GarbageInTheFileCountsAsMissingValues)
{
    using namespace std::string_literals;
    // The s suffix keeps the length of the literal. Without it the string would end at the first
    // \x00 and the lines after that would not reach the file.
    const std::string body = "\"Source Path\"=\"/srv/rec\"\n"
                             "\"Destination Path\"=\"/mnt/b\n"
                             "\"Maximum Days\"=dword:zz\n"
                             "\x00\x01\x02\xff\xfe garbage \x80\x81\n"
                             "\"Log File\"=\"/var/log/q.log\"\n"
                             "[not closed\n"
                             "\"Start Date\"=hex:00,01\n"
                             "\x00\x00\xff\n"
                             "\"Use Date/Time\"=dword:00000001\n"s;
    WriteSettings(body);
    TFrmMain window;
    window.LoadSettings();
    EXPECT_EQ(window.BEdtSourcePath->text(), QStringLiteral("/srv/rec"));
    EXPECT_EQ(window.BEdtDestinationPath->text(), QString());
    EXPECT_EQ(window.EdtMaxAge->text(), QStringLiteral("10"));
    // Stands after the line of binary bytes, so a line that cannot be parsed costs itself and not
    // the rest of the file.
    EXPECT_EQ(window.BEdtLogFile->text(), QStringLiteral("/var/log/q.log"));
    // The start date has two bytes instead of eight, so the group stops there and the flag of 1 is
    // not applied.
    EXPECT_FALSE(window.CbxUseDateTime->isChecked());
    EXPECT_TRUE(Messages.empty());
}

TEST_F(SettingsWindowTest, AnUnreadableStoreIsNeitherReadNorWritten)
{
    struct Case {
        const char* What;
        bool FileIsFolder; // else a file stands where the folder should be
    };
    for (const Case& c : {Case{"the settings file is a folder", true}, Case{"the folder cannot be created", false}}) {
        SCOPED_TRACE(c.What);
        // Each row puts its obstacle into a new ConfigHome, so the folder or file from one row is
        // not in the way of the next.
        test::ConfigHome home;
        if (c.FileIsFolder) {
            test::MakeDirs(home.SettingsFile());
        } else {
            test::MakeDirs(home.ConfigFolder());
            WriteFile(home.VendorFolder(), "in the way");
        }
        TFrmMain window;
        window.BEdtSourcePath->setText(QStringLiteral("/keep"));
        // Nothing is read, so the maximum age stays empty and the final computation rejects it.
        EXPECT_EQ(LoadError(window), "'' is not a valid integer value");
        EXPECT_EQ(window.BEdtSourcePath->text(), QStringLiteral("/keep"));
        EXPECT_EQ(window.BEdtLogFile->text(), kInitialLogFile);
        window.EdtMaxAge->setText(QStringLiteral("5"));
        // Saving fails quietly: no message is caught, and the checks below find the obstacle still
        // in place, as a folder or with its old content.
        window.SaveSettings();
        EXPECT_TRUE(Messages.empty());
        if (c.FileIsFolder) {
            struct stat st {};
            EXPECT_EQ(::stat(home.SettingsFile().c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        } else {
            EXPECT_EQ(ReadFile(home.VendorFolder()), "in the way");
        }
    }
}

TEST_F(SettingsWindowTest, MaximumAgeIsSavedAsANumberOrTen)
{
    struct Case {
        const char* Text;
        int32_t Saved;
    };
    // The text is read by Pascal rules, where $ marks hexadecimal, so "$1F" is 31. A negative
    // number is kept as it is. 99999999999 does not fit into 32 bits and falls back to 10, like
    // text that is no number.
    for (const Case& c : {Case{"", 10}, Case{"abc", 10}, Case{"$1F", 31}, Case{"-5", -5}, Case{"99999999999", 10}}) {
        SCOPED_TRACE(c.Text);
        TFrmMain window;
        window.EdtMaxAge->setText(QString::fromUtf8(c.Text));
        EXPECT_EQ(SavedMaxDays(window), c.Saved);
    }
    EXPECT_TRUE(Messages.empty());
}

TEST_F(SettingsWindowTest, AnEmptiedLogFileIsSavedAndLoadedEmpty)
{
    {
        TFrmMain window;
        window.BEdtLogFile->clear();
        window.SaveSettings();
    }
    // The line ends on both sides make this match a complete line. An emptied field must be stored
    // as empty and not replaced by kInitialLogFile.
    EXPECT_NE(ReadFile(Home.SettingsFile()).find("\n\"Log File\"=\"\"\n"), std::string::npos);
    TFrmMain window;
    window.LoadSettings();
    EXPECT_EQ(window.BEdtLogFile->text(), QString());
}

TEST_F(SettingsWindowTest, TheFileIsPrivateToTheUser)
{
    TFrmMain window;
    window.SaveSettings();
    struct stat st {};
    ASSERT_EQ(::stat(Home.SettingsFile().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions: read
    // and write for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    ASSERT_EQ(::stat(Home.VendorFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700U);
}

// No home folder fit for the settings (and no XDG_CONFIG_HOME): the window says once that they
// cannot be kept, starts as on a first start and makes no folder anywhere when it saves.
TEST_F(SettingsWindowTest, WithoutAHomeFolderTheWindowSaysSoAndGoesOn)
{
    const std::string gone = Home.Dir() / "gone";
    test::ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
    test::ScopedEnv home("HOME", gone.c_str());
    TFrmMain window;
    window.BEdtSourcePath->setText(QStringLiteral("/typed"));
    EXPECT_EQ(LoadError(window), "");
    const QString why = QString::fromStdString("no usable home folder (HOME=" + gone + ": it does not exist)");
    EXPECT_EQ(Messages, (std::vector<TCaughtMessage>{
                            {MessageKind::Error, QStringLiteral("The settings cannot be kept: ") + why}}));
    EXPECT_EQ(window.BEdtSourcePath->text(), QString());
    EXPECT_EQ(window.EdtMaxAge->text(), QStringLiteral("10"));
    ExpectTenDaysUpToToday(window);
    Messages.clear();
    window.SaveSettings();
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(test::PathExists(gone));
    EXPECT_FALSE(test::PathExists(Home.ConfigFolder()));
}

} // namespace
} // namespace quenby::app
