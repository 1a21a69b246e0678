/*
 * Builds the form for one channel between two ports and binds its widgets to a shared model. Edits
 * are written to the model's fields as they happen, so accepting the dialog gathers nothing.
 * Search text goes to the editor together with both ports, the results are kept in m_suggestions
 * and shown as completions, and the picked text is looked up there again. A pick changes the model
 * first; the name field and the channel panel are then refreshed from it.
 */
#include "features/enterprise/architecture_connection_dialog.h"

#include "features/enterprise/architecture_dialog_host.h"

#include "core/enterprise_canvas/architecture_editor.h"
#include "ui/accessibility.h"
#include "ui/dialog_button_row.h"
#include "ui/dialog_fit.h"
#include "ui/labels.h"
#include "ui/layout/flow_row.h"

#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStringListModel>
#include <QVBoxLayout>

namespace taliro::enterprise {

using namespace canvas;

namespace {

// Builds a captioned single-line field tied to a string. The value pointer is kept by the
// connection and written on every change, so the string must stay valid for as long as the field
// can change.
QLineEdit* lineField(QVBoxLayout* layout, const QString& label, const QString& hint,
                     const QString& key, QString* value, QWidget* parent)
{
    auto* title = ui::wrappedLabel(label, {}, parent);
    auto* field = new QLineEdit(*value, parent);
    field->setObjectName(key);
    field->setPlaceholderText(hint);
    field->setAccessibleName(label);
    title->setBuddy(field);
    // Connected after the initial text is set, so building the field does not write back. The
    // field as context ends the connection when it is destroyed.
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [value](const QString& text) { *value = text; });
    layout->addWidget(title);
    layout->addWidget(field);
    return field;
}

// The counterpart of lineField for lists with one entry per line. The string receives the whole
// text with its line breaks; nothing is split or trimmed here.
QPlainTextEdit* multiField(QVBoxLayout* layout, const QString& label, const QString& hint,
                           const QString& key, QString* value, QWidget* parent)
{
    auto* title = ui::wrappedLabel(label, {}, parent);
    auto* field = new QPlainTextEdit(*value, parent);
    field->setObjectName(key);
    field->setPlaceholderText(hint);
    field->setAccessibleName(label);
    // Otherwise Tab would insert a tab character and keyboard users could not leave the field with
    // it.
    field->setTabChangesFocus(true);
    const int line = field->fontMetrics().lineSpacing();
    // Room for two to three lines plus 16 pixels: a line spacing of 20 gives a height between 56
    // and 76.
    field->setMinimumHeight(line * 2 + 16);
    field->setMaximumHeight(line * 3 + 16);
    title->setBuddy(field);
    // This signal carries no text, unlike the one of QLineEdit, so the field is read in full each
    // time.
    QObject::connect(field, &QPlainTextEdit::textChanged, field,
                     [field, value] { *value = field->toPlainText(); });
    layout->addWidget(title);
    layout->addWidget(field);
    return field;
}

// Builds a captioned list in the given column. The user sees the text of an entry, while the
// string receives the stored value kept as its item data.
QComboBox* choiceList(const QString& label, const QString& key, const Choices& choices,
                      QString* value, QWidget* parent, QVBoxLayout* column)
{
    auto* title = ui::wrappedLabel(label, {}, parent);
    auto* box = new QComboBox(parent);
    box->setObjectName(key);
    box->setAccessibleName(label);
    title->setBuddy(box);
    for (const auto& [v, text] : choicesWith(choices, *value))
        box->addItem(text, v);
    // findData gives -1 when the value is not in the list; the first entry is then shown, and the
    // string keeps its value until the user chooses.
    box->setCurrentIndex(std::max(0, box->findData(*value)));
    // activated reports only choices made by the user, so filling the box and setting its index
    // above never change the string.
    QObject::connect(box, qOverload<int>(&QComboBox::activated), box,
                     [box, value](int index) { *value = box->itemData(index).toString(); });
    column->addWidget(title);
    column->addWidget(box);
    return box;
}

}  // namespace

// The model must not be null: it is read from the first lines on. The parameters are moved into
// members, so the body uses m_model and not the emptied model. The editor may be null, which only
// leaves the search without results.
ArchitectureConnectionDialog::ArchitectureConnectionDialog(
    std::shared_ptr<ConnectionDialogModel> model, PortSelection from, PortSelection to,
    ArchitectureEditor* editor, QWidget* parent)
    : QDialog(parent), m_model(std::move(model)), m_from(std::move(from)), m_to(std::move(to)),
      m_editor(editor)
{
    setObjectName(QStringLiteral("architecture-connection-dialog"));
    const QString title
        = m_model->editing() ? QStringLiteral("编辑通道") : QStringLiteral("设置连接关系");
    setWindowTitle(title);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(ui::wrappedLabel(title, {}, this, "dialogTitle"));
    QScrollArea* scroll = ui::dialogScrollArea(this);
    QVBoxLayout* layout = ui::dialogScrollColumn(scroll);
    QWidget* body = layout->parentWidget();
    // The field helpers keep pointers into this object, which m_model keeps alive. Replacing
    // m_model later would leave the fields writing to the old model.
    ConnectionDialogModel& m = *m_model;

    // 1. Catalog search.
    auto* queryLabel
        = ui::wrappedLabel(QStringLiteral("搜索工业级通道（按端口自动筛选）"), {}, body);
    m_query = new QLineEdit(catalogChannelText(m.channel()), body);
    m_query->setObjectName(QStringLiteral("architecture-channel-catalog-query"));
    m_query->setPlaceholderText(QStringLiteral("输入管理、审批、付款、交接、通知等"));
    m_query->setAccessibleName(QStringLiteral("搜索工业级通道（按端口自动筛选）"));
    m_query->setClearButtonEnabled(false);
    queryLabel->setBuddy(m_query);
    m_suggestionModel = new QStringListModel(this);
    m_completer = new QCompleter(m_suggestionModel, this);
    // The model already holds the search results. The default prefix filter would hide hits whose
    // shown text does not begin with the typed words.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_query->setCompleter(m_completer);
    styleSuggestionPopup(m_completer);
    layout->addWidget(queryLabel);
    layout->addWidget(m_query);
    // textEdited comes only from typing, so the setText in pickChannel does not start another
    // search.
    connect(m_query, &QLineEdit::textEdited, this, &ArchitectureConnectionDialog::searchChannels);
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this,
            &ArchitectureConnectionDialog::pickChannel);

    // 2. The catalog channel.
    auto* box = new QFrame(body);
    box->setObjectName(QStringLiteral("dialogBox"));
    auto* boxLayout = new QVBoxLayout(box);
    // The four labels stay empty until showChannel fills them at the end of the constructor and
    // again after each pick.
    m_channelName = ui::wrappedLabel(QString(), {}, box, "dialogHeading");
    m_channelId = ui::wrappedLabel(QString(), {}, box, "dialogMuted");
    m_channelAbilities = ui::wrappedLabel(QString(), {}, box, "dialogMuted");
    m_channelRisk = ui::wrappedLabel(QString(), {}, box, "dialogMuted");
    for (QLabel* l : {m_channelName, m_channelId, m_channelAbilities, m_channelRisk})
        boxLayout->addWidget(l);
    layout->addWidget(box);

    // 3-4.
    m_label = lineField(layout, QStringLiteral("企业显示名称（可改名）"),
                        QStringLiteral("词典能力保持不变，企业可修改显示名称"),
                        QStringLiteral("architecture-edge-label"), &m.label, body);
    auto* colorRow = new QHBoxLayout();
    auto* dot = new QLabel(body);
    // A square of 12 with a corner radius of 6 shows as a round dot.
    dot->setFixedSize(12, 12);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(m.start().color));
    ui::markDecorative(dot);
    colorRow->addWidget(dot);
    colorRow->addWidget(
        ui::wrappedLabel(QStringLiteral("同一岗位之间可建立多条独立通道；颜色自动分配并编织显示。"),
                         {}, body, "dialogMuted"),
        1);
    layout->addLayout(colorRow);

    // 5. The run protocol.
    layout->addWidget(ui::wrappedLabel(QStringLiteral("通道运行协议"), {}, body, "dialogHeading"));
    auto* lists = new QHBoxLayout();
    // Each tuple holds pointers, so the choice tables are not copied and each list writes straight
    // into its own model field. The equal stretch gives the three columns the same share of the
    // width.
    for (auto [label, key, choices, value] :
         {std::tuple{QStringLiteral("关系基数"), QStringLiteral("architecture-channel-cardinality"),
                     &cardinalityChoices(), &m.cardinality},
          std::tuple{QStringLiteral("路由方式"), QStringLiteral("architecture-channel-routing"),
                     &routingModeChoices(), &m.routingMode},
          std::tuple{QStringLiteral("触发方式"),
                     QStringLiteral("architecture-channel-trigger-type"), &triggerTypeChoices(),
                     &m.triggerType}}) {
        auto* column = new QVBoxLayout();
        choiceList(label, key, *choices, value, body, column);
        lists->addLayout(column, 1);
    }
    layout->addLayout(lists);
    lineField(layout, QStringLiteral("正向动作"), QStringLiteral("例如：提交客户方案"),
              QStringLiteral("architecture-channel-forward"), &m.forwardAction, body);
    lineField(layout, QStringLiteral("返回动作"), QStringLiteral("例如：退回补充资料"),
              QStringLiteral("architecture-channel-return"), &m.returnAction, body);
    multiField(layout, QStringLiteral("传递内容（每行一项）"),
               QStringLiteral("客户资料\n初版方案\n附件"),
               QStringLiteral("architecture-channel-flow-items"), &m.flowItemsText, body);
    multiField(layout, QStringLiteral("必填字段（每行一项）"), QStringLiteral("客户ID\n方案版本"),
               QStringLiteral("architecture-channel-required-fields"), &m.requiredFieldsText, body);
    multiField(layout, QStringLiteral("操作权限（每行一项）"), QStringLiteral("查看\n编辑\n审批"),
               QStringLiteral("architecture-channel-permissions"), &m.permissionsText, body);
    QLineEdit* response
        = lineField(layout, QStringLiteral("响应 SLA（分钟）"), QString(),
                    QStringLiteral("architecture-channel-response-sla"), &m.responseSlaText, body);
    QLineEdit* completion = lineField(layout, QStringLiteral("完成 SLA（分钟）"), QString(),
                                      QStringLiteral("architecture-channel-completion-sla"),
                                      &m.completionSlaText, body);
    // A hint for input methods such as on-screen keyboards, not a validator: the model receives
    // the minutes as text, just as they were entered.
    response->setInputMethodHints(Qt::ImhDigitsOnly);
    completion->setInputMethodHints(Qt::ImhDigitsOnly);
    lineField(layout, QStringLiteral("超时动作"), QStringLiteral("提醒、升级或转交"),
              QStringLiteral("architecture-channel-timeout-action"), &m.timeoutAction, body);

    // 9. Flags.
    auto* flags = new QWidget(body);
    auto* flow = new ui::FlowRow(6, flags);
    // The index ties together the caption, the object name and the slot in the model's flags, so
    // the order of the captions has to match the order of the flags.
    for (int i = 0; i < ConnectionDialogModel::flagCount; ++i) {
        auto* chip = new QPushButton(ConnectionDialogModel::flagTexts()[std::size_t(i)], flags);
        chip->setObjectName(QStringLiteral("architecture-channel-flag-%1").arg(i));
        chip->setCheckable(true);
        // Set before the connection is made on purpose: the handler uses m_escalation, which is
        // created only after this loop, so a chip that starts checked must not trigger it.
        chip->setChecked(m.flags[std::size_t(i)]);
        chip->setProperty("chip", true);
        connect(chip, &QPushButton::toggled, this, [this, i](bool on) {
            m_model->flags[std::size_t(i)] = on;
            if (i == ConnectionDialogModel::escalation)
                m_escalation->setVisible(on);
        });
        flow->addWidget(chip);
    }
    layout->addWidget(flags);

    // 10. Escalation positions, shown while escalation is on.
    m_escalation = new QWidget(body);
    auto* escalationLayout = new QVBoxLayout(m_escalation);
    escalationLayout->setContentsMargins(0, 0, 0, 0);
    multiField(escalationLayout, QStringLiteral("升级岗位ID（每行一项）"),
               QStringLiteral("选择或填写画布中的岗位实例ID"),
               QStringLiteral("architecture-channel-escalation-roles"), &m.escalationRolesText,
               m_escalation);
    // The initial state of the chip was never reported to the handler, so the visibility is set
    // here once. Switching the flag off later only hides the field; its text stays in the model.
    m_escalation->setVisible(m.flags[ConnectionDialogModel::escalation]);
    layout->addWidget(m_escalation);
    layout->addStretch(1);
    scroll->setWidget(body);
    // Only the form scrolls. The title above and the buttons below belong to the outer layout and
    // stay in view.
    outer->addWidget(scroll, 1);

    QPushButton* ok = ui::addDialogButtonRow(
        this, outer, QStringLiteral("architecture-channel-cancel"),
        m.editing() ? QStringLiteral("保存修改") : QStringLiteral("建立连接"),
        QStringLiteral("architecture-channel-save"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    showChannel();
    resize(680, 690);
}

ArchitectureConnectionDialog::~ArchitectureConnectionDialog() = default;

void ArchitectureConnectionDialog::searchChannels(const QString& text)
{
    // Kept as a member because pickChannel receives only the shown text and has to find the
    // channel behind it. Each search replaces the previous results.
    m_suggestions = m_editor ? m_editor->searchChannels(text, 30, m_from.port, m_to.port)
                             : std::vector<EnterpriseChannelDefinition>{};
    QStringList shown;
    for (const EnterpriseChannelDefinition& channel : m_suggestions)
        shown << catalogChannelText(channel);
    // An empty result still clears the old suggestions, but no popup is requested for it.
    m_suggestionModel->setStringList(shown);
    if (!shown.isEmpty())
        m_completer->complete();
}

void ArchitectureConnectionDialog::pickChannel(const QString& shown)
{
    // The text is built by the same function that filled the list, so the comparison is exact. The
    // first match wins, and a text that matches nothing changes nothing.
    for (const EnterpriseChannelDefinition& channel : m_suggestions) {
        if (catalogChannelText(channel) == shown) {
            // Must come first, since the label and the panel are read back from the model.
            m_model->pickChannel(channel);
            // This fires textChanged, which writes the same label back into the model. No search
            // runs meanwhile, so m_suggestions, which channel refers into, is not replaced during
            // the loop.
            m_label->setText(m_model->label);
            m_query->setText(shown);
            showChannel();
            return;
        }
    }
}

// Reads everything from the model, so it has to be called after each change of the channel;
// nothing updates the panel by itself.
void ArchitectureConnectionDialog::showChannel()
{
    const EnterpriseChannelDefinition& c = m_model->channel();
    m_channelName->setText(c.display_name);
    m_channelId->setText(QStringLiteral("词典ID：") + c.id);
    m_channelAbilities->setText(m_model->capabilityLine());
    m_channelRisk->setText(m_model->riskLine());
}

}  // namespace taliro::enterprise
