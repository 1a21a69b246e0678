/*
 * Lets the user pick a date and then, if asked, a time, in two dialogs that answer through a
 * callback. DialogDateTimePicker::pick() opens the calendar and returns at once; when that dialog
 * finishes, the callback gets its answer or pickTime() is queued with the chosen date. Both steps
 * get their frame from stepDialog() and watch the parent through a QPointer, so a vanished parent
 * ends the sequence without an answer. installed() and install() share one static slot that
 * decides which picker callers reach.
 */
#include "ui/date_time_picker.h"

#include "ui/accessibility.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace taliro::ui {

namespace {

std::shared_ptr<DateTimePicker>& installedPicker()
{
    static std::shared_ptr<DateTimePicker> picker;
    return picker;
}

// `editor` comes without a parent; adding it to the layout makes the dialog its owner. The dialog
// deletes itself once closed, so callers must not keep either pointer past that.
QDialog* stepDialog(QWidget* parent, const QString& title, QWidget* editor)
{
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(editor);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog;
}

// The calendar in the interface's locale (month and weekday names), its weeks starting on Monday
// as Chinese calendars do (Qt's zh_CN data starts them on Sunday). Qt leaves the month arrows,
// which show only a glyph, without a name or tip.
QCalendarWidget* chineseCalendar()
{
    auto* calendar = new QCalendarWidget;
    calendar->setFirstDayOfWeek(Qt::Monday);
    const std::pair<const char*, QString> arrows[] = {
        {"qt_calendar_prevmonth", QStringLiteral("上个月")},
        {"qt_calendar_nextmonth", QStringLiteral("下个月")},
    };
    for (const auto& [name, text] : arrows) {
        // The arrows are found by Qt's internal object names; where one is not found, that arrow
        // just stays unnamed.
        if (auto* arrow = calendar->findChild<QToolButton*>(QLatin1String(name)))
            nameIconControl(arrow, text);
    }
    return calendar;
}

void pickTime(QPointer<QWidget> parent, QDate date, QTime opensAt,
              std::function<void(std::optional<QDateTime>)> done)
{
    auto* editor = new QTimeEdit(opensAt);
    editor->setDisplayFormat(QStringLiteral("HH:mm"));
    editor->setAccessibleName(QStringLiteral("时间"));
    QDialog* dialog = stepDialog(parent, QStringLiteral("选择时间"), editor);
    dialog->setObjectName(QStringLiteral("time-picker"));
    // `editor` can still be read in here: WA_DeleteOnClose deletes the dialog and its children
    // only after finished() has been handled.
    QObject::connect(dialog, &QDialog::finished, dialog, [parent, date, editor, done](int result) {
        if (!parent)
            return;
        // Cancelling the time step drops the date already chosen as well.
        if (result != QDialog::Accepted)
            return done(std::nullopt);
        const QTime time = editor->time();
        // Rebuilt from hour and minute, because the editor may carry seconds from `opensAt` that
        // HH:mm does not show: 09:05:42 is answered as 09:05:00.
        done(QDateTime(date, QTime(time.hour(), time.minute())));
    });
    dialog->open();
    editor->setFocus();
}

}  // namespace

DateTimePickOptions DateTimePickOptions::aroundNow(const QDateTime& now, int daysBefore,
                                                   qint64 daysAfter)
{
    DateTimePickOptions options;
    options.firstDate = now.addDays(-daysBefore).date();
    options.initialDate = now.date();
    // Counted as days of 24 hours: with `now` at 2025-03-07 09:05 and `daysAfter` 7, 604800
    // seconds are added and the last date is 2025-03-14.
    options.lastDate = now.addSecs(daysAfter * 24 * 60 * 60).date();
    options.timeStepOpensAt = now.time();
    return options;
}

// The slot shares ownership of the picker, so a later install() may destroy the one this reference
// names; fetch it anew for each use.
DateTimePicker& DateTimePicker::installed()
{
    static DialogDateTimePicker dialogs;
    auto& picker = installedPicker();
    return picker ? *picker : static_cast<DateTimePicker&>(dialogs);
}

void DateTimePicker::install(std::shared_ptr<DateTimePicker> picker)
{
    installedPicker() = std::move(picker);
}

void DialogDateTimePicker::pick(QWidget* parent, DateTimePickOptions options,
                                std::function<void(std::optional<QDateTime>)> done)
{
    QCalendarWidget* calendar = chineseCalendar();
    calendar->setDateRange(options.firstDate, options.lastDate);
    calendar->setSelectedDate(options.initialDate);
    calendar->setGridVisible(false);
    calendar->setAccessibleName(QStringLiteral("日期"));
    QDialog* dialog = stepDialog(parent, QStringLiteral("选择日期"), calendar);
    dialog->setObjectName(QStringLiteral("date-picker"));
    // `parent` must not be null: a null guard reads as a parent that is gone, and `done` would not
    // be called.
    QPointer<QWidget> guard(parent);
    // Return or a double click on a day accepts the dialog without the OK button.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [guard, calendar, options, done](int result) {
                         if (!guard)
                             return;
                         if (result != QDialog::Accepted)
                             return done(std::nullopt);
                         // Read now, since the calendar is deleted with its dialog; the queued
                         // time step carries date and time by value.
                         const QDate date = calendar->selectedDate();
                         if (!options.timeStepOpensAt)
                             return done(QDateTime(date, QTime(0, 0)));
                         // The next step opens once this dialog has closed.
                         QMetaObject::invokeMethod(
                             guard,
                             [guard, date, opensAt = *options.timeStepOpensAt, done] {
                                 if (guard)
                                     pickTime(guard, date, opensAt, done);
                             },
                             Qt::QueuedConnection);
                     });
    dialog->open();
    calendar->setFocus();
}

QString minuteText(const QDateTime& value)
{
    // Seconds are cut, not rounded: 09:05:59 still gives 09:05.
    return value.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm"));
}

}  // namespace taliro::ui
