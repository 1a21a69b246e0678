#include "features/enterprise/architecture_inspector.h"

#include "core/enterprise_canvas/architecture_edit_rules.h"
#include "core/enterprise_canvas/architecture_editor.h"
#include "core/enterprise_canvas/channel_run_rules.h"
#include "core/enterprise_canvas/position_dialog_model.h"
#include "ui/accessibility.h"
#include "ui/glyph_icons.h"
#include "ui/layout/flow_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace taliro::enterprise {

using namespace canvas;

namespace {

const char* kStyle = R"(
#architectureInspectorScroll, #architectureInspectorBody { background: transparent; border: none; }
QLabel { color: #D6E4F0; font-size: 12px; background: transparent; }
QLabel#inspectorHeading { color: #8FA6BD; font-size: 12px; font-weight: 700; }
QLabel#inspectorTitle { color: #F1F6FB; font-size: 20px; font-weight: 800; }
QLabel#inspectorMuted { color: #8FA6BD; font-size: 12px; }
QLabel#inspectorHint { color: #8FA6BD; font-size: 13px; }
QLabel#inspectorDetailLabel { color: #7F93A8; }
QLabel#inspectorDetailValue { color: #E6EEF6; font-weight: 600; }
QLabel#inspectorChip { color: #CFF6FF; background: #173D5B; border-radius: 10px; padding: 3px 8px; }
QPushButton { color: #D6E4F0; background: transparent; border: 1px solid #1E3A55; border-radius: 10px;
  padding: 7px 12px; font-size: 12px; font-weight: 600; }
QPushButton:hover { background: #15314B; }
QPushButton:focus { border: 1px solid #52DDFF; }
QPushButton#inspectorDelete { color: #FF829B; border-color: #5A2A3A; }
QPushButton[filled="true"] { color: #071321; background: #52DDFF; border: none; }
QFrame[runCard="true"] { background: #0E2133; border-radius: 10px; }
)";

QLabel* label(const QString& text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

QWidget* detailRow(const QString& name, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(label(name, "inspectorDetailLabel", row));
    layout->addStretch(1);
    QLabel* shown = label(value, "inspectorDetailValue", row);
    shown->setWordWrap(false);
    layout->addWidget(shown);
    return row;
}

QString nodeTitle(const EnterpriseCanvasController& controller, const QString& id, const QString& fallback)
{
    const int index = controller.nodeIndex(id);
    return index < 0 ? fallback : textOf(controller.nodes()[static_cast<std::size_t>(index)], "title");
}

QString colorName(quint32 argb)
{
    return QColor::fromRgba(argb).name(QColor::HexRgb);
}

}  // namespace

ArchitectureInspector::ArchitectureInspector(EnterpriseCanvasController* controller, ArchitectureEditor* editor,
                                             QWidget* parent)
    : QFrame(parent), m_controller(controller), m_editor(editor)
{
    setObjectName(QStringLiteral("architecture-inspector"));
    setStyleSheet(QString::fromLatin1(kStyle));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("architectureInspectorScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(m_scroll);

    // Several changes of one step (records, selection, runs) rebuild the view once.
    const auto queue = [this] {
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_refreshQueued = false;
            refresh();
        });
    };
    connect(controller, &EnterpriseCanvasController::selectionChanged, this, queue);
    connect(controller, &EnterpriseCanvasController::recordsReset, this, queue);
    connect(controller, &EnterpriseCanvasController::channelRunsChanged, this, queue);
    // An edit of the shown position; not the steps of a card drag, which change no detail.
    connect(controller, &EnterpriseCanvasController::nodeChanged, this, [this, queue](int index) {
        const EnterpriseCanvasController* c = m_controller;
        if (c && !c->draggingNodeId() && c->selectedNodeId() && c->nodeIndex(*c->selectedNodeId()) == index)
            queue();
    });
    refresh();
}

void ArchitectureInspector::refresh()
{
    if (!m_controller)
        return;
    const int keepScroll = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    if (m_body)
        m_body->deleteLater();
    m_body = new QWidget(m_scroll);
    m_body->setObjectName(QStringLiteral("architectureInspectorBody"));
    const EnterpriseCanvasController& c = *m_controller;
    int edgeIndex = -1;
    if (const auto& edgeId = c.selectedEdgeId()) {
        for (std::size_t i = 0; i < c.edges().size(); ++i) {
            if (idOf(c.edges()[i]) == *edgeId) {
                edgeIndex = static_cast<int>(i);
                break;
            }
        }
    }
    const int nodeIndex = c.selectedNodeId() ? c.nodeIndex(*c.selectedNodeId()) : -1;
    if (edgeIndex >= 0)
        showBundle(edgeIndex);
    else if (nodeIndex >= 0)
        showPosition(nodeIndex);
    else
        showHint();
    m_scroll->setWidget(m_body);
    m_scroll->verticalScrollBar()->setValue(keepScroll);
}

void ArchitectureInspector::showHint()
{
    auto* layout = new QVBoxLayout(m_body);
    layout->addStretch(1);
    for (const QString& line : {QStringLiteral("选择岗位查看详情"), QStringLiteral("或从岗位端口开始连线")}) {
        QLabel* hint = label(line, "inspectorHint", m_body);
        hint->setAlignment(Qt::AlignCenter);
        layout->addWidget(hint);
    }
    layout->addStretch(1);
}

void ArchitectureInspector::showPosition(int nodeIndex)
{
    const EnterpriseCanvasController& c = *m_controller;
    const JsonObject& node = c.nodes()[static_cast<std::size_t>(nodeIndex)];
    const QString id = idOf(node);
    auto* layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(8);
    layout->addWidget(label(QStringLiteral("岗位详情"), "inspectorHeading", m_body));
    layout->addWidget(label(textOf(node, "title"), "inspectorTitle", m_body));
    layout->addWidget(label(textOf(node, "level", QStringLiteral("B1")) + QStringLiteral(" · 容量 ") +
                                textOf(node, "capacity", QStringLiteral("1")) + QStringLiteral(" 人"),
                            "inspectorMuted", m_body));
    const QString templateCode = textOf(node, "capabilityTemplateCode");
    const QStringList employees = listOf(field(node, "employeeIds"));
    layout->addWidget(detailRow(QStringLiteral("连接关系"), QString::number(nodeEdgeCount(c.edges(), id)) + QStringLiteral(" 条"), m_body));
    layout->addWidget(detailRow(QStringLiteral("启用权限"),
                                QString::number(listOf(field(node, "permissionIds")).size()) + QStringLiteral(" 项"), m_body));
    layout->addWidget(detailRow(QStringLiteral("能力模板"), templateCode.isEmpty() ? QStringLiteral("未配置") : templateCode, m_body));
    layout->addWidget(detailRow(QStringLiteral("数据范围"),
                                dataScopeLabel(textOf(node, "dataScope", QStringLiteral("self"))), m_body));
    layout->addWidget(detailRow(QStringLiteral("已分配人员"), QString::number(employees.size()) + QStringLiteral(" 人"), m_body));
    if (!employees.isEmpty()) {
        const MemberDirectory directory(c.document() ? *c.document() : JsonObject{});
        auto* chips = new QWidget(m_body);
        auto* flow = new ui::FlowRow(6, chips);
        for (const QString& employee : employees)
            flow->addWidget(label(QStringLiteral("👤 ") + directory.name(employee), "inspectorChip", chips));
        layout->addWidget(chips);
    }
    layout->addSpacing(6);
    layout->addWidget(label(QStringLiteral("职责"), "inspectorHeading", m_body));
    const QStringList duties = listOf(field(node, "responsibilities"));
    layout->addWidget(label(duties.isEmpty() ? QStringLiteral("尚未填写") : duties.join(u'\n'), nullptr, m_body));
    layout->addSpacing(8);
    auto* edit = new QPushButton(QStringLiteral("编辑岗位"), m_body);
    edit->setObjectName(QStringLiteral("architecture-edit-node"));
    edit->setIcon(ui::glyphIcon(ui::Glyph::task, QColor(0xD6, 0xE4, 0xF0)));
    auto* remove = new QPushButton(QStringLiteral("删除岗位"), m_body);
    remove->setObjectName(QStringLiteral("inspectorDelete"));
    remove->setIcon(ui::glyphIcon(ui::Glyph::close, QColor(0xFF, 0x82, 0x9B)));
    QPointer<ArchitectureEditor> editor = m_editor;
    connect(edit, &QPushButton::clicked, this, [editor, id] {
        if (editor)
            editor->editNode(id);
    });
    connect(remove, &QPushButton::clicked, this, [editor, id] {
        if (editor)
            editor->deleteNode(id);
    });
    layout->addWidget(edit);
    layout->addWidget(remove);
    layout->addStretch(1);
}

void ArchitectureInspector::showBundle(int edgeIndex)
{
    const EnterpriseCanvasController& c = *m_controller;
    const JsonObject& selected = c.edges()[static_cast<std::size_t>(edgeIndex)];
    const std::vector<int> bundle = bundleOf(c.edges(), selected);
    const QString fromNode = textOf(selected, "sourceNodeId");
    const QString toNode = textOf(selected, "targetNodeId");
    const QString fromPort = sourcePortOf(selected);
    const QString toPort = targetPortOf(selected);
    auto* layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(8);
    layout->addWidget(label(QStringLiteral("通道束 ") + QString::number(bundle.size()) + QStringLiteral(" 条"),
                            "inspectorTitle", m_body));
    layout->addWidget(label(nodeTitle(c, fromNode, QStringLiteral("来源岗位")) + QStringLiteral(" → ") +
                                nodeTitle(c, toNode, QStringLiteral("目标岗位")),
                            "inspectorDetailValue", m_body));
    layout->addWidget(label(QStringLiteral("每条颜色代表一条独立关系或业务通道。视觉上自动编织，数据和执行规则彼此独立。"),
                            "inspectorMuted", m_body));
    auto* add = new QPushButton(QStringLiteral("新增同向通道"), m_body);
    add->setObjectName(QStringLiteral("architecture-add-bundled-channel"));
    QPointer<ArchitectureEditor> editor = m_editor;
    connect(add, &QPushButton::clicked, this, [editor, fromNode, fromPort, toNode, toPort] {
        if (editor)
            editor->createConnection({fromNode, fromPort}, {toNode, toPort});
    });
    layout->addWidget(add);
    for (int index : bundle)
        layout->addWidget(channelCard(index, fromNode, fromPort, toNode, toPort));
    layout->addStretch(1);
}

QWidget* ArchitectureInspector::channelCard(int edgeIndex, const QString& fromNode, const QString& fromPort,
                                            const QString& toNode, const QString& toPort)
{
    const EnterpriseCanvasController& c = *m_controller;
    const JsonObject& edge = c.edges()[static_cast<std::size_t>(edgeIndex)];
    const QString id = idOf(edge);
    const QColor color = QColor::fromRgba(channelColor(edge));
    auto* card = new QFrame(m_body);
    card->setObjectName(QStringLiteral("architecture-channel-") + id);
    QColor outline = color;
    outline.setAlphaF(0.55);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid rgba(%2,%3,%4,%5); border-radius: 12px; background: #0C1D2E; }")
                            .arg(card->objectName())
                            .arg(outline.red())
                            .arg(outline.green())
                            .arg(outline.blue())
                            .arg(outline.alphaF()));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    auto* head = new QHBoxLayout();
    auto* dot = new QLabel(card);
    dot->setFixedSize(10, 10);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(colorName(channelColor(edge))));
    ui::markDecorative(dot);
    head->addWidget(dot);
    head->addWidget(label(channelLabel(edge), "inspectorDetailValue", card), 1);
    layout->addLayout(head);
    const auto catalog = c.catalog();
    layout->addWidget(label(channelCatalogLabel(edge, catalog ? &*catalog : nullptr) + QStringLiteral(" · ") +
                                channelCategoryLabel(field(edge, "category")),
                            "inspectorMuted", card));
    auto* trigger = new QPushButton(QStringLiteral("触发通道"), card);
    trigger->setObjectName(QStringLiteral("architecture-trigger-channel-") + id);
    trigger->setProperty("filled", true);
    QPointer<ArchitectureEditor> editor = m_editor;
    const JsonObject edgeCopy = edge;
    connect(trigger, &QPushButton::clicked, this, [editor, edgeCopy] {
        if (editor)
            editor->triggerChannel(edgeCopy);
    });
    layout->addWidget(trigger);
    auto* row = new QHBoxLayout();
    auto* edit = new QPushButton(QStringLiteral("编辑"), card);
    edit->setObjectName(QStringLiteral("architecture-edit-channel-") + id);
    auto* remove = new QPushButton(QStringLiteral("删除"), card);
    remove->setObjectName(QStringLiteral("architecture-delete-channel-") + id);
    connect(edit, &QPushButton::clicked, this, [editor, edgeCopy, fromNode, fromPort, toNode, toPort] {
        if (editor)
            editor->createConnection({fromNode, fromPort}, {toNode, toPort}, edgeCopy);
    });
    connect(remove, &QPushButton::clicked, this, [editor, id] {
        if (editor)
            editor->deleteEdge(id);
    });
    row->addWidget(edit);
    row->addWidget(remove);
    layout->addLayout(row);
    for (int run : runsOfChannel(c.channelRuns(), id))
        layout->addWidget(runCard(run));
    return card;
}

QWidget* ArchitectureInspector::runCard(int runIndex)
{
    const JsonObject& run = m_controller->channelRuns()[static_cast<std::size_t>(runIndex)];
    const QString id = idOf(run);
    auto* card = new QFrame(m_body);
    card->setObjectName(QStringLiteral("architecture-channel-run-") + id);
    card->setProperty("runCard", true);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(4);
    auto* head = new QHBoxLayout();
    QLabel* business = label(textOf(run, "businessId"), "inspectorDetailValue", card);
    head->addWidget(business, 1);
    head->addWidget(label(channelRunStatusLabel(runStatus(run)), "inspectorChip", card));
    layout->addLayout(head);
    const QString summary = textOf(run, "summary").trimmed();
    if (!summary.isEmpty())
        layout->addWidget(label(textOf(run, "summary"), nullptr, card));
    layout->addWidget(label(runReceiversLine(run), "inspectorMuted", card));
    const std::vector<RunAction> actions = runActions(run);
    if (!actions.empty()) {
        auto* row = new QHBoxLayout();
        QPointer<ArchitectureEditor> editor = m_editor;
        bool first = true;
        for (const RunAction& action : actions) {
            auto* button = new QPushButton(action.text, card);
            button->setObjectName(QStringLiteral("architecture-channel-run-") + id + u'-' + action.action);
            if (first && action.action != QLatin1String("escalate") && action.action != QLatin1String("reject"))
                button->setProperty("filled", true);
            first = false;
            const JsonObject runCopy = run;
            const QString name = action.action;
            connect(button, &QPushButton::clicked, this, [editor, runCopy, name] {
                if (editor)
                    editor->runChannelAction(runCopy, name);
            });
            row->addWidget(button);
        }
        row->addStretch(1);
        layout->addLayout(row);
    }
    return card;
}

}  // namespace taliro::enterprise
