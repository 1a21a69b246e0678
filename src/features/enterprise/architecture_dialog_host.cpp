/*
 * Builds the dialogs of the architecture editing flows and gives their outcome to a callback,
 * since nothing here waits for the user. A dialog method creates its widgets, registers the
 * callback through whenDialogEnds and then calls show. Typed values travel through a shared
 * optional that is filled on confirmation, so a cancelled or destroyed dialog reports nullopt; the
 * connection dialog reports a bool, because its values live in the model. The style sheet picks
 * widgets by object name and dynamic property, so names set in the methods must match its
 * selectors.
 */
#include "features/enterprise/architecture_dialog_host.h"

#include "core/enterprise_canvas/channel_run_rules.h"
#include "core/enterprise_canvas/organization_member_rules.h"
#include "features/enterprise/architecture_connection_dialog.h"
#include "features/enterprise/architecture_position_dialog.h"
#include "ui/dialog_button_row.h"
#include "ui/dialog_dismissal.h"
#include "ui/dialog_fit.h"
#include "ui/theme/theme.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace taliro::enterprise {

using namespace canvas;

QString architectureDialogStyle()
{
    // The @names are not Qt style sheet syntax, so this text must pass through ui::theme::sheet
    // before a widget gets it. A focused filled button gains a 1px border and gives up 1px of
    // padding on each side (6px 14px becomes 5px 13px), which keeps its size and stops the button
    // row from jumping.
    return ui::theme::sheet(QStringLiteral(R"(
QDialog { background: @canvas.dialog; }
QDialog QLabel { color: @canvas.text; font-size: @size.caption; background: transparent; }
QDialog QLabel#dialogTitle { color: @canvas.title; font-size: @size.cardTitle; font-weight: @weight.extraBold; }
QDialog QLabel#dialogMuted { color: @canvas.mutedText; font-size: @size.micro; }
QDialog QLabel#dialogHeading { color: @canvas.heading; font-size: @size.small; font-weight: @weight.bold; }
QDialog QLabel#dialogError { color: @canvas.danger; font-size: @size.caption; }
QDialog QLineEdit, QDialog QPlainTextEdit, QDialog QComboBox { color: @canvas.heading; background: @canvas.control;
  border: 1px solid @canvas.outline; border-radius: 8px; padding: 5px 8px; font-size: @size.small; }
QDialog QLineEdit:focus, QDialog QPlainTextEdit:focus, QDialog QComboBox:focus { border: 1px solid @canvas.accent; }
QDialog QComboBox QAbstractItemView { color: @canvas.heading; background: @canvas.control; selection-background-color: @canvas.highlight; }
QDialog QPushButton { color: @canvas.text; background: @canvas.control; border: 1px solid @canvas.outline; border-radius: 9px;
  padding: 6px 14px; font-size: @size.caption; font-weight: @weight.semiBold; }
QDialog QPushButton[keyboardFocus="true"]:focus { outline: none; border: 1px solid @canvas.accent; }
QDialog QPushButton[filled="true"] { color: @canvas.onAccent; background: @canvas.accent; border: none; }
QDialog QPushButton[filled="true"][keyboardFocus="true"]:focus { border: 1px solid @canvas.onAccent; padding: 5px 13px; }
QDialog QPushButton[chip="true"] { border-radius: 12px; padding: 4px 10px; font-weight: @weight.medium; }
QDialog QPushButton[chip="true"]:checked { color: @canvas.onAccent; background: @canvas.accentLight; border: 1px solid @canvas.accent; }
QDialog QListView { color: @canvas.heading; background: @canvas.inset; border: 1px solid @canvas.outline; border-radius: 8px; }
QDialog QScrollArea, QDialog QWidget#dialogBody { background: transparent; border: none; }
QDialog QToolButton { background: transparent; border: 1px solid @canvas.outline; border-radius: 8px; padding: 4px; }
QDialog QToolButton[keyboardFocus="true"]:focus { outline: none; border: 1px solid @canvas.accent; }
QDialog QListView::item { padding: 4px 6px; }
QDialog QFrame#dialogBox { background: @canvas.control; border: 1px solid @canvas.outline; border-radius: 10px; }
)"));
}

void styleSuggestionPopup(QCompleter* completer)
{
    // popup() creates the default list view if the completer has none yet. The style sticks to
    // that view, so a later setPopup() would bring in an unstyled one. The selectors carry no
    // QDialog ancestor, unlike those of the dialog sheet.
    completer->popup()->setStyleSheet(ui::theme::sheet(QStringLiteral(R"(
QAbstractItemView { color: @canvas.heading; background: @canvas.control; border: 1px solid @canvas.outline;
  padding: 2px; font-size: @size.small; outline: none; }
QAbstractItemView::item { padding: 5px 8px; }
QAbstractItemView::item:hover { background: @canvas.hover; }
QAbstractItemView::item:selected { color: @canvas.onHighlight; background: @canvas.highlight; }
)")));
}

// Listens to both finished and destroyed, because a dialog deleted with its parent never emits
// finished. With WA_DeleteOnClose a normal close triggers both signals, and the shared flag lets
// just the first one through.
void whenDialogEnds(QDialog* dialog, std::function<void(int)> done)
{
    // The flag and the callback sit behind shared pointers because the two connections hold
    // separate lambdas that must see the same state.
    auto fired = std::make_shared<bool>(false);
    auto call = std::make_shared<std::function<void(int)>>(std::move(done));
    // The flag is set before the call, so a callback that itself closes or deletes the dialog
    // cannot cause a second report.
    QObject::connect(dialog, &QDialog::finished, dialog, [fired, call](int result) {
        if (*fired)
            return;
        *fired = true;
        (*call)(result);
    });
    // At this point only the QObject part of the dialog is left, so the lambda touches nothing but
    // its captured state. Callbacks must likewise not read the dialog's fields, as the child
    // widgets are already gone.
    QObject::connect(dialog, &QObject::destroyed, [fired, call] {
        if (*fired)
            return;
        *fired = true;
        (*call)(QDialog::Rejected);
    });
}

// The page is both the owner of this object and the parent of the dialogs. The editor may be null
// here and be supplied through setEditor; a dialog takes the pointer when it is created, so a
// change reaches only dialogs made afterwards.
ArchitectureDialogHost::ArchitectureDialogHost(QWidget* page, ArchitectureEditor* editor,
                                               std::function<void(const QString&)> notify)
    : QObject(page), m_page(page), m_editor(editor), m_notify(std::move(notify))
{ }

// Takes a fully built dialog. The callers register whenDialogEnds first, so an end that comes
// during opening or from a dialogOpened slot is still reported.
void ArchitectureDialogHost::show(QDialog* dialog)
{
    // Deleting on close frees the dialog and also clears the QPointer m_open, so openDialog()
    // turns null without any extra bookkeeping.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setStyleSheet(architectureDialogStyle());
    // Set before the signal, so that a dialogOpened slot already finds the dialog through
    // openDialog().
    m_open = dialog;
    ui::openDismissibleDialog(dialog);
    Q_EMIT dialogOpened(dialog);
}

namespace {

QLabel* titleLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("dialogTitle"));
    // Titles can contain a channel's own label, which the default text format would render as rich
    // text if it looked like markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The dialog's buttons: "取消" named `yesKey` + "-cancel", and the default one.
QPushButton* addButtons(QDialog* dialog, QBoxLayout* layout, const QString& yesText,
                        const char* yesKey)
{
    const QString key = QString::fromLatin1(yesKey);
    return ui::addDialogButtonRow(dialog, layout, key + QStringLiteral("-cancel"), yesText, key);
}

// Stacks a label above a one-line field and returns the field, which `parent` owns. `key` becomes
// the object name; the label text doubles as the accessible name, since the placeholder is only an
// example of the input.
QLineEdit* labelledLine(QVBoxLayout* layout, const QString& labelText, const QString& hint,
                        const QString& key, QWidget* parent)
{
    auto* label = new QLabel(labelText, parent);
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    field->setObjectName(key);
    field->setAccessibleName(labelText);
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    return field;
}

}  // namespace

// Reports the trimmed name. A blank field is not refused here: it gives an empty string, which a
// caller must tell apart from the nullopt of a cancelled dialog.
void ArchitectureDialogHost::departmentName(std::function<void(std::optional<QString>)> done)
{
    auto* dialog = new QDialog(m_page);
    dialog->setObjectName(QStringLiteral("architecture-department-dialog"));
    dialog->setWindowTitle(QStringLiteral("创建部门"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(titleLabel(QStringLiteral("创建部门"), dialog));
    QLineEdit* name
        = labelledLine(layout, QStringLiteral("部门名称"), QStringLiteral("例如：客户服务中心"),
                       QStringLiteral("architecture-department-name"), dialog);
    name->setMinimumWidth(360);
    QPushButton* create
        = addButtons(dialog, layout, QStringLiteral("创建"), "architecture-department-create");
    // Shared by the click handler, which fills it, and the end handler, which reads it; both
    // outlive this method's local variables.
    auto result = std::make_shared<std::optional<QString>>();
    // The text is copied before accept(), because accept() emits finished and the callback reads
    // the result at that moment.
    connect(create, &QPushButton::clicked, dialog, [dialog, name, result] {
        *result = name->text().trimmed();
        dialog->accept();
    });
    whenDialogEnds(dialog, [done = std::move(done), result](int) { done(*result); });
    show(dialog);
    name->setFocus();
}

// The position dialog checks and assembles its own record. Its confirmed signal has to come before
// the dialog finishes, as the record is passed on when the dialog ends.
void ArchitectureDialogHost::positionDialog(QString title,
                                            std::shared_ptr<PositionDialogModel> model,
                                            std::function<void(std::optional<JsonObject>)> done)
{
    auto* dialog = new ArchitecturePositionDialog(title, std::move(model), m_editor, m_page);
    auto result = std::make_shared<std::optional<JsonObject>>();
    connect(dialog, &ArchitecturePositionDialog::confirmed, dialog,
            [result](const JsonObject& value) { *result = value; });
    whenDialogEnds(dialog, [done = std::move(done), result](int) { done(*result); });
    show(dialog);
}

// Only acceptance is reported. The edited values stay in `model`, so a caller that wants them
// needs its own shared pointer to it.
void ArchitectureDialogHost::connectionDialog(std::shared_ptr<ConnectionDialogModel> model,
                                              PortSelection from, PortSelection to,
                                              std::function<void(bool)> done)
{
    auto* dialog = new ArchitectureConnectionDialog(std::move(model), from, to, m_editor, m_page);
    whenDialogEnds(dialog,
                   [done = std::move(done)](int result) { done(result == QDialog::Accepted); });
    show(dialog);
}

// Asks for a business number, a free summary and one line per required field of the edge. The
// extra fields depend on the edge, so they sit in a scroll area while the title and the buttons
// stay outside it.
void ArchitectureDialogHost::triggerDialog(JsonObject edge,
                                           std::function<void(std::optional<TriggerInput>)> done)
{
    auto* dialog = new QDialog(m_page);
    dialog->setObjectName(QStringLiteral("architecture-trigger-dialog"));
    const QString label = textOf(edge, "label");
    // An edge without a label gives 触发“业务通道”; one labelled 报价 gives 触发“报价”.
    const QString title = QStringLiteral("触发“")
        + (label.isEmpty() ? QStringLiteral("业务通道") : label) + QStringLiteral("”");
    dialog->setWindowTitle(title);
    dialog->setFixedWidth(500);
    auto* outer = new QVBoxLayout(dialog);
    outer->addWidget(titleLabel(title, dialog));
    QScrollArea* scroll = ui::dialogScrollArea(dialog);
    auto* body = new QWidget(scroll);
    // This name makes the sheet draw the body transparent, so the dialog's background shows
    // through the scroll area.
    body->setObjectName(QStringLiteral("dialogBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    QLineEdit* business = labelledLine(layout, QStringLiteral("业务编号"),
                                       QStringLiteral("例如：客户编号、订单号或任务号"),
                                       QStringLiteral("architecture-channel-business-id"), body);
    auto* summaryLabel = new QLabel(QStringLiteral("本次说明"), body);
    auto* summary = new QPlainTextEdit(body);
    summary->setObjectName(QStringLiteral("architecture-channel-summary"));
    summary->setAccessibleName(QStringLiteral("本次说明"));
    // Tab would otherwise insert a tab character and trap keyboard users in the summary.
    summary->setTabChangesFocus(true);
    // Three text lines plus 16px for the frame and margins: a line spacing of 18 gives 70.
    summary->setFixedHeight(summary->fontMetrics().lineSpacing() * 3 + 16);
    summaryLabel->setBuddy(summary);
    layout->addWidget(summaryLabel);
    layout->addWidget(summary);
    // Keeps each name beside its field in the order of requiredFieldNames, so the submit handler
    // can rebuild the pairs without looking widgets up.
    std::vector<std::pair<QString, QLineEdit*>> fields;
    for (const QString& name : requiredFieldNames(edge)) {
        // The field name ends the object name, so 订单号 becomes architecture-channel-field-订单号.
        fields.emplace_back(name,
                            labelledLine(layout, name + QStringLiteral("（必填）"), QString(),
                                         QStringLiteral("architecture-channel-field-") + name,
                                         body));
    }
    // Takes up spare height, so that a few fields stay together at the top.
    layout->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    QPushButton* submit
        = addButtons(dialog, outer, QStringLiteral("确认触发"), "architecture-channel-submit");
    auto result = std::make_shared<std::optional<TriggerInput>>();
    // `fields` is captured by copy because the vector is local; its pointers stay valid as the
    // dialog owns the widgets and is also the context of the connection.
    connect(submit, &QPushButton::clicked, dialog, [dialog, business, summary, fields, result] {
        TriggerInput input{business->text(), summary->toPlainText(), {}};
        for (const auto& [name, field] : fields)
            input.fields.emplace_back(name, field->text());
        // A refused input leaves the dialog open with the typed text intact. The summary is not
        // passed to the check, so it cannot block the submission.
        if (!canSubmitTrigger(input.businessId, input.fields))
            return;
        *result = std::move(input);
        dialog->accept();
    });
    // The height follows the content up to a cap: a hint of 480 gives 520, while a hint of 600
    // gives 560 and leaves the rest to scrolling.
    dialog->resize(500, std::min(560, dialog->sizeHint().height() + 40));
    whenDialogEnds(dialog, [done = std::move(done), result](int) { done(*result); });
    show(dialog);
    business->setFocus();
}

// `names` and the reported list share one order: owner, admin, member. The callback gets three
// trimmed names that passed identityNamesValid, or nullopt.
void ArchitectureDialogHost::identityLabelsDialog(
    QStringList names, std::function<void(std::optional<QStringList>)> done)
{
    auto* dialog = new QDialog(m_page);
    dialog->setObjectName(QStringLiteral("architecture-identity-labels-dialog"));
    dialog->setWindowTitle(QStringLiteral("设置身份名称"));
    dialog->setFixedWidth(460);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(titleLabel(QStringLiteral("设置身份名称"), dialog));
    struct Row
    {
        const char* key;
        QString label;
        QString hint;
    };
    // The row order fixes the meaning of each position in the lists, so it must not change on its
    // own; the keys only complete the object names.
    const Row rows[] = {{"owner", QStringLiteral("企业主名称"), QStringLiteral("例如：空间主理人")},
                        {"admin", QStringLiteral("管理员名称"), QStringLiteral("例如：运营负责人")},
                        {"member", QStringLiteral("成员名称"), QStringLiteral("例如：团队成员")}};
    QList<QLineEdit*> fields;
    for (int i = 0; i < 3; ++i) {
        QLineEdit* field = labelledLine(
            layout, rows[i].label, rows[i].hint,
            QStringLiteral("architecture-identity-") + QLatin1String(rows[i].key), dialog);
        // value() yields an empty string past the end, so a short or empty list leaves the
        // remaining fields blank.
        field->setText(names.value(i));
        fields.push_back(field);
    }
    auto* note = new QLabel(
        QStringLiteral("显示名称会同步到 Kestrova；真实权限仍按企业主、管理员和成员执行。"),
        dialog);
    note->setObjectName(QStringLiteral("dialogMuted"));
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* error = new QLabel(dialog);
    error->setObjectName(QStringLiteral("dialogError"));
    // A hidden label takes no room in the layout; the first refused save makes it appear.
    error->hide();
    layout->addWidget(error);
    QPushButton* save
        = addButtons(dialog, layout, QStringLiteral("保存并同步"), "architecture-identity-save");
    auto result = std::make_shared<std::optional<QStringList>>();
    // A copy, so that the handler does not need this host: the dialog belongs to the page, not to
    // the host.
    const std::function<void(const QString&)> notify = m_notify;
    // Names are trimmed before the check, so "Lead " and "Lead" are compared as the same text, and
    // the reported names are exactly the checked ones.
    connect(save, &QPushButton::clicked, dialog, [dialog, fields, error, result, notify] {
        const QStringList typed{fields[0]->text().trimmed(), fields[1]->text().trimmed(),
                                fields[2]->text().trimmed()};
        if (!identityNamesValid(typed[0], typed[1], typed[2])) {
            error->setText(QStringLiteral("三个身份名称不能为空，也不能重复"));
            error->show();
            // The constructor's default is an empty function, and calling that would throw
            // std::bad_function_call.
            if (notify)
                notify(error->text());
            return;
        }
        *result = typed;
        dialog->accept();
    });
    whenDialogEnds(dialog, [done = std::move(done), result](int) { done(*result); });
    show(dialog);
    fields[0]->setFocus();
}

}  // namespace taliro::enterprise
