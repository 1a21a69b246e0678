/*
 * Collects a payment made for several subjects at once and emits it as one checked payload. The
 * constructor copies the subjects, builds the fixed fields and adds the first row; addRow and
 * removeRow then keep m_rows and the row layout in step, with at least one row left. The proof
 * file arrives asynchronously through pickProof and setProof, which store its path and name.
 * submit() reads all of this through draft(), runs the check, and either shows the message or
 * closes and emits.
 */
#include "features/subject_planning/payment_batch_dialog.h"

#include "core/ports/attachment_picker.h"
#include "features/subject_planning/classroom_dialog_parts.h"
#include "features/subject_planning/workbench_form_parts.h"
#include "ui/glyph_icons.h"
#include "ui/labels.h"
#include "ui/theme/theme.h"

#include <QComboBox>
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

// The fallback replaces a null value. An empty string in the data is not null and is kept as it
// is.
QString formOr(const JsonObject& map, std::string_view key, const QString& fallback)
{
    const JsonValue& value = field(map, key);
    return value.is_null() ? fallback : textOf(value);
}

QLabel* columnHeader(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(ui::theme::sheet(QStringLiteral(
        "color: @mutedText; font-size: @size.caption; font-weight: @weight.semiBold;")));
    return label;
}

}  // namespace

PaymentBatchDialog::PaymentBatchDialog(const std::vector<const JsonObject*>& subjects,
                                       const std::vector<const JsonObject*>& methods,
                                       Clock nowMicroseconds,
                                       std::shared_ptr<AttachmentPicker> picker, QWidget* parent)
    : QDialog(parent), m_now(std::move(nowMicroseconds)), m_picker(std::move(picker))
{
    setObjectName(QStringLiteral("payment-batch-dialog"));
    setFixedWidth(kWidth);
    // Ids and names are copied here because addRow() needs them for as long as the dialog lives,
    // while the JSON pointers are read during construction. This has to come before the addRow()
    // call below.
    for (const JsonObject* subject : subjects)
        m_subjects.emplace_back(formOr(*subject, "id", {}),
                                formOr(*subject, "name", QStringLiteral("未命名学科")));

    auto* outer = new QVBoxLayout(this);
    ui::addDialogTitle(this, outer, QStringLiteral("一次提交多学科收费"));
    QVBoxLayout* layout = classroom_dialog_parts::scrollingBody(this, outer);
    QWidget* body = layout->parentWidget();

    m_type = new QComboBox(body);
    m_type->setObjectName(QStringLiteral("payment-type"));
    for (const PaymentBatchType& type : paymentBatchTypes())
        m_type->addItem(type.label, QString::fromLatin1(type.value));
    layout->addWidget(ui::labelledField(QStringLiteral("收费类型"), m_type, body));

    // Without methods the field is not created and m_method stays null. draft() and submit() test
    // that pointer, so it also records whether there is a method to choose.
    if (!methods.empty()) {
        m_method = new QComboBox(body);
        m_method->setObjectName(QStringLiteral("payment-method"));
        m_method->setPlaceholderText(QStringLiteral("请选择"));
        for (const JsonObject* method : methods)
            m_method->addItem(formOr(*method, "name", QStringLiteral("企业收款码")),
                              formOr(*method, "id", {}));
        // Starts with no method selected, so draft() gives an empty id until the user picks one.
        m_method->setCurrentIndex(-1);
        layout->addWidget(ui::labelledField(QStringLiteral("本次收款方式"), m_method, body));
    }

    auto* header = new QHBoxLayout;
    // The stretch factors 3, 2, 2 repeat those in addRow(), and the 36 px leave room for the 28 px
    // remove button and a gap. Change both places together, or the headers drift away from their
    // columns.
    header->addWidget(columnHeader(QStringLiteral("学科"), body), 3);
    header->addWidget(columnHeader(QStringLiteral("购买课时"), body), 2);
    header->addWidget(columnHeader(QStringLiteral("本次金额"), body), 2);
    header->addSpacing(36);
    layout->addLayout(header);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(8);
    layout->addLayout(m_rowsLayout);

    auto* add = new QPushButton(QStringLiteral("添加学科"), body);
    add->setObjectName(QStringLiteral("payment-add-row"));
    add->setFlat(true);
    add->setStyleSheet(ui::theme::sheet(
        QStringLiteral("QPushButton { background: transparent; color: @accent; border: none; "
                       "padding: 4px 0; }")));
    connect(add, &QPushButton::clicked, this, &PaymentBatchDialog::addRow);
    layout->addWidget(add, 0, Qt::AlignLeft);

    m_note = new QPlainTextEdit(body);
    m_note->setObjectName(QStringLiteral("payment-note"));
    m_note->setTabChangesFocus(true);
    const int line = m_note->fontMetrics().lineSpacing();
    m_note->setMinimumHeight(2 * line + 16);
    m_note->setMaximumHeight(4 * line + 16);
    layout->addWidget(ui::labelledField(QStringLiteral("提交说明"), m_note, body));

    m_proof = new QPushButton(QStringLiteral("选择收款截图或 PDF"), body);
    m_proof->setObjectName(QStringLiteral("payment-proof"));
    m_proof->setIcon(ui::glyphIcon(ui::Glyph::file, ui::theme::color(ui::theme::kSeed)));
    m_proof->setStyleSheet(
        ui::theme::sheet(QStringLiteral("QPushButton { background: white; border: 1px solid "
                                        "@accent; color: @accent; border-radius: 16px; "
                                        "padding: 6px 16px; }")));
    // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle,
    // so the slot returns while the picker is still open.
    connect(m_proof, &QPushButton::clicked, this, [this] { (void)pickProof(); });
    layout->addWidget(m_proof, 0, Qt::AlignLeft);

    layout->addStretch(1);
    // The error line goes into the outer layout, not into the body with the fields, so it sits
    // directly above the dialog buttons.
    m_error = errorLine(this);
    outer->addWidget(m_error);

    m_submit = addDialogButtons(this, outer, QStringLiteral("提交给财务确认"));
    connect(m_submit, &QPushButton::clicked, this, &PaymentBatchDialog::submit);
    // Needs m_subjects and m_rowsLayout, so it comes after both are set. The form opens with one
    // empty row whose remove button is disabled.
    addRow();
    resize(kWidth, 620);
}

// Row holds plain pointers. The widgets belong to their Qt parents, with row.line as the parent of
// the fields, so deleting the line removes them all.
void PaymentBatchDialog::addRow()
{
    Row row;
    row.line = new QWidget(this);
    auto* layout = new QHBoxLayout(row.line);
    layout->setContentsMargins(0, 0, 0, 0);
    row.subject = new QComboBox(row.line);
    row.subject->setPlaceholderText(QStringLiteral("选择学科"));
    row.subject->setAccessibleName(QStringLiteral("学科"));
    for (const auto& [value, label] : m_subjects)
        row.subject->addItem(label, value);
    row.subject->setCurrentIndex(-1);
    row.lessonCount = new QLineEdit(row.line);
    row.lessonCount->setPlaceholderText(QStringLiteral("例如 15"));
    row.lessonCount->setAccessibleName(QStringLiteral("购买课时"));
    // Input hints guide on-screen keyboards but do not restrict typing. Any text can end up here
    // and reaches the check unchanged.
    row.lessonCount->setInputMethodHints(Qt::ImhDigitsOnly);
    row.amount = new QLineEdit(row.line);
    row.amount->setPlaceholderText(QStringLiteral("元"));
    row.amount->setAccessibleName(QStringLiteral("本次金额"));
    row.amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    row.remove = new QToolButton(row.line);
    row.remove->setText(QStringLiteral("✕"));
    row.remove->setToolTip(QStringLiteral("删除本行"));
    row.remove->setAccessibleName(QStringLiteral("删除本行"));
    row.remove->setFixedWidth(28);
    layout->addWidget(row.subject, 3);
    layout->addWidget(row.lessonCount, 2);
    layout->addWidget(row.amount, 2);
    layout->addWidget(row.remove);
    QWidget* line = row.line;
    // Captures the line widget rather than a row number, since numbers shift when an earlier row
    // goes. After row 0 of three is removed, the former row 2 is row 1, and the search still finds
    // it.
    connect(row.remove, &QToolButton::clicked, this, [this, line] {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].line == line)
                return removeRow(int(i));
        }
    });
    m_rowsLayout->addWidget(row.line);
    m_rows.push_back(row);
    updateDeleteButtons();
}

// Ignores an index out of range and refuses to remove the last row, so this rule holds for direct
// callers as well as for the disabled button.
void PaymentBatchDialog::removeRow(int row)
{
    if (m_rows.size() <= 1 || row < 0 || row >= int(m_rows.size()))
        return;
    // The call may come from the clicked signal of a button inside this line, so the widget must
    // outlive the handler. deleteLater() waits for the event loop, and hide() takes the line off
    // the form right away.
    m_rows[size_t(row)].line->deleteLater();
    m_rows[size_t(row)].line->hide();
    m_rows.erase(m_rows.begin() + row);
    updateDeleteButtons();
}

// Called after each change to m_rows. Going from one row to two enables both buttons, and going
// back to one disables the button that remains.
void PaymentBatchDialog::updateDeleteButtons()
{
    for (const Row& row : m_rows)
        row.remove->setEnabled(m_rows.size() > 1);
}

PaymentBatchDraft PaymentBatchDialog::draft() const
{
    PaymentBatchDraft draft;
    draft.type = m_type->currentData().toString();
    // An empty type, as when the box has no selection, is sent as "conversion".
    if (draft.type.isEmpty())
        draft.type = QStringLiteral("conversion");
    // The pointer is tested first because the method box may not exist. No box and no selection
    // both give an empty id.
    draft.paymentMethodId = m_method && m_method->currentIndex() >= 0
        ? m_method->currentData().toString()
        : QString();
    // Starts from an empty list, so the draft holds exactly one entry per visible row, in the same
    // order.
    draft.rows.clear();
    for (const Row& row : m_rows) {
        draft.rows.push_back(
            {row.subject->currentIndex() >= 0 ? row.subject->currentData().toString() : QString(),
             row.lessonCount->text(), row.amount->text()});
    }
    draft.note = m_note->toPlainText();
    draft.proofPath = m_proofPath;
    draft.proofName = m_proofName;
    return draft;
}

// Path and name are set together. An empty name brings back the button's prompt, and the error
// line is reset because its message may describe the state before this choice.
void PaymentBatchDialog::setProof(const QString& path, const QString& name)
{
    m_proofPath = path;
    m_proofName = name;
    m_proof->setText(name.isEmpty() ? QStringLiteral("选择收款截图或 PDF") : name);
    showError(m_error, {});
}

QCoro::Task<void> PaymentBatchDialog::pickProof()
{
    // Held for the dialog: this one may close while it is open.
    const std::shared_ptr<AttachmentPicker> picker = m_picker;
    // Without a picker the button does nothing, and a proof set earlier stays.
    if (!picker)
        co_return;
    // The dialog can be destroyed while the coroutine is suspended. This pointer turns null in
    // that case, so it must be tested after co_await before any member is touched.
    QPointer<PaymentBatchDialog> self(this);
    AttachmentPickOptions options;
    options.allowMultiple = false;
    options.allowedExtensions
        = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
           QStringLiteral("webp"), QStringLiteral("pdf")};
    const QList<PickedAttachment> picked = co_await picker->pickFiles(options);
    // An empty list, as after a cancelled choice, keeps the earlier proof and its label.
    if (!self || picked.isEmpty())
        co_return;
    setProof(picked.first().path, picked.first().name);
}

void PaymentBatchDialog::submit()
{
    // The check also learns whether a method box exists, since an empty method id alone could mean
    // either case. The clock is read at this moment, not when the dialog opens, and an unset clock
    // gives 0.
    const auto result = checkPaymentBatch(draft(), m_method != nullptr, m_now ? m_now() : 0);
    if (const auto* message = std::get_if<QString>(&result)) {
        showError(m_error, *message);
        return;
    }
    const PaymentBatchPayload payload = std::get<PaymentBatchPayload>(result);
    // The payload is a local copy taken before closing, and receivers are told once the dialog is
    // already hidden.
    accept();
    Q_EMIT submitted(payload);
}

}  // namespace taliro::subject_planning
