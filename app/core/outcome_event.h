// The event that tells the system's log of a run's or a check's outcome (Windows: the Application
// log, app/win32/event_log.h, whose IDs follow the kind and the exit status): a few lines of
// summary as its text.
#pragma once

#include <string>

#include "outcome_facts.h"

namespace quenby::app {

struct TOutcomeEvent {
    bool Check = false;
    int ExitStatus = 0;
    // The outcome in words, the folders, the figures, then the first lines of standard error.
    std::string Text;
};

TOutcomeEvent OutcomeEventOf(const TOutcomeFacts& facts);

// Lines of standard error the event's text shows at most.
constexpr int kEventLinesShown = 5;

} // namespace quenby::app
