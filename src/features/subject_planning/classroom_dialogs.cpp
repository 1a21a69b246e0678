/*
 * Implements the classroom's assignment, submission, review and feedback dialogs, and the
 * attachment chips that the first two contain. They share one path: the constructor builds the
 * fields, the confirm button reads them, accept() closes the dialog and submitted carries the
 * result out. Assignment and submission first pass a check that returns either a message, shown in
 * the error line while the dialog stays open, or a payload. Review and feedback have no check and
 * just trim their text.
 */
#include "features/subject_planning/classroom_dialogs.h"

#include "features/subject_planning/workbench_form_parts.h"
#include "platform/gui/native_attachment_picker.h"
#include "ui/accessibility.h"
#include "ui/date_time_picker.h"
#include "ui/glyph_icons.h"
#include "ui/layout/clear_layout.h"
#include "ui/theme/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace taliro::subject_planning {

namespace {

// The limits are heights in lines plus 30 pixels: at a line spacing of 20, multiLine(this, 3, 6)
// may be 90 to 150 pixels high, and longer text scrolls inside the field.
QPlainTextEdit* multiLine(QWidget* parent, int minLines, int maxLines)
{
    auto* edit = new QPlainTextEdit(parent);
    // Keeps Tab for moving between fields, so the keyboard can leave the editor.
    edit->setTabChangesFocus(true);
    const int line = edit->fontMetrics().lineSpacing();
    // Room for the themed padding, so a one-line field shows its line without a scroll bar.
    edit->setMinimumHeight(minLines * line + 30);
    edit->setMaximumHeight(maxLines * line + 30);
    return edit;
}

QLabel* dialogTitle(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 800;"));
    return title;
}

QString outlinedButtonStyle()
{
    // "@accent" is not Qt style sheet syntax; it has to go through ui::theme::sheet to become a
    // colour.
    return ui::theme::sheet(QStringLiteral("QPushButton { background: white; border: 1px solid @accent; color: @accent; "
                          "border-radius: 16px; padding: 6px 16px; }"));
}

}  // namespace

// ---- attachments ----

AttachmentChips::AttachmentChips(const QString& buttonText, const QString& pickerTitle, QWidget* parent)
    : QWidget(parent), m_pickerTitle(pickerTitle)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_pick = new QPushButton(buttonText, this);
    m_pick->setIcon(ui::glyphIcon(ui::Glyph::file, ui::theme::color(ui::theme::kSeed)));
    m_pick->setStyleSheet(outlinedButtonStyle());
    // pick's task is discarded: a QCoro coroutine starts at once and finishes without anyone
    // holding the task.
    connect(m_pick, &QPushButton::clicked, this, [this] { (void)pick(); });
    layout->addWidget(m_pick, 0, Qt::AlignLeft);
    m_chips = new QVBoxLayout;
    m_chips->setSpacing(4);
    layout->addLayout(m_chips);
}

// Waits for the file dialog without blocking the event loop, then passes the result to append. The
// title is copied into the options before the wait; afterwards the widget may be gone, so
// everything goes through the guarded pointer first.
QCoro::Task<void> AttachmentChips::pick()
{
    QPointer<AttachmentChips> self(this);
    AttachmentPickOptions options;
    options.allowMultiple = true;
    options.dialogTitle = m_pickerTitle;
    const QList<PickedAttachment> picked = co_await NativeAttachmentPicker::pick(options);
    if (!self)
        co_return;
    append(picked);
}

void AttachmentChips::append(const QList<PickedAttachment>& files)
{
    // An empty list, as from a pick without files, causes neither a rebuild nor a changed signal.
    if (files.isEmpty())
        return;
    // New files go behind the earlier ones and are not compared with them, so picking the same
    // file twice lists it twice.
    m_files += files;
    render();
    Q_EMIT changed();
}

void AttachmentChips::remove(int index)
{
    // Out-of-range positions are ignored silently.
    if (index < 0 || index >= m_files.size())
        return;
    m_files.removeAt(index);
    // The chips are rebuilt before changed goes out, so receivers see the new list and the
    // matching display.
    render();
    Q_EMIT changed();
}

QList<QToolButton*> AttachmentChips::removeButtons() const
{
    // Relies on the object name given in render; change both together.
    return findChildren<QToolButton*>(QStringLiteral("attachment-remove"));
}

// Throws away all chips and builds them anew from m_files. Patching single chips would not do,
// since the remove buttons carry positions: after remove(0) on A, B, C, file B sits at 0 and needs
// a button that says 0.
void AttachmentChips::render()
{
    ui::clearLayout(m_chips);
    for (int i = 0; i < m_files.size(); ++i) {
        auto* chip = new QFrame(this);
        chip->setStyleSheet(ui::theme::sheet(QStringLiteral("QFrame { background: @quietFill; border-radius: 8px; }")));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 2, 4, 2);
        auto* name = new QLabel(m_files[i].name, chip);
        row->addWidget(name, 1);
        auto* removeButton = new QToolButton(chip);
        removeButton->setObjectName(QStringLiteral("attachment-remove"));
        removeButton->setText(QStringLiteral("×"));
        removeButton->setAutoRaise(true);
        // Gives each button a name with its file in it, as the "×" would sound the same on every
        // chip.
        ui::nameIconControl(removeButton, QStringLiteral("移除 ") + m_files[i].name);
        // `i` is captured by value and is right until the next render, which replaces the button.
        connect(removeButton, &QToolButton::clicked, this, [this, i] { remove(i); });
        row->addWidget(removeButton);
        m_chips->addWidget(chip);
    }
}

// ---- "布置新作业" ----

AssignmentDialog::AssignmentDialog(std::vector<LibraryResource> resources, QDateTime now, QWidget* parent)
    : QDialog(parent), m_resources(std::move(resources)), m_now(std::move(now))
{
    setObjectName(QStringLiteral("assignment-dialog"));
    setWindowTitle(QStringLiteral("布置新作业"));
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(dialogTitle(QStringLiteral("布置新作业"), this));
    QVBoxLayout* layout = scrollingBody(this, outer);
    // Fields are parented to the scrolled body, not to the dialog; the layout leads to it.
    QWidget* body = layout->parentWidget();

    m_title = new QLineEdit(body);
    layout->addWidget(ui::labelledField(QStringLiteral("作业名称"), m_title, body));

    auto* dueLine = new QWidget(body);
    auto* dueRow = new QHBoxLayout(dueLine);
    dueRow->setContentsMargins(0, 0, 0, 0);
    m_due = new QLineEdit(dueLine);
    // Only pickDue writes here, so submit gets text that dueText has formatted, or an empty string
    // if no date was chosen.
    m_due->setReadOnly(true);
    dueRow->addWidget(m_due, 1);
    m_dueButton = new QToolButton(dueLine);
    m_dueButton->setIcon(ui::glyphIcon(ui::Glyph::calendar, ui::theme::color(ui::theme::kSeed)));
    ui::nameIconControl(m_dueButton, QStringLiteral("选择截止时间"));
    connect(m_dueButton, &QToolButton::clicked, this, &AssignmentDialog::pickDue);
    dueRow->addWidget(m_dueButton);
    layout->addWidget(ui::labelledField(QStringLiteral("截止时间"), dueLine, body));
    // The label above belongs to the whole row of edit and button, so the edit is named
    // separately.
    m_due->setAccessibleName(QStringLiteral("截止时间"));

    m_description = multiLine(body, 3, 5);
    layout->addWidget(ui::labelledField(QStringLiteral("作业要求"), m_description, body));

    m_files = new AttachmentChips(QStringLiteral("选择多个本地文件"), QStringLiteral("选择作业附件"), body);
    layout->addWidget(m_files);

    // Without library resources the heading is left out as well.
    if (!m_resources.empty()) {
        auto* heading = new QLabel(QStringLiteral("从资料库选择"), body);
        heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
        layout->addWidget(heading);
        for (const LibraryResource& resource : m_resources) {
            auto* box = new QCheckBox(resource.name, body);
            // Ticks are stored as ids, so a resource with an empty id is shown but cannot be
            // chosen.
            box->setEnabled(!resource.id.isEmpty());
            const QString id = resource.id;
            // Keeps m_ticked in step with the boxes, so submit need not walk through them. The id
            // is a copy because the loop variable does not live until the toggle.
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
    // Takes up the spare height, so the fields stay together at the top of a tall dialog.
    layout->addStretch(1);
    m_error = errorLine(this);
    // Added to the outer layout, so a message shows wherever the body is scrolled to.
    outer->addWidget(m_error);
    m_submit = addDialogButtons(this, outer, QStringLiteral("发布作业"));
    connect(m_submit, &QPushButton::clicked, this, &AssignmentDialog::submit);
    // The width is already fixed; this sets the starting height.
    resize(kWidth, 600);
}

void AssignmentDialog::pickDue()
{
    ui::DateTimePickOptions options;
    // m_now was handed in at construction, so the range does not move while the dialog is open.
    const QDate today = m_now.date();
    options.firstDate = today;
    options.initialDate = today;
    // Together with firstDate this allows today and the 730 days after it.
    options.lastDate = today.addDays(730);
    options.timeStepOpensAt = QTime(20, 0);
    // Guards against the dialog being destroyed before the picker answers.
    QPointer<AssignmentDialog> self(this);
    ui::DateTimePicker::installed().pick(this, options, [self](std::optional<QDateTime> chosen) {
        // No value means nothing was picked, and the due text stays as it was.
        if (self && chosen)
            self->m_due->setText(dueText(*chosen));
    });
}

void AssignmentDialog::submit()
{
    // Passes the raw field texts on; judging them is left to checkAssignment.
    const auto result = checkAssignment(
        AssignmentDraft{m_title->text(), m_description->toPlainText(), m_due->text(), m_files->files(), m_ticked});
    if (const auto* message = std::get_if<QString>(&result)) {
        showError(m_error, *message);
        return;
    }
    // Copied out as a local before closing, so the signal does not depend on the fields any more.
    const AssignmentPayload payload = std::get<AssignmentPayload>(result);
    accept();
    Q_EMIT submitted(payload);
}

// ---- "提交作业" ----

SubmissionDialog::SubmissionDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("submission-dialog"));
    setWindowTitle(QStringLiteral("提交作业"));
    setFixedWidth(kWidth);
    // This form has no scrolling body: its parts sit directly in the dialog's layout.
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addWidget(dialogTitle(QStringLiteral("提交作业"), this));
    m_text = multiLine(this, 3, 6);
    layout->addWidget(ui::labelledField(QStringLiteral("作业说明"), m_text, this));
    m_files = new AttachmentChips(QStringLiteral("选择多个作业文件"), QStringLiteral("选择作业提交文件"), this);
    layout->addWidget(m_files);
    m_error = errorLine(this);
    layout->addWidget(m_error);
    m_submit = addDialogButtons(this, layout, QStringLiteral("确认提交"));
    connect(m_submit, &QPushButton::clicked, this, &SubmissionDialog::submit);
}

void SubmissionDialog::submit()
{
    // Both inputs go into one check, and its result has the same two forms as in the assignment
    // dialog: message or payload.
    const auto result = checkSubmission(m_text->toPlainText(), m_files->files());
    if (const auto* message = std::get_if<QString>(&result)) {
        showError(m_error, *message);
        return;
    }
    const SubmissionPayload payload = std::get<SubmissionPayload>(result);
    // accept() before the signal, so a receiver that opens another window does not find this one
    // still showing.
    accept();
    Q_EMIT submitted(payload);
}

// ---- "批改" ----

ReviewDialog::ReviewDialog(const QString& assignmentTitle, const QString& preset, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("review-dialog"));
    const QString title = QStringLiteral("批改") + assignmentTitle;
    setWindowTitle(title);
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addWidget(dialogTitle(title, this));
    m_text = multiLine(this, 4, 8);
    // The text to start from; it can be edited freely before saving.
    m_text->setPlainText(preset);
    layout->addWidget(ui::labelledField(QStringLiteral("老师批改与建议"), m_text, this));
    m_submit = addDialogButtons(this, layout, QStringLiteral("保存批改"));
    connect(m_submit, &QPushButton::clicked, this, [this] {
        // Read before closing and sent without a check, so a field with nothing but spaces goes
        // out as an empty string.
        const QString text = m_text->toPlainText().trimmed();
        accept();
        Q_EMIT submitted(text);
    });
}

// ---- lesson feedback ----

FeedbackDialog::FeedbackDialog(const JsonObject* record, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("feedback-dialog"));
    // A null record means new feedback; otherwise its values are loaded into the fields. The
    // pointer is read during construction only.
    const QString title = record ? QStringLiteral("查看/修改课后反馈") : QStringLiteral("填写课后反馈");
    setWindowTitle(title);
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(dialogTitle(title, this));
    QVBoxLayout* layout = scrollingBody(this, outer);
    QWidget* body = layout->parentWidget();
    const auto& fields = feedbackFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        // Each field sets its own minimum height, while 4 lines is the upper limit for all.
        QPlainTextEdit* edit = multiLine(body, fields[i].minimumLines, 4);
        if (record)
            edit->setPlainText(text(field(*record, fields[i].key)));
        // Position i here must match position i in feedbackFields(), because submit pairs the two
        // lists by index.
        m_fields[i] = edit;
        layout->addWidget(ui::labelledField(fields[i].label, edit, body));
    }
    layout->addStretch(1);
    m_submit = addDialogButtons(this, outer, QStringLiteral("保存反馈草稿"));
    connect(m_submit, &QPushButton::clicked, this, &FeedbackDialog::submit);
    resize(kWidth, 640);
}

void FeedbackDialog::submit()
{
    // Maps each field's key to its trimmed text. Empty fields are included, so text that the user
    // cleared reaches the receiver as an empty string instead of a lacking key.
    QHash<QString, QString> values;
    const auto& fields = feedbackFields();
    for (size_t i = 0; i < fields.size(); ++i)
        values.insert(QLatin1String(fields[i].key), m_fields[i]->toPlainText().trimmed());
    accept();
    Q_EMIT submitted(values);
}

}  // namespace taliro::subject_planning
