// The two-step date and time picker: the calendar's range and first date, the time step's
// starting time, cancelling either step, a date-only pick, and no answer once the parent is gone.

#include "ui/date_time_picker.h"
#include "wait_for.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QTest>
#include <QTimeEdit>

using namespace taliro::ui;

// The options differ between cases, but the pattern is the same: open the picker on a bare parent,
// drive its steps by object name, then look at what reached the callback.
class DateTimePickerTest : public QObject
{
    Q_OBJECT

private slots:
    void dateThenTime();
    void cancelledSteps_data();
    void cancelledSteps();
    void dateOnly();
    void noAnswerAfterTheParentIsGone();
    void windowAroundNow();

private:
    // Null means that the step is not open at the moment, which the tests use as a check in
    // itself.
    static QDialog* stepOf(QWidget* parent, const char* name)
    {
        return parent->findChild<QDialog*>(QString::fromLatin1(name));
    }
};

namespace {

// The initial date lies one day after the first one, so a calendar that merely opened on its
// minimum would be noticed.
DateTimePickOptions options()
{
    DateTimePickOptions options;
    options.firstDate = QDate(2025, 3, 5);
    options.initialDate = QDate(2025, 3, 6);
    options.lastDate = QDate(2027, 3, 6);
    options.timeStepOpensAt = QTime(14, 30);
    return options;
}

}  // namespace

void DateTimePickerTest::dateThenTime()
{
    QWidget parent;
    // Two levels tell two outcomes apart: the outer optional is empty until the callback runs, the
    // inner one is empty when the pick was cancelled.
    std::optional<std::optional<QDateTime>> answer;
    // The picker is a temporary that is gone after this statement, so the open step must not
    // depend on it.
    DialogDateTimePicker().pick(&parent, options(),
                                [&](std::optional<QDateTime> chosen) { answer = chosen; });
    QDialog* date = stepOf(&parent, "date-picker");
    QVERIFY(date);
    auto* calendar = date->findChild<QCalendarWidget*>();
    QCOMPARE(calendar->minimumDate(), QDate(2025, 3, 5));
    QCOMPARE(calendar->maximumDate(), QDate(2027, 3, 6));
    QCOMPARE(calendar->selectedDate(), QDate(2025, 3, 6));
    calendar->setSelectedDate(QDate(2025, 3, 7));
    date->accept();
    // The time step may open from the event loop after the date is accepted, hence the wait.
    QTRY_VERIFY(stepOf(&parent, "time-picker"));
    QDialog* time = stepOf(&parent, "time-picker");
    auto* editor = time->findChild<QTimeEdit*>();
    QCOMPARE(editor->time(), QTime(14, 30));
    editor->setTime(QTime(9, 5));
    time->accept();
    QVERIFY(answer && *answer);
    QCOMPARE(minuteText(**answer), QStringLiteral("2025-03-07T09:05"));
}

void DateTimePickerTest::cancelledSteps_data()
{
    QTest::addColumn<bool>("cancelDate");
    QTest::newRow("date step") << true;
    QTest::newRow("time step") << false;
}

void DateTimePickerTest::cancelledSteps()
{
    QFETCH(bool, cancelDate);
    QWidget parent;
    std::optional<std::optional<QDateTime>> answer;
    DialogDateTimePicker().pick(&parent, options(),
                                [&](std::optional<QDateTime> chosen) { answer = chosen; });
    if (cancelDate) {
        stepOf(&parent, "date-picker")->reject();
    } else {
        stepOf(&parent, "date-picker")->accept();
        QTRY_VERIFY(stepOf(&parent, "time-picker"));
        stepOf(&parent, "time-picker")->reject();
    }
    // Cancelling must still answer: the callback ran, with no date in it.
    QVERIFY(answer);
    QVERIFY(!*answer);
}

void DateTimePickerTest::dateOnly()
{
    QWidget parent;
    DateTimePickOptions dateOnly = options();
    // Without a starting time there is no second step, and accepting the date ends the pick.
    dateOnly.timeStepOpensAt.reset();
    std::optional<QDateTime> answer;
    DialogDateTimePicker().pick(&parent, dateOnly,
                                [&](std::optional<QDateTime> chosen) { answer = chosen; });
    stepOf(&parent, "date-picker")->accept();
    // The calendar was left alone, so the initial date comes back, at midnight. It is compared
    // straight after accept(), without running the event loop.
    QCOMPARE(answer, std::optional<QDateTime>(QDateTime(QDate(2025, 3, 6), QTime(0, 0))));
    taliro::testing::drainPostedEvents();  // a queued second step would have opened now
    QVERIFY(!stepOf(&parent, "time-picker"));
}

void DateTimePickerTest::noAnswerAfterTheParentIsGone()
{
    // On the heap, so that it can be deleted while the date step is still open.
    auto* parent = new QWidget;
    bool answered = false;
    DialogDateTimePicker().pick(parent, options(),
                                [&](std::optional<QDateTime>) { answered = true; });
    delete parent;
    taliro::testing::drainPostedEvents();
    QVERIFY(!answered);
}

void DateTimePickerTest::windowAroundNow()
{
    // One day back from 6 March 2025 is the 5th; 730 days on is 6 March 2027, as no leap day falls
    // between.
    const auto window
        = DateTimePickOptions::aroundNow(QDateTime(QDate(2025, 3, 6), QTime(14, 30)), 1, 730);
    QCOMPARE(window.firstDate, QDate(2025, 3, 5));
    QCOMPARE(window.initialDate, QDate(2025, 3, 6));
    QCOMPARE(window.lastDate, QDate(2027, 3, 6));
    QCOMPARE(*window.timeStepOpensAt, QTime(14, 30));
}

QTEST_MAIN(DateTimePickerTest)
#include "date_time_picker_test.moc"
