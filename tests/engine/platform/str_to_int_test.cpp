/*
 * Runs one table of texts through the conversion that returns an optional and the one that takes a
 * default, then checks that the throwing form quotes the rejected text in its message.
 */
#include <gtest/gtest.h>

#include <optional>

#include "str_to_int.h"

namespace quenby {
namespace {

struct IntCase {
    const char* Text;
    std::optional<int32_t> Expected;
};

TEST(StrToIntTest, AcceptedAndRejectedForms)
{
    // Hex digits may fill all 32 bits and are read as two's complement, so $FFFFFFFF is -1, while
    // decimal 2147483648 is one past the signed maximum and rejected. Leading spaces pass; a
    // trailing space or a leading tab does not.
    const IntCase cases[] = {
        {"10", 10},
        {"0", 0},
        {"-3", -3},
        {"+7", 7},
        {"   42", 42},
        {"$1F", 31},
        {"x1f", 31},
        {"X10", 16},
        {"0x10", 16},
        {"0X10", 16},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$100000000", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"10 ", std::nullopt},
        {"1e3", std::nullopt},
        {"=30", std::nullopt},
        {"\t5", std::nullopt},
        {"--5", std::nullopt},
        {"abcdefgh", std::nullopt},
        {"20240307", 20240307},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.Text + "'");
        EXPECT_EQ(TryStrToInt(c.Text), c.Expected);
        // With a default of 0, rejected text looks like "0" here; the optional above tells them
        // apart.
        EXPECT_EQ(StrToIntDef(c.Text, 0), c.Expected.value_or(0));
    }
}

TEST(StrToIntTest, ErrorNamesTheText)
{
    try {
        StrToInt("=30");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'=30' is not a valid integer value");
    }
    EXPECT_THROW(StrToInt(""), EConvertError);
    EXPECT_EQ(StrToInt("0x1F"), 31);
}

} // namespace
} // namespace quenby
