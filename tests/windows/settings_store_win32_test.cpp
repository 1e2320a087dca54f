// The settings in the registry of the current user: every value keeps its type, and values of the
// wrong type or size raise the registry's errors. Each test works in a key of its own, removed
// afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "path_text.h"
#include "settings_store.h"

namespace quenby::app {
namespace {

// A key below HKEY_CURRENT_USER that one test has to itself, told apart by process id and test
// name. Constructing it only clears the place; the key comes into being through Put or through a
// store opened with true.
class RegistryKey {
public:
    RegistryKey()
        : FPath("Software\\Velquist, Inc.\\Quenby test " + std::to_string(GetCurrentProcessId()) + " " +
                ::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        // Process ids are reused, so a run that was cut short may have left a key of the same
        // name.
        Remove();
    }
    ~RegistryKey() { Remove(); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    const std::string& Path() const { return FPath; }

    // A value of any type and size, written past the store.
    void Put(const char* name, DWORD type, const std::string& data) const
    {
        HKEY key = nullptr;
        // Opens the key or creates it when missing, so Put works before any store has been opened.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Utf8ToWide(FPath).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        // The registry takes type and byte count as given and does not match them, which lets a
        // test store a REG_DWORD of two or five bytes.
        EXPECT_EQ(RegSetValueExW(key, Utf8ToWide(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // The type and bytes the registry holds; type REG_NONE with no bytes when missing.
    std::pair<DWORD, std::string> Get(const char* name) const
    {
        DWORD type = REG_NONE;
        // Goes in as the room in the buffer and comes back as the bytes used. A value over 4096
        // bytes fails the call and looks like a missing one.
        DWORD size = 4096;
        std::string data(size, '\0');
        if (RegGetValueW(HKEY_CURRENT_USER, Utf8ToWide(FPath).c_str(), Utf8ToWide(name).c_str(),
                         RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &size) != ERROR_SUCCESS) {
            return {REG_NONE, {}};
        }
        data.resize(size);
        return {type, data};
    }

    bool Exists() const
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, Utf8ToWide(FPath).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(key);
        return true;
    }

private:
    // Deletes the key with everything below it. The result is ignored, as the key often does not
    // exist yet.
    void Remove() const { RegDeleteTreeW(HKEY_CURRENT_USER, Utf8ToWide(FPath).c_str()); }
    std::string FPath;
};

// Turns an action into the text of its registry error, so tests can compare messages. Other
// exceptions pass through and fail the test.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ERegistryException& e) {
        return e.what();
    }
    return "(no error)";
}

// The characters as raw bytes in memory order, low byte first and without an ending NUL: "15"
// gives four bytes. Callers append two zero bytes where the stored string has its terminator.
std::string Utf16(const std::u16string& text)
{
    return {reinterpret_cast<const char*>(text.data()), text.size() * 2};
}

TEST(RegistryStoreTest, OpeningCreatesTheKeyOnlyWhenAsked)
{
    RegistryKey key;
    TRegistry registry;
    // Opening without leave to create must fail on a missing key and leave no trace of it.
    EXPECT_FALSE(registry.OpenKey(key.Path(), false));
    EXPECT_FALSE(key.Exists());
    // The failed open left no key to write to, so the write raises an error instead of being lost
    // silently.
    EXPECT_EQ(ErrorOf([&] { registry.WriteInteger("Maximum Days", 3); }), "Failed to set data for 'Maximum Days'");
    EXPECT_TRUE(registry.OpenKey(key.Path(), true));
    EXPECT_TRUE(key.Exists());
    EXPECT_FALSE(registry.ValueExists("Source Path"));
    EXPECT_EQ(SettingsFilePath("Software\\Velquist, Inc.\\Quenby"),
              "HKEY_CURRENT_USER\\Software\\Velquist, Inc.\\Quenby");
}

TEST(RegistryStoreTest, TheNineValuesKeepTheirTypes)
{
    RegistryKey key;
    const std::string accented = "C:\\Aufnahmen\\K\xC3\xBC"
                                 "che \xE6\x9D\xB1\xE4\xBA\xAC";
    {
        // This store goes out of scope before the checks, so what is read later comes from the
        // registry through a new one.
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(key.Path(), true));
        registry.WriteString("Source Path", "C:\\rec");
        registry.WriteString("Destination Path", accented);
        registry.WriteInteger("Maximum Days", -1);
        registry.WriteString("Log File", "");
        registry.WriteDateTime("Start Date", 46371.0);
        registry.WriteDateTime("Start Time", 0.25);
        registry.WriteDateTime("End Date", 46372.0);
        registry.WriteDateTime("End Time", 0.5);
        registry.WriteBool("Use Date/Time", true);
    }
    struct Case {
        const char* Name;
        DWORD Type;
        std::string Data;
    };
    // Strings are stored with their two-byte NUL, so the empty log file is two zero bytes. Dates
    // and times are the eight raw bytes of the double, low byte first, so 0.25 ends in D0 3F. The
    // explicit lengths are needed because the literals contain zero bytes, where a plain
    // conversion would stop.
    const Case cases[] = {
        {"Source Path", REG_SZ, Utf16(u"C:\\rec") + std::string(2, '\0')},
        {"Destination Path", REG_SZ, Utf16(u"C:\\Aufnahmen\\K\u00FCche \u6771\u4EAC") + std::string(2, '\0')},
        {"Maximum Days", REG_DWORD, std::string("\xFF\xFF\xFF\xFF", 4)},
        {"Log File", REG_SZ, std::string(2, '\0')},
        {"Start Date", REG_BINARY, std::string("\x00\x00\x00\x00\x60\xA4\xE6\x40", 8)},
        {"Start Time", REG_BINARY, std::string("\x00\x00\x00\x00\x00\x00\xD0\x3F", 8)},
        {"End Date", REG_BINARY, std::string("\x00\x00\x00\x00\x80\xA4\xE6\x40", 8)},
        {"End Time", REG_BINARY, std::string("\x00\x00\x00\x00\x00\x00\xE0\x3F", 8)},
        {"Use Date/Time", REG_DWORD, std::string("\x01\x00\x00\x00", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto [type, data] = key.Get(c.Name);
        EXPECT_EQ(type, c.Type);
        EXPECT_EQ(data, c.Data);
    }

    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(key.Path(), false));
    EXPECT_EQ(registry.ReadString("Destination Path"), accented);
    EXPECT_EQ(registry.ReadInteger("Maximum Days"), -1);
    EXPECT_EQ(registry.ReadInteger("maximum days"), -1); // names are found whatever their case
    // An empty string is still a value that exists, unlike a missing one.
    EXPECT_TRUE(registry.ValueExists("Log File"));
    EXPECT_EQ(registry.ReadDateTime("Start Date"), 46371.0);
    EXPECT_EQ(registry.ReadDateTime("End Time"), 0.5);
    EXPECT_TRUE(registry.ReadBool("Use Date/Time"));
    // Writing again replaces the stored value, and the same open store sees the change.
    registry.WriteBool("Use Date/Time", false);
    EXPECT_FALSE(registry.ReadBool("Use Date/Time"));
}

TEST(RegistryStoreTest, ReadsRaiseTheRegistrysErrors)
{
    RegistryKey key;
    key.Put("Dword", REG_DWORD, std::string("\x05\x00\x00\x00", 4));
    key.Put("Short", REG_DWORD, std::string("\x07\x01", 2));
    key.Put("Long", REG_DWORD, std::string("\x01\x00\x00\x00\x00", 5));
    key.Put("Text", REG_SZ, Utf16(u"15") + std::string(2, '\0'));
    key.Put("Char", REG_SZ, std::string(2, '\0'));
    key.Put("Expand", REG_EXPAND_SZ, Utf16(u"%TEMP%") + std::string(2, '\0') + Utf16(u"A"));
    key.Put("Date", REG_BINARY, std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8));
    key.Put("Seven", REG_BINARY, std::string("\x00\x00\x00\x00\x00\x00\xF0", 7));
    key.Put("Nine", REG_BINARY, std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F\x00", 9));
    key.Put("Four", REG_BINARY, std::string("\x01\x00\x00\x00", 4));
    key.Put("Multi", REG_MULTI_SZ, Utf16(u"A") + std::string(4, '\0'));
    key.Put("Signed", REG_DWORD, std::string("\x00\x00\x00\x80", 4));

    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(key.Path(), false));
    EXPECT_EQ(registry.ReadInteger("Dword"), 5);
    // A value shorter than four bytes is accepted: 07 01 is read low byte first and the missing
    // upper bytes count as zero.
    EXPECT_EQ(registry.ReadInteger("Short"), 0x0107);
    // The top bit is taken as the sign, so the full 32-bit range fits.
    EXPECT_EQ(registry.ReadInteger("Signed"), INT32_MIN);
    // The stored 5 counts as true, not just a 1.
    EXPECT_TRUE(registry.ReadBool("Dword"));
    EXPECT_EQ(registry.ReadString("Text"), "15");
    EXPECT_EQ(registry.ReadString("Expand"), "%TEMP%"); // not expanded, ends at its NUL
    // A missing string reads as empty without an error, whereas a missing integer, bool or date
    // raises one in the cases below.
    EXPECT_EQ(registry.ReadString("Missing"), "");
    EXPECT_EQ(registry.ReadDateTime("Date"), 1.0);

    struct Case {
        std::function<void()> Read;
        const char* Error;
    };
    // For numbers and dates the size decides first. Data larger than the target, four bytes for an
    // integer and eight for a date, fails to be fetched whatever its type, as with Long and Nine.
    // Data that fits is then refused for its type: Char has two bytes and Four has four, but
    // neither is a REG_DWORD. A date must also fill all eight bytes, so Seven is refused despite
    // being binary.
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

} // namespace
} // namespace quenby::app
