/*
 * Builds the form that creates or edits an announcement draft and turns its input into m_body. The
 * constructor fills the fields from the stored announcement, or from defaults when there is none.
 * The date lives in m_date: pickDate changes it and showDate writes it on the button. submit
 * collects everything into an AnnouncementForm, and only a form without a formError result becomes
 * m_body and closes the dialog as accepted.
 */
#include "features/announcements/announcement_dialog.h"

#include "core/json/lenient.h"
#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/date_time_picker.h"
#include "ui/glyph_icons.h"
#include "ui/labels.h"
#include "ui/theme/theme.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace taliro::announcements {

namespace {

// Uses two grid rows, the label on row and the field on row + 1, so the caller must leave both
// free: the scores start at row 4 and the date goes on row 6.
QLineEdit* addField(QGridLayout* grid, QWidget* parent, int row, int column, const QString& label,
                    const QString& key, const QString& value)
{
    auto* name = new QLabel(label, parent);
    auto* field = new QLineEdit(value, parent);
    field->setObjectName(key);
    ui::labelField(name, field);
    grid->addWidget(name, row, column);
    grid->addWidget(field, row + 1, column);
    return field;
}

QString storedText(const JsonObject* announcement, std::string_view key)
{
    if (!announcement)
        return {};
    const JsonValue& value = field(*announcement, key);
    // A JSON null gives an empty field, as a missing announcement does, so textOf only runs on a
    // real value.
    return value.is_null() ? QString() : textOf(value);
}

}  // namespace

AnnouncementDialog::AnnouncementDialog(const std::vector<AnnouncementSubject>& subjects,
                                       const JsonObject* announcement, Clock now, QWidget* parent)
    : QDialog(parent), m_now(clockOrSystem(std::move(now)))
{
    // Copied so that submit can still hand it to formBody without relying on the caller's pointer;
    // it stays empty for a new announcement.
    if (announcement)
        m_announcement = *announcement;
    const QString heading = announcement ? QStringLiteral("编辑喜报") : QStringLiteral("新建喜报");
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    ui::addDialogTitle(this, outer, heading);

    // Only the fields scroll; the title and the buttons are in the outer layout and stay in view
    // when the dialog is low.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(6);
    grid->setHorizontalSpacing(12);

    auto* studentLabel = new QLabel(QStringLiteral("学生姓名"), body);
    m_student = new QLineEdit(
        announcement ? textValue(field(*announcement, "studentName")) : QString(), body);
    m_student->setObjectName(QStringLiteral("announcement-student"));
    ui::labelField(studentLabel, m_student);
    grid->addWidget(studentLabel, 0, 0, 1, 2);
    grid->addWidget(m_student, 1, 0, 1, 2);

    auto* subjectLabel = new QLabel(QStringLiteral("学科"), body);
    m_subject = new QComboBox(body);
    m_subject->setObjectName(QStringLiteral("announcement-subject"));
    for (const AnnouncementSubject& subject : subjects)
        m_subject->addItem(subject.name, subject.id);
    // findData returns -1 for an id that is not in the list, and max turns that into 0, the first
    // subject. With no subjects nothing is selected, and submit passes an empty id.
    m_subject->setCurrentIndex(
        std::max(0, m_subject->findData(initialSubjectId(announcement, subjects))));
    ui::labelField(subjectLabel, m_subject);
    grid->addWidget(subjectLabel, 2, 0, 1, 2);
    grid->addWidget(m_subject, 3, 0, 1, 2);

    m_original = addField(grid, body, 4, 0, QStringLiteral("原成绩（可不填）"),
                          QStringLiteral("announcement-original-score"),
                          storedText(announcement, "originalScore"));
    m_newScore
        = addField(grid, body, 4, 1, QStringLiteral("新成绩（可不填）"),
                   QStringLiteral("announcement-new-score"), storedText(announcement, "newScore"));
    // This is a hint for on-screen keyboards and does not stop other text from being typed, so
    // submit can receive any string here.
    m_original->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_newScore->setInputMethodHints(Qt::ImhFormattedNumbersOnly);

    auto* dateLabel = new QLabel(QStringLiteral("日期"), body);
    m_dateButton = new QPushButton(body);
    m_dateButton->setObjectName(QStringLiteral("announcement-date"));
    m_dateButton->setIcon(ui::glyphIcon(ui::Glyph::calendar, ui::theme::color(ui::theme::kSeed)));
    ui::setButtonKind(m_dateButton, ui::ButtonKind::outlined);
    ui::labelField(dateLabel, m_dateButton);
    auto* dateRow = new QHBoxLayout;
    dateRow->setSpacing(12);
    dateRow->addWidget(dateLabel);
    dateRow->addWidget(m_dateButton);
    dateRow->addStretch(1);
    grid->addLayout(dateRow, 6, 0, 1, 2);

    auto* descriptionLabel = new QLabel(QStringLiteral("喜报说明"), body);
    m_description = new QPlainTextEdit(
        announcement ? textValue(field(*announcement, "description")) : QString(), body);
    m_description->setObjectName(QStringLiteral("announcement-description"));
    m_description->setTabChangesFocus(true);
    m_description->setFixedHeight(QFontMetrics(m_description->font()).lineSpacing() * 3 + 16);
    ui::labelField(descriptionLabel, m_description);
    grid->addWidget(descriptionLabel, 7, 0, 1, 2);
    grid->addWidget(m_description, 8, 0, 1, 2);

    m_error = new QLabel(body);
    m_error->setObjectName(QStringLiteral("announcement-error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(ui::theme::sheet(QStringLiteral("color: @danger;")));
    m_error->hide();
    grid->addWidget(m_error, 9, 0, 1, 2);
    // Rows 0 to 9 hold the form; the empty row 10 takes the spare height and keeps them together
    // at the top.
    grid->setRowStretch(10, 1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    ui::setButtonKind(cancel, ui::ButtonKind::outlined);
    auto* save = new QPushButton(QStringLiteral("保存草稿"), this);
    save->setObjectName(QStringLiteral("announcement-save-draft"));
    // Enter in a line edit submits the form through the default button.
    save->setDefault(true);
    ui::setButtonKind(save, ui::ButtonKind::filled);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &AnnouncementDialog::submit);
    connect(m_dateButton, &QPushButton::clicked, this, &AnnouncementDialog::pickDate);

    // The stored date as written, kept inside the picker's range; today when there is none.
    const auto stored = announcement ? storedDate(field(*announcement, "date")) : std::nullopt;
    // A stored date before the first day shows as that first day, and submit then uses the clamped
    // date.
    m_date
        = stored ? std::clamp(*stored, firstDate(), lastDate()) : localDateTimeOf(m_now()).date();
    showDate();
    resize(kWidth, 560);
}

QDate AnnouncementDialog::firstDate() const
{
    return QDate(2020, 1, 1);
}

QDate AnnouncementDialog::lastDate() const
{
    // Worked out from the clock on each call, so the limit moves on while the dialog stays open.
    // 3650 is ten times 365, so leap days leave it slightly short of ten calendar years.
    return localDateTimeOf(m_now()).addDays(3650).date();
}

void AnnouncementDialog::showDate()
{
    m_dateButton->setText(dateText(m_date));
}

void AnnouncementDialog::pickDate()
{
    ui::DateTimePickOptions options;
    options.firstDate = firstDate();
    options.lastDate = lastDate();
    options.initialDate = std::clamp(m_date, options.firstDate, options.lastDate);
    // The answer arrives through a callback that may outlive the dialog. QPointer turns null when
    // the dialog is destroyed, which a captured this would not.
    QPointer<AnnouncementDialog> self(this);
    ui::DateTimePicker::installed().pick(this, options, [self](std::optional<QDateTime> picked) {
        // An empty result keeps the old date, as does an answer that comes once the dialog is
        // hidden.
        if (!self || !picked || !self->isVisible())
            return;
        self->m_date = picked->date();
        self->showDate();
    });
}

void AnnouncementDialog::submit()
{
    AnnouncementForm form{
        m_student->text(),  m_subject->currentData().toString(), m_original->text(),
        m_newScore->text(), m_description->toPlainText(),        m_date};
    // On an error the dialog stays open with its input kept, and m_body is not touched.
    if (const auto error = formError(form)) {
        m_error->setText(*error);
        m_error->show();
        return;
    }
    // Set before accept, because accept ends exec and emits its signals, and code that runs from
    // there may need m_body. formBody gets null for a new announcement.
    m_body = formBody(form, m_announcement ? &*m_announcement : nullptr);
    accept();
}

}  // namespace taliro::announcements
