/*
 * Fills a scrollable column from the controller's selection: a found edge gives a bundle view,
 * otherwise a found node gives a details page, and with neither a hint is shown. Controller
 * signals do not redraw directly but queue one refresh() on the event loop. The details page and
 * the hint are built as new widgets, while the bundle view stays and hands edges and runs down to
 * ChannelCard and RunCard, which are reused by id and skip work when their record is unchanged.
 * Clicks travel the other way, from the buttons to the ArchitectureEditor through guarded
 * pointers.
 */
#include "features/enterprise/architecture_inspector.h"

#include "core/enterprise_canvas/architecture_edit_rules.h"
#include "core/enterprise_canvas/architecture_editor.h"
#include "core/enterprise_canvas/channel_run_rules.h"
#include "core/enterprise_canvas/position_dialog_model.h"
#include "ui/accessibility.h"
#include "ui/glyph_icons.h"
#include "ui/labels.h"
#include "ui/layout/flow_row.h"
#include "ui/theme/theme.h"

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

// The @ names are theme tokens, which ui::theme::sheet() must resolve before the sheet is set.
// Selectors with # match object names and those in brackets match dynamic properties, so renaming
// either in the code below loses the style without any error.
const char* kStyle = R"(
#architectureInspectorScroll, #architectureInspectorBody { background: transparent; border: none; }
QLabel { color: @canvas.text; font-size: @size.caption; background: transparent; }
QLabel#inspectorHeading { color: @canvas.mutedText; font-size: @size.caption; font-weight: @weight.bold; }
QLabel#inspectorTitle { color: @canvas.title; font-size: @size.figure; font-weight: @weight.extraBold; }
QLabel#inspectorMuted { color: @canvas.mutedText; font-size: @size.caption; }
QLabel#inspectorHint { color: @canvas.mutedText; font-size: @size.small; }
QLabel#inspectorDetailLabel { color: @canvas.faintText; }
QLabel#inspectorDetailValue { color: @canvas.heading; font-weight: @weight.semiBold; }
QLabel#inspectorChip { color: @canvas.onHighlight; background: @canvas.highlight; border-radius: 10px; padding: 3px 8px; }
QPushButton { color: @canvas.text; background: transparent; border: 1px solid @canvas.outline; border-radius: 10px;
  padding: 7px 12px; font-size: @size.caption; font-weight: @weight.semiBold; }
QPushButton:hover { background: @canvas.hover; }
QPushButton[keyboardFocus="true"]:focus { border: 1px solid @canvas.accent; }
QPushButton#inspectorDelete { color: @canvas.danger; border-color: @canvas.dangerOutline; }
QPushButton[filled="true"] { color: @canvas.onAccent; background: @canvas.accent; border: none; }
QFrame[runCard="true"] { background: @canvas.inset; border-radius: 10px; }
)";

// The stretch pushes the value to the right edge. Word wrap is switched off for the value only, so
// it stays on one line while a long name may wrap.
QWidget* detailRow(const QString& name, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(ui::wrappedLabel(name, {}, row, "inspectorDetailLabel"));
    layout->addStretch(1);
    QLabel* shown = ui::wrappedLabel(value, {}, row, "inspectorDetailValue");
    shown->setWordWrap(false);
    layout->addWidget(shown);
    return row;
}

// The fallback stands in only for an id that has no node. A node that exists but has no title does
// not get it.
QString nodeTitle(const EnterpriseCanvasController& controller, const QString& id,
                  const QString& fallback)
{
    const int index = controller.nodeIndex(id);
    return index < 0 ? fallback
                     : textOf(controller.nodes()[static_cast<std::size_t>(index)], "title");
}

// Drops the alpha, so the result has the #rrggbb form: 0xFF336699 gives "#336699".
QString colorName(quint32 argb)
{
    return QColor::fromRgba(argb).name(QColor::HexRgb);
}

// Sets a label's text only when it differs, so an unchanged card is not laid out again.
void setText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

// Puts the widgets into the layout in this order, moving only when the order differs.
void arrange(QVBoxLayout* layout, const std::vector<QWidget*>& widgets)
{
    // Expects cards no longer wanted to be out of the layout already, which the callers ensure by
    // dropping them first. A different count settles the matter, otherwise each slot is compared
    // with the widget wanted there.
    bool same = layout->count() == static_cast<int>(widgets.size());
    for (std::size_t i = 0; same && i < widgets.size(); ++i)
        same = layout->itemAt(static_cast<int>(i))->widget() == widgets[i];
    if (same)
        return;
    // addWidget() appends, so all are taken out before the first goes back in. With A, B shown and
    // B, A wanted, slot 0 differs, both leave, then B and A are appended. A new card is not in the
    // layout yet, and removing it does nothing.
    for (QWidget* widget : widgets)
        layout->removeWidget(widget);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
}

// Takes a card out of the inspector at once and deletes it once control returns to the event
// loop (one of its buttons may be the sender of what led here).
void dropCard(QWidget* card)
{
    card->hide();
    if (QWidget* parent = card->parentWidget(); parent && parent->layout())
        parent->layout()->removeWidget(card);
    // The cards sit in a nested layout, which removeWidget() on the parent's top layout does not
    // search. Losing the parent makes Qt take the card out of nested layouts too. From here on no
    // parent would delete it, so deleteLater() must follow.
    card->setParent(nullptr);
    card->deleteLater();
}

// The ends of the selected bundle, which every card of it shares.
struct BundleEnds
{
    // "From" is the source and "to" the target of the selected edge. Both pairs go to
    // createConnection() in that order, so swapping them would turn a new channel round.
    QString fromNode, fromPort, toNode, toPort;
};

// One run of a channel: business number, status, summary, receivers and the run's actions.
class RunCard : public QFrame
{
public:
    // Builds the frame with empty labels and no buttons; setRun() must follow before the card says
    // anything.
    RunCard(QPointer<ArchitectureEditor> editor, const QString& id, QWidget* parent)
        : QFrame(parent), m_editor(std::move(editor)), m_id(id)
    {
        setObjectName(QStringLiteral("architecture-channel-run-") + id);
        // Object names differ by run id, so the inspector's style sheet finds these cards by this
        // property instead.
        setProperty("runCard", true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(4);
        auto* head = new QHBoxLayout();
        m_business = ui::wrappedLabel(QString(), {}, this, "inspectorDetailValue");
        head->addWidget(m_business, 1);
        m_status = ui::wrappedLabel(QString(), {}, this, "inspectorChip");
        head->addWidget(m_status);
        layout->addLayout(head);
        m_summary = ui::wrappedLabel(QString(), {}, this, nullptr);
        layout->addWidget(m_summary);
        m_receivers = ui::wrappedLabel(QString(), {}, this, "inspectorMuted");
        layout->addWidget(m_receivers);
        m_actionRow = new QHBoxLayout();
        layout->addLayout(m_actionRow);
    }

    void setRun(const JsonObject& run)
    {
        // A new card holds an empty m_run, so without m_shown an empty record would compare equal
        // and the labels would never be filled.
        if (m_shown && run == m_run)
            return;
        m_shown = true;
        // Stored even when the actions turn out the same, because buttons that are kept read m_run
        // at the click and must send the latest record.
        m_run = run;
        setText(m_business, textOf(run, "businessId"));
        setText(m_status, channelRunStatusLabel(runStatus(run)));
        // Trimming serves only this test; the text is shown as it stands. A blank summary hides
        // its label, so the layout leaves no gap for it.
        const bool hasSummary = !textOf(run, "summary").trimmed().isEmpty();
        setText(m_summary, hasSummary ? textOf(run, "summary") : QString());
        m_summary->setVisible(hasSummary);
        setText(m_receivers, runReceiversLine(run));
        setActions(runActions(run));
    }

private:
    void setActions(const std::vector<RunAction>& actions)
    {
        // Equal actions keep their buttons, and with them the keyboard focus. A new card starts
        // with an empty list, so a first run without actions also returns here.
        if (actions == m_actions)
            return;
        m_actions = actions;
        // takeAt() hands over the layout item but deleting that item does not delete its button,
        // so each needs its own step. The trailing stretch is an item without a widget. Buttons go
        // through dropCard() because the clicked one may still be running its handler.
        while (QLayoutItem* item = m_actionRow->takeAt(0)) {
            if (QWidget* button = item->widget())
                dropCard(button);
            delete item;
        }
        if (actions.empty())
            return;
        bool first = true;
        for (const RunAction& action : actions) {
            auto* button = new QPushButton(action.text, this);
            button->setObjectName(QStringLiteral("architecture-channel-run-") + m_id + u'-'
                                  + action.action);
            // Only the first button can be filled, and not if it escalates or rejects. With
            // "reject" first and another action second, neither is filled, as the flag is cleared
            // after the first in any case.
            if (first && action.action != QLatin1String("escalate")
                && action.action != QLatin1String("reject"))
                button->setProperty("filled", true);
            first = false;
            // The click comes long after the loop, when the list that action refers to is gone, so
            // the handler keeps its own copy of the name.
            const QString name = action.action;
            connect(button, &QPushButton::clicked, this, [this, name] {
                if (m_editor)
                    m_editor->runChannelAction(m_run, name);
            });
            m_actionRow->addWidget(button);
        }
        // Keeps the buttons together at the left instead of letting them spread over the row.
        m_actionRow->addStretch(1);
    }

    QPointer<ArchitectureEditor> m_editor;
    QString m_id;
    JsonObject m_run;
    bool m_shown = false;
    // The actions the present buttons were made from, kept to tell whether the row must be
    // rebuilt.
    std::vector<RunAction> m_actions;
    QLabel* m_business;
    QLabel* m_status;
    QLabel* m_summary;
    QLabel* m_receivers;
    QHBoxLayout* m_actionRow;
};

// One channel of the bundle: its colour, label, catalog entry and category, trigger, edit and
// delete, and the cards of its latest runs.
class ChannelCard : public QFrame
{
public:
    // The three buttons are made once and stay for the life of the card. Their handlers read
    // m_edge and m_ends at the click, so setChannel() can change both without connecting anything
    // again.
    ChannelCard(QPointer<ArchitectureEditor> editor, const QString& id, QWidget* parent)
        : QFrame(parent), m_editor(std::move(editor)), m_id(id)
    {
        setObjectName(QStringLiteral("architecture-channel-") + id);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->setSpacing(6);
        auto* head = new QHBoxLayout();
        m_dot = new QLabel(this);
        m_dot->setFixedSize(10, 10);
        ui::markDecorative(m_dot);
        head->addWidget(m_dot);
        m_label = ui::wrappedLabel(QString(), {}, this, "inspectorDetailValue");
        head->addWidget(m_label, 1);
        layout->addLayout(head);
        m_kind = ui::wrappedLabel(QString(), {}, this, "inspectorMuted");
        layout->addWidget(m_kind);
        auto* trigger = new QPushButton(QStringLiteral("触发通道"), this);
        trigger->setObjectName(QStringLiteral("architecture-trigger-channel-") + id);
        trigger->setProperty("filled", true);
        connect(trigger, &QPushButton::clicked, this, [this] {
            if (m_editor)
                m_editor->triggerChannel(m_edge);
        });
        layout->addWidget(trigger);
        auto* row = new QHBoxLayout();
        auto* edit = new QPushButton(QStringLiteral("编辑"), this);
        edit->setObjectName(QStringLiteral("architecture-edit-channel-") + id);
        auto* remove = new QPushButton(QStringLiteral("删除"), this);
        remove->setObjectName(QStringLiteral("architecture-delete-channel-") + id);
        // Handing over m_edge as the third argument makes this an edit; the bundle's add button
        // calls the same function with the same ends and no edge.
        connect(edit, &QPushButton::clicked, this, [this] {
            if (m_editor)
                m_editor->createConnection({m_ends.fromNode, m_ends.fromPort},
                                           {m_ends.toNode, m_ends.toPort}, m_edge);
        });
        connect(remove, &QPushButton::clicked, this, [this] {
            if (m_editor)
                m_editor->deleteEdge(m_id);
        });
        row->addWidget(edit);
        row->addWidget(remove);
        layout->addLayout(row);
        // Run cards get a layout of their own, so arrange() can count and reorder them without
        // touching the labels and buttons above.
        m_runList = new QVBoxLayout();
        m_runList->setContentsMargins(0, 0, 0, 0);
        m_runList->setSpacing(6);
        layout->addLayout(m_runList);
    }

    void setChannel(const JsonObject& edge, const BundleEnds& ends,
                    const EnterpriseCatalogSnapshot* catalog)
    {
        // Taken over before the comparison, since the ends come from the selected channel and not
        // from this card's edge, and the edit button sends them.
        m_ends = ends;
        if (!m_shown || edge != m_edge || catalog != m_catalog) {
            m_shown = true;
            m_edge = edge;
            m_catalog = catalog;
            const quint32 argb = channelColor(edge);
            // Setting a style sheet makes Qt style the card and its children again, so it happens
            // only for a new colour. m_color starts at 0, so the test for an empty sheet is what
            // lets a channel with colour 0 get its first outline.
            if (argb != m_color || styleSheet().isEmpty()) {
                m_color = argb;
                QColor outline = QColor::fromRgba(argb);
                // The outline is the channel's colour made translucent, while the dot below shows
                // it in full. 0xFF336699 gives a border of rgba(51,102,153) with alpha about 0.55
                // and a dot of #336699.
                outline.setAlphaF(0.55);
                // The selector names this one object because labels and run cards are QFrames too
                // and would otherwise get the same border. sheet() resolves the tokens first, then
                // arg() fills the numbered places.
                setStyleSheet(
                    ui::theme::sheet(
                        QStringLiteral(
                            "QFrame#%1 { border: 1px solid rgba(%2,%3,%4,%5); border-radius: 12px; "
                            "background: @canvas.disabledControl; }"))
                        .arg(objectName())
                        .arg(outline.red())
                        .arg(outline.green())
                        .arg(outline.blue())
                        .arg(outline.alphaF()));
                // A radius of 5 on the fixed size of 10 by 10 makes the dot round.
                m_dot->setStyleSheet(
                    QStringLiteral("background: %1; border-radius: 5px;").arg(colorName(argb)));
            }
            setText(m_label, channelLabel(edge));
            setText(m_kind,
                    channelCatalogLabel(edge, catalog) + QStringLiteral(" · ")
                        + channelCategoryLabel(field(edge, "category")));
        }
    }

    // The cards of these runs in this order: cards of runs still shown are kept and brought up
    // to date, the others dropped.
    void setRuns(const Records& runs, const std::vector<int>& shown)
    {
        // Cards still wanted move from m_runs to kept, so whatever stays in m_runs is out of date.
        // Going from runs 1, 2, 3 to 2, 3, 4 reuses the cards of 2 and 3, makes one for 4 and
        // drops that of 1.
        std::vector<QWidget*> order;
        QHash<QString, RunCard*> kept;
        for (const int index : shown) {
            // shown holds positions in runs, so the index they come from must have been built from
            // these same records; runIndex() sees to that.
            const JsonObject& run = runs[static_cast<std::size_t>(index)];
            const QString id = idOf(run);
            // A repeated id is passed over. Its card has already left m_runs, so a second one
            // would be made and would replace the first in kept, leaving that one without an
            // entry.
            if (kept.contains(id))
                continue;
            RunCard* card = m_runs.take(id);
            if (!card)
                card = new RunCard(m_editor, id, this);
            card->setRun(run);
            kept.insert(id, card);
            order.push_back(card);
        }
        // Must come before arrange(), which would otherwise find the old cards still in the
        // layout.
        for (RunCard* card : std::as_const(m_runs))
            dropCard(card);
        m_runs = std::move(kept);
        arrange(m_runList, order);
    }

private:
    QPointer<ArchitectureEditor> m_editor;
    QString m_id;
    JsonObject m_edge;
    BundleEnds m_ends;
    const EnterpriseCatalogSnapshot* m_catalog = nullptr;
    bool m_shown = false;
    quint32 m_color = 0;
    QLabel* m_dot;
    QLabel* m_label;
    QLabel* m_kind;
    QVBoxLayout* m_runList;
    // For lookup by run id only; the cards belong to this widget as their Qt parent.
    QHash<QString, RunCard*> m_runs;
};

}  // namespace

// The inspector of the selected channel's bundle: its count and ends, "新增同向通道" and one card
// per channel, kept by channel id while the selection stays on a channel.
class BundleInspectorView : public QWidget
{
public:
    // Builds only the parts common to every bundle. refresh() calls setBundle() right after, which
    // fills the title, the route and the ends that the add button sends.
    BundleInspectorView(QPointer<ArchitectureEditor> editor, QWidget* parent)
        : QWidget(parent), m_editor(std::move(editor))
    {
        setObjectName(QStringLiteral("architectureInspectorBody"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(18, 18, 18, 18);
        layout->setSpacing(8);
        m_title = ui::wrappedLabel(QString(), {}, this, "inspectorTitle");
        layout->addWidget(m_title);
        m_route = ui::wrappedLabel(QString(), {}, this, "inspectorDetailValue");
        layout->addWidget(m_route);
        layout->addWidget(ui::wrappedLabel(
            QStringLiteral(
                "每条颜色代表一条独立关系或业务通道。视觉上自动编织，数据和执行规则彼此独立。"),
            {}, this, "inspectorMuted"));
        auto* add = new QPushButton(QStringLiteral("新增同向通道"), this);
        add->setObjectName(QStringLiteral("architecture-add-bundled-channel"));
        connect(add, &QPushButton::clicked, this, [this] {
            if (m_editor)
                m_editor->createConnection({m_ends.fromNode, m_ends.fromPort},
                                           {m_ends.toNode, m_ends.toPort});
        });
        layout->addWidget(add);
        m_cardList = new QVBoxLayout();
        m_cardList->setContentsMargins(0, 0, 0, 0);
        m_cardList->setSpacing(8);
        layout->addLayout(m_cardList);
        // Takes up the spare height, so the cards stay at the top of a tall column.
        layout->addStretch(1);
    }

    // edgeIndex must be a valid position in c.edges(), and runs must index c.channelRuns();
    // neither is checked here.
    void setBundle(const EnterpriseCanvasController& c, int edgeIndex, const ChannelRunIndex& runs)
    {
        const JsonObject& selected = c.edges()[static_cast<std::size_t>(edgeIndex)];
        const std::vector<int> bundle = bundleOf(c.edges(), selected);
        // Set before the loop, because each card receives a copy along with its edge.
        m_ends = {textOf(selected, "sourceNodeId"), sourcePortOf(selected),
                  textOf(selected, "targetNodeId"), targetPortOf(selected)};
        setText(m_title,
                QStringLiteral("通道束 ") + QString::number(bundle.size()) + QStringLiteral(" 条"));
        setText(m_route,
                nodeTitle(c, m_ends.fromNode, QStringLiteral("来源岗位")) + QStringLiteral(" → ")
                    + nodeTitle(c, m_ends.toNode, QStringLiteral("目标岗位")));
        // The catalog is optional; the cards get a pointer to the controller's own, or null when
        // it has none.
        const EnterpriseCatalogSnapshot* catalog = c.catalog() ? &*c.catalog() : nullptr;
        // The same bookkeeping by id as in ChannelCard::setRuns(). A channel that left the bundle
        // stays behind in m_cards and is dropped, taking its run cards along as its children.
        std::vector<QWidget*> order;
        QHash<QString, ChannelCard*> kept;
        for (const int index : bundle) {
            const JsonObject& edge = c.edges()[static_cast<std::size_t>(index)];
            const QString id = idOf(edge);
            if (kept.contains(id))
                continue;
            ChannelCard* card = m_cards.take(id);
            if (!card)
                card = new ChannelCard(m_editor, id, this);
            card->setChannel(edge, m_ends, catalog);
            // Called even when the edge is unchanged, since runs change independently of their
            // channel.
            card->setRuns(c.channelRuns(), runs.runsOf(id));
            kept.insert(id, card);
            order.push_back(card);
        }
        for (ChannelCard* card : std::as_const(m_cards))
            dropCard(card);
        m_cards = std::move(kept);
        arrange(m_cardList, order);
    }

private:
    QPointer<ArchitectureEditor> m_editor;
    BundleEnds m_ends;
    QLabel* m_title;
    QLabel* m_route;
    QVBoxLayout* m_cardList;
    QHash<QString, ChannelCard*> m_cards;
};

ArchitectureInspector::ArchitectureInspector(EnterpriseCanvasController* controller,
                                             ArchitectureEditor* editor, QWidget* parent)
    : QFrame(parent), m_controller(controller), m_editor(editor)
{
    setObjectName(QStringLiteral("architecture-inspector"));
    setStyleSheet(ui::theme::sheet(QString::fromLatin1(kStyle)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("architectureInspectorScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Its buttons take the focus, not the column (Tab scrolls it to the button it reaches).
    m_scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(m_scroll);

    // Several changes of one step (records, selection, runs) rebuild the view once.
    const auto queue = [this] {
        // If a reset, a new selection and new runs arrive in one step, the first starts the timer
        // and the other two return here.
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        // With this as context, Qt does not run the call if the inspector is destroyed first.
        QTimer::singleShot(0, this, [this] {
            // Cleared before refresh(), so a change signalled while it runs can queue another
            // round.
            m_refreshQueued = false;
            refresh();
        });
    };
    connect(controller, &EnterpriseCanvasController::selectionChanged, this, queue);
    connect(controller, &EnterpriseCanvasController::recordsReset, this, queue);
    connect(controller, &EnterpriseCanvasController::channelRunsChanged, this, [this, queue] {
        // Marked at once and not in the timer, so a direct refresh() before the timer fires also
        // rebuilds the index.
        m_runIndexStale = true;
        queue();
    });
    // An edit of the shown position; not the steps of a card drag, which change no detail.
    connect(controller, &EnterpriseCanvasController::nodeChanged, this, [this, queue](int index) {
        const EnterpriseCanvasController* c = m_controller;
        if (c && !c->draggingNodeId() && c->selectedNodeId()
            && c->nodeIndex(*c->selectedNodeId()) == index)
            queue();
    });
    // Runs directly, so the column has content before the first signal arrives.
    refresh();
}

void ArchitectureInspector::refresh()
{
    // Once the controller is gone, the view shown last simply stays.
    if (!m_controller)
        return;
    const EnterpriseCanvasController& c = *m_controller;
    // Stays -1 when no edge is selected or when the selected id has no record; both cases go on to
    // the position or the hint.
    int edgeIndex = -1;
    if (const auto& edgeId = c.selectedEdgeId()) {
        for (std::size_t i = 0; i < c.edges().size(); ++i) {
            if (idOf(c.edges()[i]) == *edgeId) {
                edgeIndex = static_cast<int>(i);
                break;
            }
        }
    }
    if (edgeIndex >= 0) {
        // The bundle view stays and is brought up to date in place.
        if (!m_bundle) {
            auto* view = new BundleInspectorView(m_editor, m_scroll);
            // setBody() clears m_bundle, so the pointer can be set only after it.
            setBody(view);
            m_bundle = view;
            m_scroll->setWidget(view);
        }
        m_bundle->setBundle(c, edgeIndex, runIndex());
        // Sent after every bundle update without checking whether a card or button is new, so
        // listeners must cope with repeats.
        Q_EMIT contentChanged();
        return;
    }
    const int nodeIndex = c.selectedNodeId() ? c.nodeIndex(*c.selectedNodeId()) : -1;
    // The hint says the same whatever the records: a hint shown stays.
    if (nodeIndex < 0 && m_hintShown)
        return;
    // Read before setBody() takes the old view out, while the scroll bar still reflects it.
    const int keepScroll
        = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    auto* body = new QWidget(m_scroll);
    body->setObjectName(QStringLiteral("architectureInspectorBody"));
    setBody(body);
    if (nodeIndex >= 0)
        showPosition(nodeIndex);
    else
        showHint();
    // Must follow setBody(), which resets the flag. Set earlier, it would be lost and the hint
    // rebuilt on each refresh.
    m_hintShown = nodeIndex < 0;
    // The body goes in after it is filled, because QScrollArea expects the widget's layout to
    // exist by then.
    m_scroll->setWidget(m_body);
    // Qt limits the value to the current range: a kept 300 with a maximum of 120 ends at 120.
    m_scroll->verticalScrollBar()->setValue(keepScroll);
    Q_EMIT contentChanged();
}

// Retires the old view and records the new one, but leaves it to the caller to put it into the
// scroll area. takeWidget() passes ownership here, and deletion waits for the event loop because a
// button of the old view may be the sender.
void ArchitectureInspector::setBody(QWidget* body)
{
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    // The old bundle view is about to be deleted, so a pointer left here would dangle.
    m_bundle = nullptr;
    m_hintShown = false;
    m_body = body;
}

// Needs a live controller, which refresh() has checked. The reference holds until the next
// rebuild. The count is compared as well as the flag and the document: an index over 12 runs is
// rebuilt when the controller holds 13, even if nothing else tells of it.
const ChannelRunIndex& ArchitectureInspector::runIndex()
{
    const EnterpriseCanvasController& c = *m_controller;
    if (m_runIndexStale || m_runIndexDocument != c.document()
        || m_runIndex.runCount() != c.channelRuns().size()) {
        m_runIndex = ChannelRunIndex(c.channelRuns());
        m_runIndexDocument = c.document();
        m_runIndexStale = false;
    }
    return m_runIndex;
}

// Like showPosition(), needs m_body to be new and without a layout. The stretches above and below
// centre the lines vertically.
void ArchitectureInspector::showHint()
{
    auto* layout = new QVBoxLayout(m_body);
    layout->addStretch(1);
    for (const QString& line :
         {QStringLiteral("选择岗位查看详情"), QStringLiteral("或从岗位端口开始连线")}) {
        QLabel* hint = ui::wrappedLabel(line, {}, m_body, "inspectorHint");
        hint->setAlignment(Qt::AlignCenter);
        layout->addWidget(hint);
    }
    layout->addStretch(1);
}

// Fills the page once from the record at nodeIndex, which must be valid. Nothing here is updated
// later; a change of the node leads to a whole new page.
void ArchitectureInspector::showPosition(int nodeIndex)
{
    const EnterpriseCanvasController& c = *m_controller;
    const JsonObject& node = c.nodes()[static_cast<std::size_t>(nodeIndex)];
    const QString id = idOf(node);
    auto* layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(8);
    layout->addWidget(ui::wrappedLabel(QStringLiteral("岗位详情"), {}, m_body, "inspectorHeading"));
    layout->addWidget(ui::wrappedLabel(textOf(node, "title"), {}, m_body, "inspectorTitle"));
    // A node with neither field reads "B1 · 容量 1 人".
    layout->addWidget(ui::wrappedLabel(
        textOf(node, "level", QStringLiteral("B1")) + QStringLiteral(" · 容量 ")
            + textOf(node, "capacity", QStringLiteral("1")) + QStringLiteral(" 人"),
        {}, m_body, "inspectorMuted"));
    const QString templateCode = textOf(node, "capabilityTemplateCode");
    const QStringList employees = listOf(field(node, "employeeIds"));
    layout->addWidget(
        detailRow(QStringLiteral("连接关系"),
                  QString::number(nodeEdgeCount(c.edges(), id)) + QStringLiteral(" 条"), m_body));
    layout->addWidget(detailRow(QStringLiteral("启用权限"),
                                QString::number(listOf(field(node, "permissionIds")).size())
                                    + QStringLiteral(" 项"),
                                m_body));
    layout->addWidget(detailRow(QStringLiteral("能力模板"),
                                templateCode.isEmpty() ? QStringLiteral("未配置") : templateCode,
                                m_body));
    // The default applies before the label is looked up, so a node without a scope shows the label
    // of "self".
    layout->addWidget(detailRow(QStringLiteral("数据范围"),
                                dataScopeLabel(textOf(node, "dataScope", QStringLiteral("self"))),
                                m_body));
    layout->addWidget(detailRow(QStringLiteral("已分配人员"),
                                QString::number(employees.size()) + QStringLiteral(" 人"), m_body));
    // The directory is made from the document only when there are names to look up, and once for
    // all chips.
    if (!employees.isEmpty()) {
        const MemberDirectory directory(c.document());
        auto* chips = new QWidget(m_body);
        auto* flow = new ui::FlowRow(6, chips);
        for (const QString& employee : employees)
            flow->addWidget(ui::wrappedLabel(QStringLiteral("👤 ") + directory.name(employee), {},
                                             chips, "inspectorChip"));
        layout->addWidget(chips);
    }
    layout->addSpacing(6);
    layout->addWidget(ui::wrappedLabel(QStringLiteral("职责"), {}, m_body, "inspectorHeading"));
    const QStringList duties = listOf(field(node, "responsibilities"));
    layout->addWidget(ui::wrappedLabel(
        duties.isEmpty() ? QStringLiteral("尚未填写") : duties.join(u'\n'), {}, m_body, nullptr));
    layout->addSpacing(8);
    auto* edit = new QPushButton(QStringLiteral("编辑岗位"), m_body);
    edit->setObjectName(QStringLiteral("architecture-edit-node"));
    edit->setIcon(ui::glyphIcon(ui::Glyph::task, ui::theme::color(ui::theme::canvas::kText)));
    auto* remove = new QPushButton(QStringLiteral("删除岗位"), m_body);
    remove->setObjectName(QStringLiteral("inspectorDelete"));
    remove->setIcon(ui::glyphIcon(ui::Glyph::close, ui::theme::color(ui::theme::canvas::kDanger)));
    // The page and the node's record may be replaced after it is built, so the handlers hold
    // copies of the id and the guarded pointer, not a reference to node.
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

}  // namespace taliro::enterprise
