/*
 * Builds the architecture page and keeps its widgets in step with one EnterpriseCanvasController.
 * Buttons call the controller, it signals what changed, and the page's handlers then update the
 * scenes, hints, counter and save button. The free canvas and the tree are two views on that
 * controller's records, and treeMode() picks the one that gets transforms and fits. The page also
 * shows the controller's questions and notices. The children of the canvas area overlap, so
 * layoutOverlays() places them by hand.
 */
#include "features/enterprise/enterprise_architecture_canvas_page.h"

#include "core/enterprise_canvas/architecture_editor.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_ai_panel.h"
#include "features/enterprise/architecture_canvas_scene.h"
#include "features/enterprise/architecture_dialog_host.h"
#include "features/enterprise/architecture_editing.h"
#include "features/enterprise/architecture_inspector.h"
#include "features/enterprise/architecture_tab_order.h"
#include "features/enterprise/architecture_tool_panel.h"
#include "features/enterprise/architecture_canvas_view.h"
#include "features/enterprise/architecture_version_dialog.h"
#include "ui/dialog_fit.h"
#include "ui/elided_label.h"
#include "ui/glyph_icons.h"
#include "ui/toast.h"
#include "ui/theme/theme.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace taliro::enterprise {

using namespace canvas;

namespace {

// The @ names are no Qt syntax, so the text has to pass through ui::theme::sheet() first. The #
// selectors match object names given to widgets in the code below, and renaming a widget there
// silently drops its style. A segment with keyboard focus gains a 1px border and gives up 1px of
// padding on each side (6/14 becomes 5/13), which keeps its text in place.
const char* kStyle = R"(
#architectureCanvasPage { background: @canvas.background; }
#architectureTopBarScroll { background: @canvas.panel; border: none; }
#architectureTopBar { background: @canvas.panel; border-bottom: 1px solid @canvas.divider; }
#architectureTopBar QLabel#architectureTitle { color: @canvas.title; font-size: @size.cardTitle; font-weight: @weight.extraBold; }
#architectureTopBar QLabel#architectureSubtitle { color: @canvas.mutedText; font-size: @size.caption; }
#architectureSegments { background: @canvas.inset; border: 1px solid @canvas.outline; border-radius: 12px; }
#architectureSegments QToolButton { color: @canvas.mutedText; background: transparent; border: none; border-radius: 9px;
  padding: 6px 14px; font-size: @size.small; font-weight: @weight.semiBold; }
#architectureSegments QToolButton:checked { color: @canvas.onAccent; background: @canvas.accent; }
#architectureSegments QToolButton[keyboardFocus="true"]:focus { outline: none; border: 1px solid @canvas.accentLight; padding: 5px 13px; }
#architectureTopBar QPushButton { color: @canvas.text; background: @canvas.control; border: 1px solid @canvas.outline; border-radius: 10px;
  padding: 7px 14px; font-size: @size.small; font-weight: @weight.semiBold; }
#architectureTopBar QPushButton:hover { background: @canvas.hover; }
#architectureTopBar QPushButton[keyboardFocus="true"]:focus { outline: none; border: 1px solid @canvas.accent; }
#architectureTopBar QPushButton:disabled { color: @canvas.disabledText; background: @canvas.disabledControl; border-color: @canvas.disabledOutline; }
#architectureTopBar QPushButton#architecture-save-button { color: white; background: @accent; border: 1px solid @canvas.primaryOutline; }
#architectureTopBar QPushButton#architecture-save-button:disabled { color: @canvas.faintText; background: @canvas.primaryDisabled; border-color: @canvas.primaryDisabledOutline; }
#architecturePendingHint { background: @canvas.highlight; border: 1px solid @canvas.accent; border-radius: 14px; }
#architecturePendingHint QLabel { color: @canvas.onHighlight; font-size: @size.caption; font-weight: @weight.semiBold; }
#architecturePendingHint QToolButton { color: @canvas.onHighlight; background: transparent; border: none; font-size: @size.body; }
#architectureToolPanel, #architectureInspector { background: @canvas.panel; border: none; }
#architectureToolPanel { border-right: 1px solid @canvas.divider; }
#architectureInspector { border-left: 1px solid @canvas.divider; }
#architectureToolbar { background: @canvas.floatingPanel; border: 1px solid @canvas.outline; border-radius: 14px; }
#architectureToolbar QToolButton { background: transparent; border: none; border-radius: 8px; padding: 4px; }
#architectureToolbar QToolButton:hover { background: @canvas.hover; }
#architectureToolbar QToolButton[keyboardFocus="true"]:focus { outline: none; border: 1px solid @canvas.accent; }
#architectureToolbar QLabel { color: @canvas.softText; font-size: @size.caption; }
#architectureToolbarSeparator { background: @canvas.outline; }
#architectureEmptyHint { background: transparent; }
#architectureEmptyHint QLabel#architectureEmptyTitle { color: @canvas.heading; font-size: @size.figure; font-weight: @weight.extraBold; }
#architectureEmptyHint QLabel#architectureEmptyText { color: @canvas.mutedText; font-size: @size.small; }
#architectureTreeNote { color: @canvas.softText; background: @canvas.floatingPanel; border: 1px solid @canvas.outline;
  border-radius: 12px; padding: 8px 12px; font-size: @size.caption; }
)";

enum class ToolIcon { zoomIn, zoomOut, fit, save, logo };

// The angle matters to the save icon alone: a negative one draws a check mark, zero or more draws
// a three-quarter ring turned by that many degrees.
QIcon toolIcon(ToolIcon kind, const QColor& color, int angle = 0)
{
    // 40 pixels at a ratio of 2 make a space of 20 by 20 units, so the coordinates below run from
    // 0 to 20 and the icon stays sharp on dense screens. The ratio has to be set before the
    // painter opens.
    QPixmap pixmap(QSize(40, 40));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const QRectF box(3, 3, 14, 14);
    switch (kind) {
    // Both zoom icons share the lens, the handle and the horizontal stroke; the vertical stroke
    // turns the minus into a plus.
    case ToolIcon::zoomIn:
    case ToolIcon::zoomOut:
        p.drawEllipse(QRectF(3, 3, 11, 11));
        p.drawLine(QPointF(12.5, 12.5), QPointF(17, 17));
        p.drawLine(QPointF(5.8, 8.5), QPointF(11.2, 8.5));
        if (kind == ToolIcon::zoomIn)
            p.drawLine(QPointF(8.5, 5.8), QPointF(8.5, 11.2));
        break;
    case ToolIcon::fit:
        p.drawPolyline(QPolygonF{{3, 7}, {3, 3}, {7, 3}});
        p.drawPolyline(QPolygonF{{13, 3}, {17, 3}, {17, 7}});
        p.drawPolyline(QPolygonF{{17, 13}, {17, 17}, {13, 17}});
        p.drawPolyline(QPolygonF{{7, 17}, {3, 17}, {3, 13}});
        p.drawRect(QRectF(7, 7, 6, 6));
        break;
    case ToolIcon::save:
        if (angle < 0) {
            p.drawPolyline(QPolygonF{{5, 10.5}, {8.5, 14}, {15, 6.5}});
        } else {
            pen.setWidthF(2);
            p.setPen(pen);
            // Qt counts arcs in sixteenths of a degree, counterclockwise, so the minus sign makes
            // the ring turn clockwise: at 30 degrees it starts at -480 and spans 4320.
            p.drawArc(box, -angle * 16, 270 * 16);
        }
        break;
    case ToolIcon::logo:
        break;
    }
    return QIcon(pixmap);
}

QPixmap logoTile()
{
    // 84 pixels at a ratio of 2 give 42 units, the fixed size of the label in buildTopBar() that
    // shows the tile.
    QPixmap pixmap(QSize(84, 84));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 42, 42);
    fill.setColorAt(0, ui::theme::color(ui::theme::canvas::kAccent));
    fill.setColorAt(1, ui::theme::color(ui::theme::canvas::kLogoEnd));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, 42, 42), 13, 13);
    // Three linked nodes.
    p.setPen(QPen(ui::theme::color(ui::theme::canvas::kGlassEdge, 230), 2));
    // The links come before the nodes, so that the circles cover the ends of the lines.
    p.drawLine(QPointF(21, 12), QPointF(12, 29));
    p.drawLine(QPointF(21, 12), QPointF(30, 29));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(21, 12), 4.5, 4.5);
    p.drawEllipse(QPointF(12, 29), 4.5, 4.5);
    p.drawEllipse(QPointF(30, 29), 4.5, 4.5);
    return pixmap;
}

// The button shows an icon and no text, so the tip doubles as the name that a screen reader
// speaks.
QToolButton* toolButton(QWidget* parent, const QString& tip, const QIcon& icon, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// The canvas area: the two views fill it; the toolbar, the empty hint and the tree note float.
class CanvasArea : public QWidget
{
public:
    // Reports the area's own resizes, since it can change width while the page keeps its size, as
    // when a column beside it is shown or hidden.
    explicit CanvasArea(std::function<void()> layout, QWidget* parent)
        : QWidget(parent), m_layout(std::move(layout))
    { }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_layout();
    }

private:
    std::function<void()> m_layout;
};

}  // namespace

// Builds in order of need: the controller, the editing that works on it, the top bar that takes
// buttons from the editing, then the scenes and the views over them. The controller's signals are
// connected once the widgets they touch exist.
EnterpriseArchitectureCanvasPage::EnterpriseArchitectureCanvasPage(ui::ToastHost* toast,
                                                                   QWidget* parent)
    : QWidget(parent), m_toast(toast)
{
    setObjectName(QStringLiteral("architectureCanvasPage"));
    // Without this attribute Qt does not paint a style sheet's background on a QWidget subclass.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(ui::theme::sheet(QString::fromLatin1(kStyle)));

    CanvasServices services;
    // The callbacks below hold this guarded pointer instead of the page, so a call that comes
    // after the page is gone does nothing.
    QPointer<EnterpriseArchitectureCanvasPage> self(this);
    services.ask = [self](CanvasQuestion question, std::function<void(bool)> answer) {
        if (self)
            self->ask(question, std::move(answer));
    };
    services.notify = [self](const QString& text) {
        if (self)
            self->showNotice(text);
    };
    m_controller = new EnterpriseCanvasController(std::move(services), this);
    // The panels are made where they are shown (made elsewhere and moved in, Qt would style each
    // of their widgets again).
    auto* tools = new QFrame(this);
    auto* inspector = new QFrame(this);
    m_toolColumn = tools;
    m_inspectorColumn = inspector;
    m_editing = new ArchitectureEditing(
        this, m_controller,
        [self](const QString& text) {
            if (self)
                self->showNotice(text);
        },
        tools, inspector);
    connect(m_editing->editor(), &ArchitectureEditor::focusRequested, this,
            &EnterpriseArchitectureCanvasPage::focusSceneRect);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The top bar scrolls sideways when the window is narrower than its buttons, so the page
    // never asks the window for more width than the canvas columns need.
    auto* barScroll = new QScrollArea(this);
    barScroll->setObjectName(QStringLiteral("architectureTopBarScroll"));
    barScroll->setFrameShape(QFrame::NoFrame);
    barScroll->setWidgetResizable(true);
    barScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    barScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Its buttons take the focus, not the band (Tab scrolls it to the button it reaches).
    barScroll->setFocusPolicy(Qt::NoFocus);
    auto* bar = new QFrame(barScroll);
    // Named before it enters the scroll area, where Qt styles it: named later, the style sheet's
    // dark band would never reach it and the scroll area's light page colour would show behind
    // the titles and buttons made for the canvas.
    bar->setObjectName(QStringLiteral("architectureTopBar"));
    m_topBar = bar;
    barScroll->setWidget(bar);  // before it is built, likewise
    bar->setMinimumHeight(72);  // it fills the scroll area: 72 over a scroll bar, taller without
    // Its least width follows its buttons (the identity names button comes and goes with the
    // document): narrower than that, the band scrolls instead of squeezing them.
    buildTopBar(bar);
    // Room for the scroll bar is reserved from the start, so its coming and going does not move
    // the canvas below: with a bar 14 high the band stays at 86.
    barScroll->setFixedHeight(72 + barScroll->horizontalScrollBar()->sizeHint().height());
    column->addWidget(barScroll);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    tools->setObjectName(QStringLiteral("architectureToolPanel"));
    // This column and the inspector have fixed widths, and the canvas area has a stretch to take
    // up what remains: with just these three, a page 1400 wide leaves it 1400 - 250 - 320 = 830.
    tools->setFixedWidth(250);
    (new QVBoxLayout(tools))->addWidget(m_editing->toolPanel());
    tools->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(tools);

    // layoutOverlays() touches the views, the toolbar and both hints without null checks. Qt holds
    // back the resize events of a widget until it is shown, so the callback first runs when these
    // exist; showing the area earlier would break that.
    m_canvasArea = new CanvasArea([this] { layoutOverlays(); }, this);
    m_canvasArea->setObjectName(QStringLiteral("architecture-canvas-area"));
    // Both scenes read the same controller, so an edit made in one mode is there in the other
    // without any copying between them.
    m_canvasScene
        = new ArchitectureCanvasScene(m_controller, ArchitectureCanvasScene::Kind::canvas, this);
    m_treeScene
        = new ArchitectureCanvasScene(m_controller, ArchitectureCanvasScene::Kind::tree, this);
    m_canvasView = new ArchitectureCanvasView(m_controller, m_canvasScene, m_canvasArea);
    m_canvasView->setObjectName(QStringLiteral("architecture-free-canvas"));
    m_canvasView->setAccessibleName(QStringLiteral("自由画布"));
    m_treeView = new ArchitectureCanvasView(m_controller, m_treeScene, m_canvasArea);
    m_treeView->setObjectName(QStringLiteral("architecture-tree-view"));
    m_treeView->setAccessibleName(QStringLiteral("架构树"));
    // Starts hidden to agree with the segment that buildTopBar() checks.
    m_treeView->hide();

    m_toolbar = new QFrame(m_canvasArea);
    m_toolbar->setObjectName(QStringLiteral("architectureToolbar"));
    auto* toolbarLayout = new QHBoxLayout(m_toolbar);
    toolbarLayout->setContentsMargins(8, 6, 14, 6);
    toolbarLayout->setSpacing(4);
    const QColor iconColor = ui::theme::color(ui::theme::canvas::kSoftText);
    m_zoomIn = toolButton(m_toolbar, QStringLiteral("放大"), toolIcon(ToolIcon::zoomIn, iconColor),
                          "architecture-zoom-in");
    m_zoomOut = toolButton(m_toolbar, QStringLiteral("缩小"),
                           toolIcon(ToolIcon::zoomOut, iconColor), "architecture-zoom-out");
    m_fit = toolButton(m_toolbar, QStringLiteral("适应画布"), toolIcon(ToolIcon::fit, iconColor),
                       "architecture-fit");
    toolbarLayout->addWidget(m_zoomIn);
    toolbarLayout->addWidget(m_zoomOut);
    toolbarLayout->addWidget(m_fit);
    auto* separator = new QFrame(m_toolbar);
    separator->setObjectName(QStringLiteral("architectureToolbarSeparator"));
    separator->setFixedSize(1, 20);
    toolbarLayout->addSpacing(4);
    toolbarLayout->addWidget(separator);
    toolbarLayout->addSpacing(6);
    m_counter = new QLabel(m_toolbar);
    m_counter->setObjectName(QStringLiteral("architecture-counter"));
    toolbarLayout->addWidget(m_counter);
    // The controller is the context object here, so the connection ends with it and the lambda
    // cannot run on a deleted one.
    connect(m_zoomIn, &QToolButton::clicked, m_controller, [this] { m_controller->zoom(1.18); });
    connect(m_zoomOut, &QToolButton::clicked, m_controller, [this] { m_controller->zoom(0.84); });
    connect(m_fit, &QToolButton::clicked, this, &EnterpriseArchitectureCanvasPage::fitView);

    m_emptyHint = new QFrame(m_canvasArea);
    m_emptyHint->setObjectName(QStringLiteral("architectureEmptyHint"));
    // The hint lies above the view, so it lets the pointer through; otherwise a press in the
    // middle of an empty canvas would stop at the hint.
    m_emptyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* hintLayout = new QVBoxLayout(m_emptyHint);
    auto* hintTitle = new QLabel(QStringLiteral("从总部开始搭建企业"), m_emptyHint);
    hintTitle->setObjectName(QStringLiteral("architectureEmptyTitle"));
    hintTitle->setAlignment(Qt::AlignCenter);
    auto* hintText
        = new QLabel(QStringLiteral("创建岗位，再从四个端口连接真实的管理和业务通道"), m_emptyHint);
    hintText->setObjectName(QStringLiteral("architectureEmptyText"));
    hintText->setAlignment(Qt::AlignCenter);
    hintLayout->addWidget(hintTitle);
    hintLayout->addWidget(hintText);

    m_treeNote
        = new QLabel(QStringLiteral("架构树由当前画布实时生成，不产生第二份数据"), m_canvasArea);
    m_treeNote->setObjectName(QStringLiteral("architectureTreeNote"));
    m_treeNote->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_treeNote->hide();
    row->addWidget(m_canvasArea, 1);

    inspector->setObjectName(QStringLiteral("architectureInspector"));
    inspector->setFixedWidth(320);
    (new QVBoxLayout(inspector))->addWidget(m_editing->inspector());
    inspector->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(inspector);
    buildAiArchitect(row);
    column->addLayout(row, 1);

    m_spinner = new QTimer(this);
    // Each tick turns the ring by 30 degrees, so a full turn takes 12 ticks, or 960 ms.
    m_spinner->setInterval(80);
    connect(m_spinner, &QTimer::timeout, this, &EnterpriseArchitectureCanvasPage::updateSpinner);

    // A reset rebuilds the canvas scene as a whole, while an edit leaves that scene alone and
    // refreshes what the page derives from the records: the tree, the empty hint, the counter and
    // the inspector.
    connect(m_controller, &EnterpriseCanvasController::recordsReset, this,
            &EnterpriseArchitectureCanvasPage::onRecordsReset);
    connect(m_controller, &EnterpriseCanvasController::recordsEdited, this,
            &EnterpriseArchitectureCanvasPage::onRecordsEdited);
    // The canvas scene shows the preview itself.
    connect(m_controller, &EnterpriseCanvasController::previewChanged, this,
            &EnterpriseArchitectureCanvasPage::updateEmptyHint);
    connect(m_controller, &EnterpriseCanvasController::statusChanged, this,
            &EnterpriseArchitectureCanvasPage::onStatusChanged);
    connect(m_controller, &EnterpriseCanvasController::treeModeChanged, this,
            &EnterpriseArchitectureCanvasPage::onTreeModeChanged);
    connect(m_controller, &EnterpriseCanvasController::transformChanged, this,
            &EnterpriseArchitectureCanvasPage::onTransformChanged);
    // The hint follows the controller's state and not the click on its close button, so it also
    // goes away when the pending port is settled by other means.
    connect(m_controller, &EnterpriseCanvasController::pendingPortChanged, this,
            [this] { m_pendingHint->setVisible(m_controller->pendingPort().has_value()); });
    // A hidden tree is left out of date on purpose: onTreeModeChanged() rebuilds it before it is
    // shown.
    connect(m_controller, &EnterpriseCanvasController::nodeChanged, this, [this] {
        if (m_controller->treeMode())
            m_treeScene->rebuild();
    });
    // The inspector's cards come and go with the selection.
    connect(m_editing->inspector(), &ArchitectureInspector::contentChanged, this,
            &EnterpriseArchitectureCanvasPage::orderTabStops);
    // Signals tell of changes, so the handlers are called once by hand to show the state the page
    // starts with. The tab order comes last because it needs the finished panels.
    onRecordsReset();
    onStatusChanged();
    orderTabStops();
}

EnterpriseArchitectureCanvasPage::~EnterpriseArchitectureCanvasPage() = default;

// Qt's default order follows the creation of the widgets, which differs from their place on
// screen: the columns are made before the top bar. It has to run again when the inspector's
// content changes, because new widgets are not yet in the chain.
void EnterpriseArchitectureCanvasPage::orderTabStops()
{
    // The top band left to right, the tool panel, the canvas's toolbar over the canvas, then the
    // right column (the inspector, or the AI architect in its place).
    QList<QWidget*> stops = tabStopsInLayoutOrder(m_topBar);
    stops += tabStopsInLayoutOrder(m_toolColumn);
    // Both views are listed although one of them is hidden: Tab passes over hidden widgets, so a
    // mode switch needs no new order.
    stops += {m_zoomIn, m_zoomOut, m_fit, m_canvasView, m_treeView};
    stops += tabStopsInLayoutOrder(m_inspectorColumn);
    // The panel may not exist yet, and then the chain ends with the inspector.
    if (m_aiPanel)
        stops += tabStopsInLayoutOrder(m_aiPanel);
    chainTabOrder(stops);
}

// Needs m_controller and m_editing to be set, because the clicks go to the first and the second
// puts its own buttons between the AI and the version button. The order of the addWidget() calls
// is the order on screen.
void EnterpriseArchitectureCanvasPage::buildTopBar(QWidget* bar)
{
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(18, 0, 18, 0);
    layout->setSpacing(10);
    auto* logo = new QLabel(bar);
    logo->setPixmap(logoTile());
    logo->setFixedSize(42, 42);
    layout->addWidget(logo);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    // On a narrow window the titles give way before the buttons, cut with an ellipsis.
    auto* title = new ui::ElidedLabel(QStringLiteral("AI 企业架构师画布"), bar);
    title->setObjectName(QStringLiteral("architectureTitle"));
    auto* subtitle
        = new ui::ElidedLabel(QStringLiteral("独立设计部门、岗位、管理关系与业务通道"), bar);
    subtitle->setObjectName(QStringLiteral("architectureSubtitle"));
    titles->addStretch();
    titles->addWidget(title);
    titles->addWidget(subtitle);
    titles->addStretch();
    layout->addLayout(titles);
    layout->addSpacing(12);

    auto* segments = new QFrame(bar);
    segments->setObjectName(QStringLiteral("architectureSegments"));
    auto* segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(3, 3, 3, 3);
    segmentLayout->setSpacing(2);
    auto* group = new QButtonGroup(segments);
    // A click on the segment already checked leaves it checked, so the pair always shows a mode.
    group->setExclusive(true);
    m_canvasSegment = new QToolButton(segments);
    m_canvasSegment->setText(QStringLiteral("自由画布"));
    m_canvasSegment->setObjectName(QStringLiteral("architecture-view-canvas"));
    m_treeSegment = new QToolButton(segments);
    m_treeSegment->setText(QStringLiteral("架构树"));
    m_treeSegment->setObjectName(QStringLiteral("architecture-view-tree"));
    for (QToolButton* segment : {m_canvasSegment, m_treeSegment}) {
        segment->setCheckable(true);
        segment->setFocusPolicy(Qt::StrongFocus);
        segment->setCursor(Qt::PointingHandCursor);
        group->addButton(segment);
        segmentLayout->addWidget(segment);
    }
    m_canvasSegment->setChecked(true);
    // Connected to clicked and not to toggled: onTreeModeChanged() sets the check marks itself,
    // and toggled would send that back to the controller as a new request.
    connect(m_canvasSegment, &QToolButton::clicked, m_controller,
            [this] { m_controller->setTreeMode(false); });
    connect(m_treeSegment, &QToolButton::clicked, m_controller,
            [this] { m_controller->setTreeMode(true); });
    segments->setFixedHeight(40);
    layout->addWidget(segments, 0, Qt::AlignVCenter);
    // Takes the spare width, which keeps the buttons after it at the right edge.
    layout->addStretch(1);

    layout->addWidget(makeAiButton(bar));
    m_editing->addTopBarButtons(layout, bar);
    m_versionButton = new QPushButton(QStringLiteral("版本"), bar);
    m_versionButton->setObjectName(QStringLiteral("architecture-version-history"));
    connect(m_versionButton, &QPushButton::clicked, this,
            &EnterpriseArchitectureCanvasPage::showVersionHistory);
    layout->addWidget(m_versionButton);

    m_pendingHint = new QFrame(bar);
    m_pendingHint->setObjectName(QStringLiteral("architecturePendingHint"));
    auto* hintLayout = new QHBoxLayout(m_pendingHint);
    hintLayout->setContentsMargins(12, 4, 6, 4);
    hintLayout->setSpacing(4);
    hintLayout->addWidget(new QLabel(QStringLiteral("请选择目标岗位端口"), m_pendingHint));
    auto* closeHint = new QToolButton(m_pendingHint);
    closeHint->setText(QStringLiteral("✕"));
    closeHint->setObjectName(QStringLiteral("architecture-pending-port-close"));
    closeHint->setAccessibleName(QStringLiteral("取消选择端口"));
    closeHint->setToolTip(QStringLiteral("取消选择端口"));
    connect(closeHint, &QToolButton::clicked, m_controller,
            [this] { m_controller->clearPendingPort(); });
    hintLayout->addWidget(closeHint);
    // A hidden widget takes no room in the layout, so the bar grows by the hint's width when a
    // port is pending.
    m_pendingHint->hide();
    m_pendingHint->setFixedHeight(32);
    layout->addWidget(m_pendingHint, 0, Qt::AlignVCenter);

    m_clearButton = new QPushButton(QStringLiteral("清空画布"), bar);
    m_clearButton->setObjectName(QStringLiteral("architecture-clear-button"));
    connect(m_clearButton, &QPushButton::clicked, m_controller,
            [this] { m_controller->confirmClear(); });
    layout->addWidget(m_clearButton);
    // This text lasts until the constructor calls onStatusChanged(), which sets the text, icon and
    // enabled state from the controller.
    m_saveButton = new QPushButton(QStringLiteral("已保存"), bar);
    m_saveButton->setObjectName(QStringLiteral("architecture-save-button"));
    m_saveButton->setIconSize(QSize(20, 20));
    connect(m_saveButton, &QPushButton::clicked, m_controller, [this] { m_controller->save(); });
    layout->addWidget(m_saveButton);
}

// The operations go in before the document, so whatever setDocument() sets off already uses the
// new ones. The editing and the AI side are told afterwards, when the controller holds the new
// document.
void EnterpriseArchitectureCanvasPage::setInputs(const EnterpriseArchitectureCanvasInputs& inputs)
{
    m_controller->setOperations(inputs.post, inputs.put, inputs.refresh);
    m_controller->setDocument(inputs.document);
    m_editing->documentChanged();
    setAiInputs(inputs);
}

// Goes by the controller's mode and not by which widget is visible, so the answer is right even
// while onTreeModeChanged() is still switching the two.
ArchitectureCanvasView* EnterpriseArchitectureCanvasPage::activeView() const
{
    return m_controller->treeMode() ? m_treeView : m_canvasView;
}

QAbstractButton* EnterpriseArchitectureCanvasPage::canvasSegment() const
{
    return m_canvasSegment;
}

QAbstractButton* EnterpriseArchitectureCanvasPage::treeSegment() const
{
    return m_treeSegment;
}

// The canvas area calls layoutOverlays() for its own resizes too. Running it twice does no harm,
// since it works out the places afresh from the current sizes.
void EnterpriseArchitectureCanvasPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

// The children of the area lie on top of each other, which a box layout cannot do. Each overlay is
// sized before it is moved, because its place depends on its width: in an area 800 wide, a hint
// 300 wide goes to x = 250 and a note 260 wide to x = 522. raise() keeps them above the views.
void EnterpriseArchitectureCanvasPage::layoutOverlays()
{
    const QRect area = m_canvasArea->rect();
    m_canvasView->setGeometry(area);
    m_treeView->setGeometry(area);
    m_toolbar->adjustSize();
    m_toolbar->move(16, 16);
    m_toolbar->raise();
    m_emptyHint->adjustSize();
    m_emptyHint->move((area.width() - m_emptyHint->width()) / 2,
                      (area.height() - m_emptyHint->height()) / 2);
    m_emptyHint->raise();
    m_treeNote->adjustSize();
    m_treeNote->move(area.width() - m_treeNote->width() - 18, 16);
    m_treeNote->raise();
}

// Brings the page in line with the controller from scratch. Besides the signal, the constructor
// and onTreeModeChanged() call it, so it must not count on records having changed.
void EnterpriseArchitectureCanvasPage::onRecordsReset()
{
    m_canvasScene->rebuild();
    if (m_controller->treeMode())
        m_treeScene->rebuild();
    updateEmptyHint();
    updateCounter();
    onStatusChanged();
    layoutOverlays();
}

// Ghost records count as content, so the hint gives way as soon as a preview puts something on an
// empty canvas and comes back when the preview is dropped. The tree never shows it.
void EnterpriseArchitectureCanvasPage::updateEmptyHint()
{
    const bool empty = m_controller->nodes().empty() && m_controller->departments().empty()
        && m_controller->ghostNodes().empty() && m_controller->ghostDepartments().empty();
    m_emptyHint->setVisible(empty && !m_controller->treeMode());
}

// The canvas scene is not rebuilt here, unlike after a reset. The tree is built anew, but just
// while it is on screen.
void EnterpriseArchitectureCanvasPage::onRecordsEdited()
{
    if (m_controller->treeMode())
        m_treeScene->rebuild();
    updateEmptyHint();
    updateCounter();
    // The inspector shows the records whole: once after the edit's steps.
    if (!m_inspectorQueued) {
        // Folds the edits of one turn of the event loop into a single refresh: three edits in a
        // row find the flag set twice and queue one timer.
        m_inspectorQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the refresh, so an edit that the refresh itself sets off can queue
            // the next one.
            m_inspectorQueued = false;
            m_editing->inspector()->refresh();
        });
    }
}

void EnterpriseArchitectureCanvasPage::updateCounter()
{
    m_counter->setText(QString::number(m_controller->nodes().size()) + QStringLiteral(" 个岗位 · ")
                       + QString::number(m_controller->edges().size()) + QStringLiteral(" 条通道"));
    // The toolbar sits in no layout, so nothing else would widen it when the counter's text grows,
    // as from 9 to 10 positions.
    m_toolbar->adjustSize();
}

// Without changes the button reads as saved and is disabled; with changes it offers to save.
// During a write it stays disabled whatever the dirty state, which stops a second save from being
// started by a click.
void EnterpriseArchitectureCanvasPage::onStatusChanged()
{
    const bool dirty = m_controller->isDirty();
    const bool saving = m_controller->isSaving();
    m_saveButton->setText(dirty ? QStringLiteral("保存架构") : QStringLiteral("已保存"));
    m_saveButton->setEnabled(dirty && !saving);
    m_saveButton->setAccessibleDescription(saving ? QStringLiteral("正在保存") : QString());
    // Clearing saves at once: not while another write runs.
    m_clearButton->setEnabled(m_controller->canClear() && !saving);
    // Starting an active timer would begin its interval again, and status changes in quick
    // succession would then hold back the ring.
    if (saving && !m_spinner->isActive())
        m_spinner->start();
    else if (!saving)
        m_spinner->stop();
    // Called after a stop as well, because no further tick will come to replace the last ring with
    // the check mark.
    updateSpinner();
}

// Serves both the timer and onStatusChanged(). The angle moves on by 30 and wraps, from 330 to 0,
// so it stays within the range that toolIcon() reads as a ring; -1 asks for the check mark when no
// save runs.
void EnterpriseArchitectureCanvasPage::updateSpinner()
{
    const bool saving = m_controller->isSaving();
    m_spinnerAngle = (m_spinnerAngle + 30) % 360;
    m_saveButton->setIcon(toolIcon(ToolIcon::save, ui::theme::color(ui::theme::canvas::kOnPrimary),
                                   saving ? m_spinnerAngle : -1));
}

// The mode can be set by something other than the two segments, so their check marks are set here
// from the controller. The views are switched before onRecordsReset(), which updates the hint for
// the new mode and lays out the overlays at their current sizes.
void EnterpriseArchitectureCanvasPage::onTreeModeChanged()
{
    const bool tree = m_controller->treeMode();
    m_canvasSegment->setChecked(!tree);
    m_treeSegment->setChecked(tree);
    if (tree)
        m_treeScene->rebuild();
    m_canvasView->setVisible(!tree);
    m_treeView->setVisible(tree);
    m_treeNote->setVisible(tree);
    onRecordsReset();
    // onTransformChanged() reaches the active view alone, so the view now shown may have missed
    // changes while it was hidden.
    activeView()->applyTransform();
    // The tree's rows lie far from the origin: the first time it is shown it opens fitted to
    // them (after the switch's own reset of the view).
    if (tree && !m_treeFitted) {
        // The flag is set only when there is something to fit: a tree opened while empty keeps its
        // first fit for a later switch. After that, switching leaves the user's own zoom and
        // position alone.
        if (const auto bounds = recordsBounds(m_controller->fitRecords())) {
            m_treeFitted = true;
            focusSceneRect(*bounds);
        }
    }
}

void EnterpriseArchitectureCanvasPage::onTransformChanged()
{
    activeView()->applyTransform();
}

// recordsBounds() may yield no value, and then the view stays where it is.
void EnterpriseArchitectureCanvasPage::fitView()
{
    if (const auto bounds = recordsBounds(m_controller->fitRecords()))
        focusSceneRect(*bounds);
}

// Takes the rectangle by value into the timer, since the caller's may be gone by then. The view is
// looked up when the timer fires, so a mode switch in between fits the view that is then active.
// The result goes to the controller and not to the view, because the views take their transform
// from there through applyTransform().
void EnterpriseArchitectureCanvasPage::focusSceneRect(const QRectF& rect)
{
    QPointer<EnterpriseArchitectureCanvasPage> self(this);
    // After the next frame, when the canvas area has its laid-out size.
    QTimer::singleShot(0, this, [self, rect] {
        if (!self)
            return;
        const QSize size = self->activeView()->viewport()->size();
        if (const auto transform = fitTransform(rect, QSizeF(size)))
            self->m_controller->setTransform(*transform);
    });
}

// Without a toast host the notice is dropped.
void EnterpriseArchitectureCanvasPage::showNotice(const QString& text)
{
    if (m_toast)
        m_toast->showToast(text);
}

// Returns before the user has answered: open() does not block, and the answer arrives later
// through finished(). Yes, No, Escape and the window's close button all end there, and accepting
// is the one result passed on as true.
void EnterpriseArchitectureCanvasPage::ask(const CanvasQuestion& question,
                                           std::function<void(bool)> answer)
{
    auto* dialog = new QDialog(this);
    // The dialog deletes itself once closed, so code that holds on to it longer needs a guarded
    // pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("architecture-question"));
    dialog->setWindowTitle(question.title);
    dialog->setStyleSheet(architectureDialogStyle());
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(question.title, dialog);
    // By default QLabel guesses whether a text is rich text, and a name with tags in it would then
    // be rendered instead of shown as typed. The question's text below is set the same way.
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("dialogTitle"));
    auto* text = new QLabel(question.text, dialog);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    layout->addWidget(title);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* no = buttons->addButton(question.noText, QDialogButtonBox::RejectRole);
    QPushButton* yes = buttons->addButton(question.yesText, QDialogButtonBox::AcceptRole);
    no->setObjectName(QStringLiteral("architecture-question-no"));
    yes->setObjectName(QStringLiteral("architecture-question-yes"));
    // Enter answers yes, unless the focus is on the other button.
    yes->setDefault(true);
    yes->setProperty("filled", true);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    connect(dialog, &QDialog::finished, this,
            [answer](int result) { answer(result == QDialog::Accepted); });
    m_question = dialog;
    ui::fitDialogToScreen(dialog);
    dialog->open();
    // Sent after open(), so that a receiver gets a dialog that is already on screen.
    Q_EMIT questionOpened(dialog);
}

// Opens the dialog on the versions the controller has at this moment and returns at once. The
// entry chosen comes back through the callback, which moves it into rollback(); the guarded
// pointer covers the case that the controller is gone by then.
void EnterpriseArchitectureCanvasPage::showVersionHistory()
{
    QPointer<EnterpriseCanvasController> controller(m_controller);
    auto* dialog = new ArchitectureVersionDialog(
        m_controller->versions(), m_controller->version(),
        [controller](ArchitectureVersionEntry entry) {
            if (controller)
                controller->rollback(std::move(entry));
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_versionDialog = dialog;
    ui::fitDialogToScreen(dialog);
    dialog->open();
}

}  // namespace taliro::enterprise
