// How the program tells the user something: the plain message box, and the standard report of an
// error that reached an event handler. Tests hook them; the unattended mode turns them into lines
// on standard error that never wait.
#pragma once

#include <QString>

#include <chrono>
#include <functional>

#include "standard_error.h"

namespace quenby::app {

enum class MessageKind { Message, Error };

// The plain message box (application title, the text, OK); waits for the user. As a line on
// standard error (below) it names what it is about first, when about is given: the box's texts are
// the window's, which name no field.
void ShowMessage(const QString& text, const QString& about = {});

// The standard report of an error: a full stop is added unless the text ends in one or in a
// character of a lower code.
void ShowException(const QString& message, const QString& about = {});
QString ExceptionReportText(const QString& message);

// Reports the exception being handled (call inside a catch block).
void ReportCurrentException();

// Runs an event handler; an error it raises goes to the standard report, and the event loop goes on.
template <class F> void Guarded(F&& handler)
{
    try {
        handler();
    } catch (...) {
        ReportCurrentException();
    }
}

// Tests see each message here instead of a box.
using MessageHook = std::function<void(MessageKind kind, const QString& text)>;
void SetMessageHook(MessageHook hook);

// Messages become error lines on standard error and never wait (no display, or an unattended run).
// Where the program has a display, the box is shown as well, but closes by itself after the
// unattended timeout, so a scheduler is never held longer than that.
void SetMessagesToStandardError(bool on);
bool MessagesToStandardError();

constexpr std::chrono::milliseconds kUnattendedMessageTimeout = std::chrono::seconds(60);
// Tests shorten the timeout (it must stay positive); the default restores kUnattendedMessageTimeout.
void SetUnattendedMessageTimeout(std::chrono::milliseconds timeout = kUnattendedMessageTimeout);
// An unattended run's box alone, its line on standard error being written already: shown where
// the program has a display, closing by itself as above (tests see it through the hook).
void ShowUnattendedBox(const QString& text);
// Closes the box an unattended run is showing, if any: a stop request does not wait for its timeout.
void CloseUnattendedMessage();

} // namespace quenby::app
