/*
 * Collects a new assignment and hands it on as a checked payload. The constructor builds the
 * fields in a scrolling body and keeps the error line and buttons outside it, so they stay in
 * sight. While the dialog is open, pickDue fills the due field and the resource boxes keep
 * m_ticked up to date; submit then gathers everything into a draft for checkAssignment, which
 * yields either a message to show or the payload to send.
 */
#include "features/subject_planning/assignment_dialog.h"

#include "features/subject_planning/attachment_chips.h"
#include "features/subject_planning/classroom_dialog_parts.h"
#include "features/subject_planning/workbench_form_parts.h"
#include "ui/labels.h"
#include "ui/accessibility.h"
#include "ui/date_time_picker.h"
#include "ui/glyph_icons.h"
#include "ui/layout/labelled_field.h"
#include "ui/theme/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace taliro::subject_planning {

using namespace classroom_dialog_parts;

AssignmentDialog::AssignmentDialog(std::vector<LibraryResource> resources, QDateTime now,
                                   std::shared_ptr<AttachmentPicker> picker, QWidget* parent)
    : QDialog(parent), m_resources(std::move(resources)), m_now(std::move(now))
{
    setObjectName(QStringLiteral("assignment-dialog"));
    setWindowTitle(QStringLiteral("布置新作业"));
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(ui::dialogTitle(QStringLiteral("布置新作业"), this));
    QVBoxLayout* layout = scrollingBody(this, outer);
    // The fields need the scrolled widget as their parent, and the returned layout is the way to
    // reach it.
    QWidget* body = layout->parentWidget();

    m_title = new QLineEdit(body);
    layout->addWidget(ui::labelledField(QStringLiteral("作业名称"), m_title, body));

    auto* dueLine = new QWidget(body);
    auto* dueRow = new QHBoxLayout(dueLine);
    dueRow->setContentsMargins(0, 0, 0, 0);
    m_due = new QLineEdit(dueLine);
    // Not typed by hand: the text comes from pickDue, in the form dueText gives it.
    m_due->setReadOnly(true);
    dueRow->addWidget(m_due, 1);
    m_dueButton = new QToolButton(dueLine);
    m_dueButton->setIcon(ui::glyphIcon(ui::Glyph::calendar, ui::theme::color(ui::theme::kSeed)));
    ui::nameIconControl(m_dueButton, QStringLiteral("选择截止时间"));
    connect(m_dueButton, &QToolButton::clicked, this, &AssignmentDialog::pickDue);
    dueRow->addWidget(m_dueButton);
    layout->addWidget(ui::labelledField(QStringLiteral("截止时间"), dueLine, body));
    // labelledField was given the whole row, so the edit inside it gets its own name for screen
    // readers.
    m_due->setAccessibleName(QStringLiteral("截止时间"));

    m_description = multiLine(body, 3, 5);
    layout->addWidget(ui::labelledField(QStringLiteral("作业要求"), m_description, body));

    m_files = new AttachmentChips(QStringLiteral("选择多个本地文件"),
                                  QStringLiteral("选择作业附件"), std::move(picker), body);
    layout->addWidget(m_files);

    if (!m_resources.empty()) {
        auto* heading = new QLabel(QStringLiteral("从资料库选择"), body);
        heading->setStyleSheet(ui::theme::sheet(QStringLiteral("font-weight: @weight.bold;")));
        layout->addWidget(heading);
        for (const LibraryResource& resource : m_resources) {
            auto* box = new QCheckBox(resource.name, body);
            // A resource without an id cannot be ticked, because m_ticked records nothing but ids.
            box->setEnabled(!resource.id.isEmpty());
            const QString id = resource.id;
            // The id is captured by value, as the loop's reference is gone when the box is
            // toggled. Ids stand in the order of ticking: tick A, tick B, untick A, tick A again
            // gives B, A.
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
                if (on) {
                    if (!m_ticked.contains(id))
                        m_ticked.append(id);
                } else {
                    m_ticked.removeAll(id);
                }
            });
            m_resourceBoxes.append(box);
            layout->addWidget(box);
        }
    }
    layout->addStretch(1);
    m_error = errorLine(this);
    outer->addWidget(m_error);
    m_submit = addDialogButtons(this, outer, QStringLiteral("发布作业"));
    connect(m_submit, &QPushButton::clicked, this, &AssignmentDialog::submit);
    resize(kWidth, 600);
}

void AssignmentDialog::pickDue()
{
    ui::DateTimePickOptions options;
    // Counted from the time given to the constructor, not from the clock at the moment of the
    // click.
    const QDate today = m_now.date();
    options.firstDate = today;
    options.initialDate = today;
    options.lastDate = today.addDays(730);
    options.timeStepOpensAt = QTime(20, 0);
    // The callback may run after the dialog is gone; the QPointer is null by then. A cancelled
    // pick brings no value and leaves the earlier due text in place.
    QPointer<AssignmentDialog> self(this);
    ui::DateTimePicker::installed().pick(this, options, [self](std::optional<QDateTime> chosen) {
        if (self && chosen)
            self->m_due->setText(dueText(*chosen));
    });
}

void AssignmentDialog::submit()
{
    const auto result = checkAssignment(AssignmentDraft{
        m_title->text(), m_description->toPlainText(), m_due->text(), m_files->files(), m_ticked});
    // The variant holds a QString when a check failed; the dialog then stays open with the entries
    // untouched.
    if (const auto* message = std::get_if<QString>(&result)) {
        showError(m_error, *message);
        return;
    }
    const AssignmentPayload payload = std::get<AssignmentPayload>(result);
    // Closes first, so receivers of submitted run when the dialog is already hidden and its result
    // set.
    accept();
    Q_EMIT submitted(payload);
}

}  // namespace taliro::subject_planning
