// Which day folders and which entries of a day folder a run looks at, by name alone.
#include <gtest/gtest.h>

#include "name_rules.h"

namespace quenby {
namespace {

const TRunWindowTexts kWindow{"20240305", "20240307", "080000", "173000"};

TEST(NameRulesTest, DayFolders)
{
    struct DayCase {
        std::string Name;
        TDayFolderVerdict Verdict;
    };
    const DayCase cases[] = {
        {"20240305", TDayFolderVerdict::Visit}, // the first day
        {"20240307", TDayFolderVerdict::Visit}, // the last day
        {"20240304", TDayFolderVerdict::PassOver},
        {"20240308", TDayFolderVerdict::PassOver},
        {"20240306", TDayFolderVerdict::Visit},
        {"2024030", TDayFolderVerdict::PassOver},   // seven characters
        {"202403060", TDayFolderVerdict::PassOver}, // nine
        {".2024030", TDayFolderVerdict::PassOver},  // hidden
        {"abcdefgh", TDayFolderVerdict::EndChannel},
        {"00000000", TDayFolderVerdict::EndChannel}, // a number, but zero
        {"2024030x", TDayFolderVerdict::EndChannel},
        {"$0000001", TDayFolderVerdict::PassOver}, // hexadecimal 1: a number, outside the window
        {"2024\xC3\xA9"
         "030",
         TDayFolderVerdict::EndChannel}, // eight characters in nine bytes
    };
    for (const DayCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ClassifyDayFolder(c.Name, kWindow), c.Verdict);
    }
}

TEST(NameRulesTest, DayEntriesAndTheirTimesOfDay)
{
    struct EntryCase {
        std::string Day;
        std::string Name;
        TDayEntryKind Kind;
    };
    const std::string e = "\xC3\xA9"; // é: two bytes, one character
    const TDayEntryKind recording = TDayEntryKind::Recording;
    const TDayEntryKind xml = TDayEntryKind::Xml;
    const TDayEntryKind passed = TDayEntryKind::PassedOver;
    const EntryCase cases[] = {
        {"20240305", "080000.wav", recording}, // exactly the start time
        {"20240305", "075959.wav", passed},    // a second before it
        {"20240305", "abcdef.wav", recording}, // letters sort after every time
        {"20240305", "080000", recording},     // six characters and nothing more
        {"20240305", "08000", passed},         // too short
        {"20240306", "000000.wav", recording}, // between the days no time test is made
        {"20240306", "zzzzzz", recording},
        {"20240306", e + e + e + e + e, passed}, // five characters in ten bytes
        {"20240306", e + e + e + e + e + e, recording},
        {"20240306", "\xFF\xFE\xFD\xFC\xFB", passed}, // five stray bytes are five characters
        {"20240306", ".120000.wav", passed},          // hidden
        {"20240307", "173000.wav", recording},        // exactly the end time
        {"20240307", "173001.wav", passed},
        {"20240307", "abcdef.wav", passed},
        {"20240307", "a.xml", xml}, // companions have no length or time test
        {"20240305", "000000.XML", xml},
        {"20240307", "235959.Xml", xml},
        {"20240306", "120000xml", recording}, // no dot: no companion
        {"20240306", "noxml", passed},
        {"20240306", ".hidden.xml", passed},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.Day + "/" + c.Name);
        EXPECT_EQ(ClassifyDayEntry(c.Name, c.Day, kWindow), c.Kind);
    }
    // The first and last day at once: both times apply.
    const TRunWindowTexts oneDay{"20240306", "20240306", "100000", "110000"};
    EXPECT_EQ(ClassifyDayEntry("095959.wav", "20240306", oneDay), passed);
    EXPECT_EQ(ClassifyDayEntry("100000.wav", "20240306", oneDay), recording);
    EXPECT_EQ(ClassifyDayEntry("110000.wav", "20240306", oneDay), recording);
    EXPECT_EQ(ClassifyDayEntry("110001.wav", "20240306", oneDay), passed);
}

TEST(NameRulesTest, XmlNames)
{
    for (const char* name : {"a.xml", "a.XML", "a.xMl", ".xml", "x.y.xml", "a.b_xml"}) {
        EXPECT_TRUE(IsXmlName(name)) << name;
    }
    for (const char* name : {"xml", "axml", "a.xm", "a.xmlx", "", "a.wav"}) {
        EXPECT_FALSE(IsXmlName(name)) << name;
    }
}

} // namespace
} // namespace quenby
