// Window tests: a private settings folder, a fixed today (15 March 2025, midday), and every message
// caught instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <vector>

#include "app_messages.h"
#include "config_home.h"
#include "date_time.h"
#include "date_time_picker.h"
#include "frm_main.h"

namespace quenby::app {

struct TCaughtMessage {
    MessageKind Kind;
    QString Text;
    bool operator==(const TCaughtMessage&) const = default;
};

inline void PrintTo(const TCaughtMessage& message, std::ostream* out)
{
    *out << (message.Kind == MessageKind::Error ? "error: " : "message: ") << message.Text.toStdString();
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageHook([this](MessageKind kind, const QString& text) { Messages.push_back({kind, text}); });
        SetClock([] { return EncodeDate(2025, 3, 15) + 0.5; });
    }
    void TearDown() override
    {
        SetMessageHook({});
        SetClock({});
    }

    // The default run window, ten days up to today, in the pickers and in the job's texts.
    static void ExpectTenDaysUpToToday(const TFrmMain& window)
    {
        EXPECT_EQ(window.DtpStartDate->Date(), EncodeDate(2025, 3, 5));
        EXPECT_EQ(window.DtpStartTime->Time(), EncodeTime(0, 0, 0));
        EXPECT_EQ(window.DtpEndDate->Date(), EncodeDate(2025, 3, 15));
        EXPECT_EQ(window.DtpEndTime->Time(), EncodeTime(23, 59, 59));
        EXPECT_EQ(window.FStartDate, "20250305");
        EXPECT_EQ(window.FStartTime, "000000");
        EXPECT_EQ(window.FEndDate, "20250315");
        EXPECT_EQ(window.FEndTime, "235959");
    }

    test::ConfigHome Home;
    std::vector<TCaughtMessage> Messages;
};

} // namespace quenby::app
