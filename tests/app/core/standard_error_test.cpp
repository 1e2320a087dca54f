// The lines on standard error, as a terminal and as the systemd journal receive them.
#include <gtest/gtest.h>

#include "standard_error.h"

namespace quenby::app {
namespace {

TEST(StandardErrorTest, OneLinePerProblemWithTheJournalsPriority)
{
    struct Case {
        TSeverity Severity;
        const char* Text;
        bool Journal;
        const char* Line;
    };
    const Case cases[] = {
        {TSeverity::Error, "no run", false, "quenby: no run\n"},
        {TSeverity::Error, "no run", true, "<3>quenby: no run\n"},
        {TSeverity::Warning, "ignored parameter: /Maxge:2", true, "<4>quenby: ignored parameter: /Maxge:2\n"},
        {TSeverity::Warning, "ignored parameter: /Maxge:2", false, "quenby: ignored parameter: /Maxge:2\n"},
        {TSeverity::Notice, "n", true, "<5>quenby: n\n"},
        // A line break or escape in a path cannot start a line of its own, nor forge a priority.
        {TSeverity::Error, "a\nb\r\x1b[31m\x7f", true, "<3>quenby: a?b??[31m?\n"},
        {TSeverity::Warning, "x\n<3>quenby: forged", true, "<4>quenby: x?<3>quenby: forged\n"},
        {TSeverity::Error, "", false, "quenby: \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(StandardErrorLine(c.Severity, c.Text, c.Journal), c.Line);
    }
}

} // namespace
} // namespace quenby::app
