#include "date_time_picker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <cmath>

namespace quenby::app {

namespace {

const QDate kFirstDay(1752, 9, 14);
const QDate kLastDay(9999, 12, 31);
constexpr long long kMsPerDay = 86'400'000;

} // namespace

TDateTimePicker::TDateTimePicker(Kind kind, QWidget* parent) : QDateTimeEdit(parent)
{
    setTimeSpec(Qt::UTC);
    setDateTimeRange(QDateTime(kFirstDay, QTime(0, 0), Qt::UTC), QDateTime(kLastDay, QTime(23, 59, 59, 999), Qt::UTC));
    if (kind == Kind::Date) {
        setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
        setCalendarPopup(true);
    } else {
        setDisplayFormat(QStringLiteral("HH:mm:ss"));
    }
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!FSetting) {
            emit Edited();
        }
    });
}

bool TDateTimePicker::focusNextPrevChild(bool next)
{
    // QDateTimeEdit would move to the next section; the sections stay reachable by the arrow keys.
    // Passing over QDateTimeEdit's own handling is the point here.
    return QWidget::focusNextPrevChild(next); // NOLINT(bugprone-parent-virtual-call)
}

void TDateTimePicker::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool opens = (event->key() == Qt::Key_F4 && modifiers == Qt::NoModifier) ||
                       (event->key() == Qt::Key_Down && modifiers == Qt::AltModifier);
    if (!opens || !calendarPopup() || isReadOnly()) {
        QDateTimeEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    // Qt opens the calendar only from a press on the drop-down arrow; this is that press.
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = true;
    option.frame = hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    const QPointF at = arrow.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QDateTimeEdit::mousePressEvent(&press);
}

QDateTime TDateTimePicker::ToQDateTime(DateTime value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e7) {
        throw EDateTimeError();
    }
    const long long day = DatePart(value);
    const TimeParts t = DecodeTime(value);
    const DateParts d = CivilFromDays(day);
    const QDate date(d.Year, d.Month, d.Day);
    if (!date.isValid() || date < kFirstDay || date > kLastDay) {
        throw EDateTimeError();
    }
    return QDateTime(date, QTime(t.Hour, t.Minute, t.Second, t.MilliSecond), Qt::UTC);
}

DateTime TDateTimePicker::FromQDateTime(const QDateTime& value)
{
    const QDate date = value.date();
    const long long day = DaysFromCivil(date.year(), date.month(), date.day());
    const long long ms = value.time().msecsSinceStartOfDay();
    return static_cast<DateTime>(day) + static_cast<DateTime>(ms) / static_cast<DateTime>(kMsPerDay);
}

DateTime TDateTimePicker::Value() const
{
    return FromQDateTime(dateTime());
}

DateTime TDateTimePicker::Date() const
{
    return static_cast<DateTime>(DatePart(Value()));
}

DateTime TDateTimePicker::Time() const
{
    return static_cast<DateTime>(dateTime().time().msecsSinceStartOfDay()) / static_cast<DateTime>(kMsPerDay);
}

void TDateTimePicker::SetValue(DateTime value)
{
    const QDateTime moment = ToQDateTime(value);
    FSetting = true;
    setDateTime(moment);
    FSetting = false;
}

void TDateTimePicker::SetDate(DateTime date)
{
    if (!std::isfinite(date)) {
        throw EDateTimeError();
    }
    SetValue(static_cast<DateTime>(DatePart(date)) + Time());
}

void TDateTimePicker::SetTime(DateTime time)
{
    if (!std::isfinite(time)) {
        throw EDateTimeError();
    }
    // Only the fraction of the day counts; its sign does not (as with moments before 1899).
    const long long ms = std::llround(std::fabs(time - std::trunc(time)) * static_cast<double>(kMsPerDay)) % kMsPerDay;
    SetValue(Date() + static_cast<DateTime>(ms) / static_cast<DateTime>(kMsPerDay));
}

} // namespace quenby::app
