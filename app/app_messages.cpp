#include "app_messages.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <string>

namespace quenby::app {

namespace {

MessageHook gHook;
bool gToStandardError = false;

void Deliver(MessageKind kind, const QString& text)
{
    if (gHook) {
        gHook(kind, text);
        return;
    }
    if (gToStandardError || QApplication::instance() == nullptr) {
        WriteErrorLine(text.toLocal8Bit().toStdString());
        return;
    }
    const QString title = QApplication::applicationDisplayName();
    if (kind == MessageKind::Error) {
        QMessageBox::critical(QApplication::activeWindow(), title, text);
    } else {
        QMessageBox::information(QApplication::activeWindow(), title, text);
    }
}

} // namespace

void ShowMessage(const QString& text)
{
    Deliver(MessageKind::Message, text);
}

QString ExceptionReportText(const QString& message)
{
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

} // namespace quenby::app
