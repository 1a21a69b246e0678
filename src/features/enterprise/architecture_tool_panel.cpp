/*
 * Builds a scrollable side panel with a note, three create buttons, a legend for the four card
 * ports and a hint on connecting them. The constructor assembles everything from small local
 * builders that return widgets already parented, and it alone decides their order. Clicks leave
 * the panel as its own signals, so it changes no architecture data itself. The style sheet finds
 * its targets by the object names and the dynamic property that the builders set, so both sides
 * have to be renamed together.
 */
#include "features/enterprise/architecture_tool_panel.h"

#include "ui/accessibility.h"
#include "ui/glyph_icons.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace taliro::enterprise {

namespace {

// The @ names are not style sheet syntax, so this text has to pass through ui::theme::sheet before
// it is set. The labels inside a create button are transparent to let the button's hover colour
// show through. The arrow rule wins over the general label rule of the port help because its
// selector also names an object.
const char* kStyle = R"(
#architectureToolScroll, #architectureToolBody { background: transparent; border: none; }
#architectureToolNote { color: @canvas.softText; background: @canvas.inset; border: 1px solid @canvas.outline; border-radius: 12px;
  padding: 10px; font-size: @size.caption; }
QLabel#architecturePanelTitle { color: @canvas.heading; font-size: @size.body; font-weight: @weight.bold; }
QLabel#architecturePanelCaption { color: @canvas.faintText; font-size: @size.micro; }
QPushButton[architectureCreate="true"] { text-align: left; background: @canvas.control; border: 1px solid @canvas.outline;
  border-radius: 12px; padding: 0; }
QPushButton[architectureCreate="true"]:hover { background: @canvas.hover; }
QPushButton[architectureCreate="true"][keyboardFocus="true"]:focus { outline: none; border: 1px solid @canvas.accent; }
QLabel#architectureCreateTitle { color: @canvas.title; font-size: @size.small; font-weight: @weight.bold; background: transparent; }
QLabel#architectureCreateCaption { color: @canvas.faintText; font-size: @size.micro; background: transparent; }
QLabel#architectureCreateIcon { background: @canvas.highlight; border-radius: 10px; }
#architecturePortHelp { background: @canvas.inset; border-radius: 10px; }
#architecturePortHelp QLabel { color: @canvas.softText; font-size: @size.caption; background: transparent; }
#architecturePortHelp QLabel#architecturePortArrow { color: @canvas.accent; font-size: @size.large; font-weight: @weight.bold; }
QLabel#architectureConnectHelp { color: @canvas.mutedText; font-size: @size.caption; }
)";

// The stretch pushes the caption to the right edge; an empty caption adds no label at all. The top
// margin of 8 adds to the body's spacing of 10, so a heading stands 18 below the section before
// it.
QWidget* panelTitle(const QString& title, const QString& caption, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 0);
    auto* left = new QLabel(title, row);
    left->setObjectName(QStringLiteral("architecturePanelTitle"));
    layout->addWidget(left);
    layout->addStretch(1);
    if (!caption.isEmpty()) {
        auto* right = new QLabel(caption, row);
        right->setObjectName(QStringLiteral("architecturePanelCaption"));
        layout->addWidget(right);
    }
    return row;
}

// The button has no text of its own: its face is a layout of child labels. That is why the title
// and caption are also set as accessible name and description. `key` becomes the object name and
// is read as Latin-1.
QPushButton* createEntry(ui::Glyph glyph, const QString& title, const QString& caption,
                         const char* key, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(key));
    // Property selectors are evaluated when the style is applied to a widget, so this is set right
    // after creation. Changing it on a visible button would need the style applied again.
    button->setProperty("architectureCreate", true);
    button->setAccessibleName(title);
    button->setAccessibleDescription(caption);
    button->setCursor(Qt::PointingHandCursor);
    // A push button takes its size hint from its own text and icon, not from a layout inside it,
    // so the height has to be fixed. Less the margins of 8 above and below, 60 leaves 44 for the
    // icon of 36 or the two text lines.
    button->setFixedHeight(60);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    auto* icon = new QLabel(button);
    icon->setObjectName(QStringLiteral("architectureCreateIcon"));
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(
        ui::glyphIcon(glyph, ui::theme::color(ui::theme::canvas::kAccent)).pixmap(20, 20));
    ui::markDecorative(icon);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, button);
    titleLabel->setObjectName(QStringLiteral("architectureCreateTitle"));
    auto* captionLabel = new QLabel(caption, button);
    captionLabel->setObjectName(QStringLiteral("architectureCreateCaption"));
    // The labels cover most of the face; letting the mouse through makes a press on them reach the
    // button like a press beside them.
    for (QLabel* label : {titleLabel, captionLabel})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    texts->addWidget(captionLabel);
    // The stretch gives the texts all spare width and keeps the icon at its fixed size on the
    // left.
    layout->addLayout(texts, 1);
    return button;
}

QWidget* portHelp(const QString& arrow, const QString& text, QWidget* parent)
{
    auto* plate = new QFrame(parent);
    plate->setObjectName(QStringLiteral("architecturePortHelp"));
    auto* layout = new QHBoxLayout(plate);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(8);
    auto* icon = new QLabel(arrow, plate);
    icon->setObjectName(QStringLiteral("architecturePortArrow"));
    ui::markDecorative(icon);
    auto* label = new QLabel(text, plate);
    // Wrapping lets a long explanation make the plate taller in a narrow panel instead of forcing
    // the panel wider.
    label->setWordWrap(true);
    layout->addWidget(icon);
    layout->addWidget(label, 1);
    return plate;
}

}  // namespace

ArchitectureToolPanel::ArchitectureToolPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("architecture-tool-panel"));
    // Set on the panel, the sheet also applies to the descendants created after this point.
    setStyleSheet(ui::theme::sheet(QString::fromLatin1(kStyle)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Taking the focus policy away from this area also matters to tabStopsInLayoutOrder: a widget
    // that accepts focus is counted as one stop and not entered, so the buttons inside would be
    // skipped.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("architectureToolScroll"));
    // The body follows the viewport's width, which the word-wrapped labels need. With the
    // horizontal bar off, anything with a larger minimum width would be cut off with no bar to
    // reach it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // Its create buttons take the focus, not the panel.
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("architectureToolBody"));
    scroll->setWidget(body);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto* note = new QLabel(
        QStringLiteral(
            "这张画布拥有独立数据。只有确认保存的架构才进入服务器，不会读取旧岗位清单。"),
        body);
    note->setObjectName(QStringLiteral("architectureToolNote"));
    note->setWordWrap(true);
    layout->addWidget(note);

    layout->addWidget(panelTitle(QStringLiteral("手动创建"), QStringLiteral("独立画布"), body));
    m_headquarters = createEntry(ui::Glyph::flag, QStringLiteral("创建总部"),
                                 QStringLiteral("最高层岗位始终置顶"),
                                 "architecture-create-headquarters", body);
    m_department
        = createEntry(ui::Glyph::grid, QStringLiteral("创建部门"),
                      QStringLiteral("生成业务分组区域"), "architecture-create-department", body);
    m_position
        = createEntry(ui::Glyph::person, QStringLiteral("创建岗位"),
                      QStringLiteral("设置岗位、层级和编制"), "architecture-create-position", body);
    // The order of these calls sets the order on screen, and tabStopsInLayoutOrder reads the same
    // layout order.
    layout->addWidget(m_headquarters);
    layout->addWidget(m_department);
    layout->addWidget(m_position);
    // Signal to signal: a click by mouse or keyboard is passed on directly, and the checked flag
    // of clicked is dropped.
    connect(m_headquarters, &QPushButton::clicked, this,
            &ArchitectureToolPanel::createHeadquartersRequested);
    connect(m_department, &QPushButton::clicked, this,
            &ArchitectureToolPanel::createDepartmentRequested);
    connect(m_position, &QPushButton::clicked, this,
            &ArchitectureToolPanel::createPositionRequested);

    // Fixed text: the legend is not derived from the port rules, so a change to what a port means
    // has to be made here too.
    layout->addWidget(panelTitle(QStringLiteral("四点语义"), QStringLiteral("点击连线"), body));
    layout->addWidget(
        portHelp(QStringLiteral("↑"), QStringLiteral("上点：上级、考核、授权"), body));
    layout->addWidget(
        portHelp(QStringLiteral("↓"), QStringLiteral("下点：下级、成员、执行"), body));
    layout->addWidget(
        portHelp(QStringLiteral("←"), QStringLiteral("左点：接收任务、审批、数据"), body));
    layout->addWidget(
        portHelp(QStringLiteral("→"), QStringLiteral("右点：输出任务、审批、数据"), body));

    layout->addWidget(panelTitle(QStringLiteral("连接方法"), QString(), body));
    auto* help = new QLabel(
        QStringLiteral(
            "先点来源岗位的端口，再点目标岗位的端口。随后填写管理或业务关系，确认后立即出现连线。"),
        body);
    help->setObjectName(QStringLiteral("architectureConnectHelp"));
    help->setWordWrap(true);
    layout->addWidget(help);
    // The body is stretched to at least the viewport's height; this takes the surplus so the rows
    // above stay together at the top.
    layout->addStretch(1);
}

}  // namespace taliro::enterprise
