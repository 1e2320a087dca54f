// Window tests: a private settings folder, a fixed today (15 March 2025, midday), and every message
// caught instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <vector>

#include "app_messages.h"
#include "config_home.h"
#include "date_time.h"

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

    test::ConfigHome Home;
    std::vector<TCaughtMessage> Messages;
};

} // namespace quenby::app
