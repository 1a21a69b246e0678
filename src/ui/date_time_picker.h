#pragma once

// Choosing a date and, optionally, a time of day: a calendar first, then a time editor opening
// at a given time. The desktop implementation shows two small dialogs one after the other; tests
// install a fake. The answer comes through a callback, never when the parent is gone.

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QTime>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace taliro::ui {

struct DateTimePickOptions
{
    QDate firstDate;
    QDate initialDate;
    QDate lastDate;
    // The time the second step opens at; none: a date alone is picked.
    std::optional<QTime> timeStepOpensAt;

    // From `daysBefore` days before `now` to `daysAfter` days after it, opening on today, with
    // a time step at the current time of day.
    static DateTimePickOptions aroundNow(const QDateTime& now, int daysBefore, qint64 daysAfter);
};

class DateTimePicker
{
public:
    virtual ~DateTimePicker() = default;
    // `done` gets the chosen date (with the chosen time, or midnight without a time step), or
    // nothing when a step was cancelled. It is not called once `parent` is gone.
    virtual void pick(QWidget* parent, DateTimePickOptions options,
                      std::function<void(std::optional<QDateTime>)> done)
        = 0;

    // The installed picker (the dialogs unless a test installed its own); installing null
    // restores the dialogs.
    static DateTimePicker& installed();
    static void install(std::shared_ptr<DateTimePicker> picker);
};

// The two dialogs: a QCalendarWidget, then a QTimeEdit, each opened with open().
class DialogDateTimePicker final : public DateTimePicker
{
public:
    void pick(QWidget* parent, DateTimePickOptions options,
              std::function<void(std::optional<QDateTime>)> done) override;
};

// "2025-03-07T09:05"
QString minuteText(const QDateTime& value);

}  // namespace taliro::ui
