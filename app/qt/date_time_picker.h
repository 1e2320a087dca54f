// A date or time picker holding one moment. Setting a date picker's date keeps its time of day;
// setting a time picker's time keeps its day. Moments are held without a time zone, so no day
// has a gap or a repeated hour.
#pragma once

#include <QDateTimeEdit>

#include "date_time.h"
#include "date_time_range.h"

namespace quenby::app {

class TDateTimePicker : public QDateTimeEdit {
    Q_OBJECT
public:
    enum class Kind { Date, Time };
    TDateTimePicker(Kind kind, QWidget* parent = nullptr);

    // The whole-day part, or the fraction of the day.
    DateTime Date() const;
    DateTime Time() const;
    DateTime Value() const;

    // Throw EDateTimeError when the result lies outside 14 September 1752 to 31 December 9999.
    void SetDate(DateTime date);
    void SetTime(DateTime time);
    void SetValue(DateTime value);

    static QDateTime ToQDateTime(DateTime value);
    static DateTime FromQDateTime(const QDateTime& value);

signals:
    // The user changed the value (the program's own changes go through SetValue and do not count).
    void Edited();

protected:
    // Tab leaves the picker instead of walking its month, day and year: one tab stop per picker.
    bool focusNextPrevChild(bool next) override;
    // Alt+Down and F4 open a date picker's calendar.
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool FSetting = false;
};

} // namespace quenby::app
