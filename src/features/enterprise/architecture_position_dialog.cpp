/*
 * Builds the position dialog's form and keeps its controls in step with the shared
 * PositionDialogModel. Each control writes its edits to the model at once, while the sync
 * functions copy values back after a choice that can change several of them, such as picking a
 * catalogue role. The capability section is emptied and built again when the template or a module
 * changes, because its chips depend on both. Confirming asks the model for a result and closes the
 * dialog only when there is one.
 */
#include "features/enterprise/architecture_position_dialog.h"

#include "core/enterprise_canvas/architecture_editor.h"
#include "features/enterprise/architecture_member_picker_delegate.h"
#include "features/enterprise/architecture_member_picker_model.h"
#include "features/enterprise/architecture_dialog_host.h"
#include "features/enterprise/architecture_tab_order.h"
#include "ui/accessibility.h"
#include "ui/dialog_button_row.h"
#include "ui/dialog_fit.h"
#include "ui/glyph_icons.h"
#include "ui/labels.h"
#include "ui/layout/clear_layout.h"
#include "ui/layout/flow_row.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace taliro::enterprise {

using namespace canvas;

namespace {

// Adds a title and an empty combo box to the layout. The title doubles as accessible name and,
// through the buddy link, as keyboard label; `key` becomes the object name. The entries come later
// from fill or syncChoices.
QComboBox* combo(const QString& label, const QString& key, QWidget* parent, QVBoxLayout* layout)
{
    auto* title = ui::wrappedLabel(label, {}, parent);
    auto* box = new QComboBox(parent);
    box->setObjectName(key);
    box->setAccessibleName(label);
    title->setBuddy(box);
    layout->addWidget(title);
    layout->addWidget(box);
    return box;
}

// Replaces the entries, showing the text and keeping the value as item data, then selects the
// entry whose value is `current`. A value that is not in the list shows the first entry, and the
// model is not told of that.
void fill(QComboBox* box, const std::vector<std::pair<QString, QString>>& entries,
          const QString& current)
{
    // Clearing and refilling change the current index several times; with signals blocked nobody
    // takes those steps for a choice.
    const QSignalBlocker block(box);
    box->clear();
    for (const auto& [value, text] : entries)
        box->addItem(text, value);
    const int at = box->findData(current);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

// The checked state is set before the caller connects to toggled, so creating a chip does not
// write to the model.
QPushButton* chip(const QString& text, bool checked, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCheckable(true);
    button->setChecked(checked);
    button->setProperty("chip", true);
    return button;
}

}  // namespace

ArchitecturePositionDialog::ArchitecturePositionDialog(const QString& title,
                                                       std::shared_ptr<PositionDialogModel> model,
                                                       ArchitectureEditor* editor, QWidget* parent)
    : QDialog(parent), m_model(std::move(model)), m_editor(editor)
{
    setObjectName(QStringLiteral("architecture-node-dialog"));
    setWindowTitle(title);
    auto* outer = new QVBoxLayout(this);
    auto* heading = ui::wrappedLabel(title, {}, this, "dialogTitle");
    outer->addWidget(heading);
    QScrollArea* scroll = ui::dialogScrollArea(this);
    // Its fields take the focus, not the frame around them (Tab scrolls it to each).
    scroll->setFocusPolicy(Qt::NoFocus);
    QVBoxLayout* layout = ui::dialogScrollColumn(scroll);
    QWidget* body = layout->parentWidget();

    // 1-2. Role search.
    auto* roleLabel = ui::wrappedLabel(QStringLiteral("搜索标准岗位（856项）"), {}, body);
    auto* roleRow = new QHBoxLayout();
    m_roleQuery = new QLineEdit(m_model->roleQuery(), body);
    m_roleQuery->setObjectName(QStringLiteral("architecture-role-catalog-query"));
    m_roleQuery->setPlaceholderText(QStringLiteral("输入岗位、岗位族或别名"));
    m_roleQuery->setAccessibleName(QStringLiteral("搜索标准岗位（856项）"));
    roleLabel->setBuddy(m_roleQuery);
    m_suggestionModel = new QStringListModel(this);
    m_completer = new QCompleter(m_suggestionModel, this);
    // The editor's search has already picked the matches. Filtering them again by the typed prefix
    // would drop roles whose shown text does not begin with it.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_roleQuery->setCompleter(m_completer);
    styleSuggestionPopup(m_completer);
    m_clearRole = new QToolButton(body);
    m_clearRole->setObjectName(QStringLiteral("architecture-role-clear"));
    m_clearRole->setIcon(
        ui::glyphIcon(ui::Glyph::close, ui::theme::color(ui::theme::canvas::kSoftText)));
    m_clearRole->setToolTip(QStringLiteral("改为企业自定义岗位"));
    ui::nameIconControl(m_clearRole, QStringLiteral("改为企业自定义岗位"));
    roleRow->addWidget(m_roleQuery, 1);
    roleRow->addWidget(m_clearRole);
    layout->addWidget(roleLabel);
    layout->addLayout(roleRow);
    m_roleLine = ui::wrappedLabel(QString(), {}, body, "dialogMuted");
    layout->addWidget(m_roleLine);
    // textEdited reports typing but not setText, so writing the chosen role's name into the field
    // does not start another search.
    connect(m_roleQuery, &QLineEdit::textEdited, this, &ArchitecturePositionDialog::searchRoles);
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this,
            &ArchitecturePositionDialog::chooseRole);
    // Clearing the role empties the search field and refreshes the id line and this button; the
    // display title stays as it is.
    connect(m_clearRole, &QToolButton::clicked, this, [this] {
        m_model->clearRole();
        m_roleQuery->clear();
        syncRole();
    });

    // 3-6.
    auto* titleLabel = ui::wrappedLabel(QStringLiteral("企业显示名称（可改名）"), {}, body);
    m_title = new QLineEdit(m_model->title(), body);
    m_title->setObjectName(QStringLiteral("architecture-node-title"));
    m_title->setAccessibleName(QStringLiteral("企业显示名称（可改名）"));
    titleLabel->setBuddy(m_title);
    layout->addWidget(titleLabel);
    layout->addWidget(m_title);
    // Unlike the role field this one listens to textChanged, so a title set by chooseRole also
    // passes through here, carrying the value the model has just supplied.
    connect(m_title, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model->setTitle(text); });
    m_level = combo(QStringLiteral("岗位层级"), QStringLiteral("architecture-node-level"), body,
                    layout);
    // activated is emitted for a user's choice only, so selecting an entry in syncChoices is not
    // written back.
    connect(m_level, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { m_model->setLevel(m_level->itemData(index).toString()); });
    // Without departments m_department stays null, which syncChoices tests before filling it.
    if (m_model->allowDepartment()) {
        m_department = combo(QStringLiteral("所属部门"),
                             QStringLiteral("architecture-node-department"), body, layout);
        connect(m_department, qOverload<int>(&QComboBox::activated), this, [this](int index) {
            m_model->setDepartment(m_department->itemData(index).toString());
        });
    }
    auto* capacityLabel = ui::wrappedLabel(QStringLiteral("岗位编制人数"), {}, body);
    m_capacity = new QLineEdit(m_model->capacityText(), body);
    m_capacity->setObjectName(QStringLiteral("architecture-node-capacity"));
    m_capacity->setAccessibleName(QStringLiteral("岗位编制人数"));
    m_capacity->setInputMethodHints(Qt::ImhDigitsOnly);
    capacityLabel->setBuddy(m_capacity);
    layout->addWidget(capacityLabel);
    layout->addWidget(m_capacity);
    connect(m_capacity, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model->setCapacityText(text); });

    // 7. Members.
    layout->addWidget(ui::wrappedLabel(QStringLiteral("岗位成员"), {}, body, "dialogHeading"));
    // With nobody to assign there is no list view: m_members stays null and memberPicker() returns
    // null.
    if (m_model->directory().empty()) {
        layout->addWidget(
            ui::wrappedLabel(QStringLiteral("暂无可分配员工"), {}, body, "dialogMuted"));
    } else {
        m_members = new QListView(body);
        m_members->setObjectName(QStringLiteral("architecture-node-member-picker"));
        m_members->setAccessibleName(QStringLiteral("岗位成员"));
        // The view measures one row and takes the others to be alike, so a fetched batch of 200
        // rows needs no measuring row by row.
        m_members->setUniformItemSizes(true);
        auto* picker = new ArchitectureMemberPickerModel(m_model, m_members);
        m_members->setModel(picker);
        m_members->setItemDelegate(new ArchitectureMemberPickerDelegate(m_members));
        m_members->setMouseTracking(true);
        m_members->setMaximumHeight(190);
        constexpr int kRow = ArchitectureMemberPickerDelegate::kRowHeight;
        // Short lists get just the height they need: three rows ask for 3 * 40 + 8 = 128. Five
        // would ask for 208, so from there on the height is 190 and the list scrolls. The count is
        // that of the first batch, which the picker model loads in its constructor.
        m_members->setMinimumHeight(std::min(190, picker->rowCount() * kRow + 8));
        layout->addWidget(m_members);
    }

    // 8-9. Capabilities.
    layout->addWidget(
        ui::wrappedLabel(QStringLiteral("岗位能力与权限"), {}, body, "dialogHeading"));
    m_template = combo(QStringLiteral("能力模板"),
                       QStringLiteral("architecture-capability-template"), body, layout);
    // The combo box lies outside the section being rebuilt, so the rebuild can run directly within
    // its signal; the module chips have to queue theirs.
    connect(m_template, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_model->chooseTemplate(m_template->itemData(index).toString());
        rebuildCapabilities();
    });
    m_capabilities = new QWidget(body);
    // This layout lives as long as the dialog. A rebuild empties and refills it, so the section
    // keeps its place in the form.
    m_capabilityLayout = new QVBoxLayout(m_capabilities);
    m_capabilityLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_capabilities);
    layout->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    QPushButton* ok = ui::addDialogButtonRow(
        this, outer, QStringLiteral("architecture-node-cancel"), QStringLiteral("确认"),
        QStringLiteral("architecture-node-confirm"));
    connect(ok, &QPushButton::clicked, this, &ArchitecturePositionDialog::confirm);

    // These calls use the widgets created above, and rebuildCapabilities chains the Tab order of
    // the whole dialog, so they come after the button row has been added.
    syncRole();
    syncChoices();
    rebuildCapabilities();
    // The dialog opens on the role search, its first field.
    m_roleQuery->setFocus(Qt::OtherFocusReason);
    resize(470, 820);
}

ArchitecturePositionDialog::~ArchitecturePositionDialog() = default;

// Stores the typed text in the model and offers up to 20 matching roles. The definitions behind
// the shown strings stay in m_suggestions, where chooseRole looks them up. If the editor has been
// destroyed, its QPointer is null and the list becomes empty.
void ArchitecturePositionDialog::searchRoles(const QString& text)
{
    m_model->setRoleQuery(text);
    m_suggestions
        = m_editor ? m_editor->searchRoles(text, 20) : std::vector<EnterpriseRoleDefinition>{};
    QStringList shown;
    for (const EnterpriseRoleDefinition& role : m_suggestions)
        shown << PositionDialogModel::roleText(role);
    m_suggestionModel->setStringList(shown);
    // Without matches the popup is not asked to open.
    if (!shown.isEmpty())
        m_completer->complete();
}

// The completer hands over just the shown string, so the role is found by building the same text
// for each suggestion. If two roles have the same text the first one is taken; a text that matches
// none changes nothing.
void ArchitecturePositionDialog::chooseRole(const QString& shown)
{
    for (const EnterpriseRoleDefinition& role : m_suggestions) {
        if (PositionDialogModel::roleText(role) == shown) {
            m_model->chooseRole(role);
            // Query and title are read back from the model, which has just taken in the role and
            // decides what both fields show.
            m_roleQuery->setText(m_model->roleQuery());
            m_title->setText(m_model->title());
            syncRole();
            syncChoices();
            return;
        }
    }
}

// Shows the id line of the linked role and offers the clear button only while a role is linked.
void ArchitecturePositionDialog::syncRole()
{
    m_roleLine->setText(m_model->roleIdLine());
    m_clearRole->setVisible(m_model->linkedRole().has_value());
}

// Refills the choice lists from the model, entries as well as selection, once at the start and
// again after a role has been chosen.
void ArchitecturePositionDialog::syncChoices()
{
    fill(m_level, m_model->levelEntries(), m_model->level());
    if (m_department)
        fill(m_department, m_model->departmentEntries(), m_model->shownDepartmentId());
    fill(m_template, m_model->templateEntries(), m_model->shownTemplateCode());
}

// Replaces the capability section with one that fits the model's present template and modules.
// Focus is carried over by object name, because the focused widget itself is among those replaced;
// the names are made of a fixed prefix and the value, so the new chip has the same one.
void ArchitecturePositionDialog::rebuildCapabilities()
{
    // A chip pressed from the keyboard is made again: the focus stays on it.
    QWidget* focus = QApplication::focusWidget();
    const QString focused
        = focus && m_capabilities->isAncestorOf(focus) ? focus->objectName() : QString();
    ui::clearLayout(m_capabilityLayout, ui::WidgetDisposal::later);
    buildCapabilities();
    // The section's new fields and chips take their places in the Tab order, before the buttons.
    chainTabOrder(tabStopsInLayoutOrder(this));
    if (focused.isEmpty())
        return;
    // If the rebuilt section has no widget of that name, the loop ends without setting the focus.
    for (QWidget* stop : tabStopsInLayoutOrder(m_capabilities)) {
        if (stop->objectName() == focused) {
            stop->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

// Fills the empty section from the model; without a selected template it stays empty. Every field
// takes its initial value before its signal is connected, so building leaves the model unchanged.
void ArchitecturePositionDialog::buildCapabilities()
{
    if (!m_model->selectedTemplate())
        return;
    QWidget* box = m_capabilities;
    auto* scopeLabel = ui::wrappedLabel(QStringLiteral("数据范围"), {}, box);
    auto* scope = new QComboBox(box);
    scope->setObjectName(QStringLiteral("architecture-data-scope"));
    scope->setAccessibleName(QStringLiteral("数据范围"));
    scopeLabel->setBuddy(scope);
    std::vector<std::pair<QString, QString>> scopes;
    // The raw value becomes the item data that goes to the model, and the label is what the user
    // reads.
    for (const QString& value : m_model->dataScopeEntries())
        scopes.emplace_back(value, dataScopeLabel(value));
    fill(scope, scopes, m_model->shownDataScope());
    connect(scope, qOverload<int>(&QComboBox::activated), this,
            [this, scope](int index) { m_model->setDataScope(scope->itemData(index).toString()); });
    m_capabilityLayout->addWidget(scopeLabel);
    m_capabilityLayout->addWidget(scope);

    // Adds a heading and one chip per value. `values` and `texts` are read with the same index and
    // so must have equal length. `isOn` supplies the initial state, `toggle` receives later
    // changes, and `keyPrefix` plus the value forms the object name by which a rebuild finds the
    // focused chip again.
    const auto chipGroup
        = [this, box](const QString& heading, const QStringList& values, const QStringList& texts,
                      auto isOn, auto toggle, const QString& keyPrefix) {
              m_capabilityLayout->addWidget(ui::wrappedLabel(heading, {}, box));
              auto* holder = new QWidget(box);
              auto* flow = new ui::FlowRow(6, holder);
              for (qsizetype i = 0; i < values.size(); ++i) {
                  QPushButton* button = chip(texts[i], isOn(values[i]), holder);
                  button->setObjectName(keyPrefix + values[i]);
                  const QString value = values[i];
                  // The handler outlives this call, so it holds its own copies of the toggle
                  // function and the value instead of references to locals.
                  connect(button, &QPushButton::toggled, this,
                          [toggle, value](bool on) { toggle(value, on); });
                  flow->addWidget(button);
              }
              m_capabilityLayout->addWidget(holder);
          };

    const QStringList modules = m_model->templateModules();
    chipGroup(
        QStringLiteral("模块（只能从能力模板内选择）"), modules, modules,
        [this](const QString& m) { return m_model->hasModule(m); },
        [this](const QString& m, bool on) {
            m_model->setModule(m, on);
            // Queued, because the rebuild takes away the very chip whose toggled signal is being
            // delivered. It runs once control is back in the event loop.
            QMetaObject::invokeMethod(this, &ArchitecturePositionDialog::rebuildCapabilities,
                                      Qt::QueuedConnection);
        },
        QStringLiteral("architecture-module-"));
    // Each entry of modules() gives three actions, named by module and verb, so two modules give
    // six chips. This is why a module toggle must rebuild the section.
    if (!m_model->modules().isEmpty()) {
        QStringList actions, texts;
        for (const QString& module : m_model->modules()) {
            for (const char* verb : {".view", ".use", ".manage"}) {
                actions << module + QLatin1String(verb);
                texts << actionLabel(actions.back());
            }
        }
        chipGroup(
            QStringLiteral("操作权限"), actions, texts,
            [this](const QString& a) { return m_model->hasAction(a); },
            [this](const QString& a, bool on) { m_model->setAction(a, on); },
            QStringLiteral("architecture-action-"));
    }
    if (!m_model->subjects().empty()) {
        QStringList ids, names;
        for (const JsonObject& subject : m_model->subjects()) {
            ids << idOf(subject);
            // A subject without a name shows its id, which was appended to the list just before,
            // so the chip is not blank.
            const QString name = textOf(subject, "name");
            names << (name.isEmpty() ? ids.back() : name);
        }
        chipGroup(
            QStringLiteral("限定学科（不选表示按数据范围）"), ids, names,
            [this](const QString& s) { return m_model->hasSubject(s); },
            [this](const QString& s, bool on) { m_model->setSubject(s, on); },
            QStringLiteral("architecture-subject-"));
    }
    if (!m_model->fileCategories().isEmpty()) {
        chipGroup(
            QStringLiteral("限定文件分类（不选表示按数据范围）"), m_model->fileCategories(),
            m_model->fileCategories(), [this](const QString& c) { return m_model->hasCategory(c); },
            [this](const QString& c, bool on) { m_model->setCategory(c, on); },
            QStringLiteral("architecture-file-category-"));
    }
    auto* studentLabel = ui::wrappedLabel(QStringLiteral("限定客户/学生 ID"), {}, box);
    auto* students = new QLineEdit(m_model->studentText(), box);
    students->setObjectName(QStringLiteral("architecture-student-ids"));
    students->setPlaceholderText(QStringLiteral("多个 ID 用逗号分隔；留空按数据范围"));
    students->setAccessibleName(QStringLiteral("限定客户/学生 ID"));
    studentLabel->setBuddy(students);
    // The text goes to the model as typed; nothing is split at commas here.
    connect(students, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model->setStudentText(text); });
    m_capabilityLayout->addWidget(studentLabel);
    m_capabilityLayout->addWidget(students);
}

// Without a result the dialog stays open with its input intact. Otherwise confirmed goes out
// before accept, so directly connected receivers deal with the result while the dialog is still
// open.
void ArchitecturePositionDialog::confirm()
{
    const auto result = m_model->result();
    if (!result)
        return;
    Q_EMIT confirmed(*result);
    accept();
}

}  // namespace taliro::enterprise
