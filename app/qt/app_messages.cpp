#include "app_messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "run_outcome.h"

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

// Starts a timer once the box is on the screen (its window's first expose), so that the box is
// seen for the whole time however long the display takes to map it.
class TStartWhenShown : public QObject {
public:
    TStartWhenShown(QMessageBox& box, QTimer& timer, std::chrono::milliseconds timeout)
        : FBox(box), FTimer(timer), FTimeout(timeout)
    {
        box.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window exists from the box's show event on; its expose follows once it is mapped.
        if (watched == &FBox && event->type() == QEvent::Show && FBox.windowHandle() != nullptr) {
            FBox.windowHandle()->installEventFilter(this);
        } else if (watched == FBox.windowHandle() && event->type() == QEvent::Expose && !FStarted &&
                   FBox.windowHandle()->isExposed()) {
            FStarted = true;
            FTimer.start(FTimeout);
        }
        return false;
    }

private:
    QMessageBox& FBox;
    QTimer& FTimer;
    std::chrono::milliseconds FTimeout;
    bool FStarted = false;
};

// The plain box (application title, the text, OK); a timeout of zero waits for the user.
void ShowBox(MessageKind kind, const QString& text, std::chrono::milliseconds timeout)
{
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                    QApplication::applicationDisplayName(), text, QMessageBox::Ok, QApplication::activeWindow());
    QTimer closer;   // from the moment the box is on the screen
    QTimer backstop; // from now: a box that is never drawn still goes
    std::optional<TStartWhenShown> startWhenShown;
    if (timeout.count() > 0) {
        for (QTimer* timer : {&closer, &backstop}) {
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, &box, &QMessageBox::accept);
        }
        startWhenShown.emplace(box, closer, timeout);
        // Never longer than the longest wait a scheduler is told of, whatever the display does.
        backstop.start(std::max(timeout, kUnattendedMessageTimeout));
        gUnattendedBox = &box;
    }
    box.exec();
    gUnattendedBox = nullptr;
}

void Deliver(MessageKind kind, const QString& text, const QString& about)
{
    if (gHook) {
        gHook(kind, text);
        return;
    }
    if (gToStandardError || QApplication::instance() == nullptr) {
        WriteErrorLine(AboutLine(about.toLocal8Bit().toStdString(), text.toLocal8Bit().toStdString()));
        if (QApplication::instance() != nullptr && OnADisplay()) {
            ShowBox(kind, text, gUnattendedTimeout);
        }
        return;
    }
    ShowBox(kind, text, std::chrono::milliseconds(0));
}

} // namespace

void ShowMessage(const QString& text, const QString& about)
{
    Deliver(MessageKind::Message, text, about);
}

QString ExceptionReportText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QChar(u'.')) {
        return message + u'.';
    }
    return message;
}

void ShowException(const QString& message, const QString& about)
{
    Deliver(MessageKind::Error, ExceptionReportText(message), about);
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

void SetUnattendedMessageTimeout(std::chrono::milliseconds timeout)
{
    gUnattendedTimeout = timeout;
}

void ShowUnattendedBox(const QString& text)
{
    if (gHook) {
        gHook(MessageKind::Message, text);
    } else if (QApplication::instance() != nullptr && OnADisplay()) {
        ShowBox(MessageKind::Message, text, gUnattendedTimeout);
    }
}

void CloseUnattendedMessage()
{
    if (gUnattendedBox != nullptr) {
        gUnattendedBox->accept();
    }
}

} // namespace quenby::app
