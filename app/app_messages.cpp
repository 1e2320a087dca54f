/*
 * Delivers the program's messages and error reports through one point, Deliver, which picks the
 * route: an installed hook first, then standard error, then a message box. ShowMessage passes its
 * text on unchanged, while ShowException and ReportCurrentException shape an error text before it
 * gets there. The hook, the standard error switch and the unattended timeout are shared globals
 * with no locking here, and the setters affect the messages that follow.
 */
#include "app_messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <string>

namespace quenby::app {

namespace {

MessageHook gHook;
bool gToStandardError = false;
std::chrono::milliseconds gUnattendedTimeout = kUnattendedMessageTimeout;
QPointer<QMessageBox> gUnattendedBox;

// The offscreen and minimal platforms have no screen anybody could look at.
bool OnADisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QStringLiteral("offscreen") && platform != QStringLiteral("minimal");
}

// The plain box (application title, the text, OK); a timeout of zero waits for the user.
void ShowBox(MessageKind kind, const QString& text, std::chrono::milliseconds timeout)
{
    // The active window is the parent, so the box is modal to it; with no active window it stands
    // alone.
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                    QApplication::applicationDisplayName(), text, QMessageBox::Ok, QApplication::activeWindow());
    QTimer closer;
    if (timeout.count() > 0) {
        closer.setSingleShot(true);
        QObject::connect(&closer, &QTimer::timeout, &box, &QMessageBox::accept);
        // Started before exec, which blocks: the timer fires inside the event loop that exec runs,
        // and accept then ends that loop.
        closer.start(timeout);
        gUnattendedBox = &box;
    }
    box.exec();
    gUnattendedBox = nullptr;
}

void Deliver(MessageKind kind, const QString& text)
{
    // A hook takes the message over entirely: nothing is written or shown besides.
    if (gHook) {
        gHook(kind, text);
        return;
    }
    // Without an application object no box can be made, so the text goes to standard error even
    // when that was not asked for.
    if (gToStandardError || QApplication::instance() == nullptr) {
        WriteErrorLine(text.toLocal8Bit().toStdString());
        if (QApplication::instance() != nullptr && OnADisplay()) {
            // This box closes itself after gUnattendedTimeout; a timeout of zero makes it wait for
            // the user, out of reach of CloseUnattendedMessage.
            ShowBox(kind, text, gUnattendedTimeout);
        }
        return;
    }
    ShowBox(kind, text, std::chrono::milliseconds(0));
}

} // namespace

void ShowMessage(const QString& text)
{
    Deliver(MessageKind::Message, text);
}

QString ExceptionReportText(const QString& message)
{
    // Compares character codes, so "disk full" becomes "disk full." and "why?" becomes "why?.",
    // while "done!" and "(none)" stay, as "!" and ")" come before the full stop.
    if (!message.isEmpty() && message.back() > QChar(u'.')) {
        return message + u'.';
    }
    return message;
}

void ShowException(const QString& message)
{
    Deliver(MessageKind::Error, ExceptionReportText(message));
}

void ReportCurrentException()
{
    try {
        // Rethrows the exception being handled to learn its type, so this may only be called while
        // one is being handled; otherwise the program terminates.
        throw;
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        // A thrown value that is no error object is reported with an empty message.
        ShowException(QString());
    }
}

void SetMessageHook(MessageHook hook)
{
    // An empty hook brings back the standard error and box routes.
    gHook = std::move(hook);
}

void SetMessagesToStandardError(bool on)
{
    gToStandardError = on;
}

bool MessagesToStandardError()
{
    return gToStandardError;
}

void SetUnattendedMessageTimeout(std::chrono::milliseconds timeout)
{
    gUnattendedTimeout = timeout;
}

void CloseUnattendedMessage()
{
    if (gUnattendedBox != nullptr) {
        gUnattendedBox->accept();
    }
}

} // namespace quenby::app
