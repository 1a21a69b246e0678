/*
 * Builds the common frame of the workspace pages and a few layout helpers for them. The frame
 * stacks a heading over one replaceable body, and the body takes all the height the heading
 * leaves. layOutFramePage puts a frame into a page and the body into the frame, which also settles
 * their ownership through Qt's parent chain.
 */
#include "shell/core_workspace_pages/page_frame.h"

#include "ui/theme/theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace taliro::shell {

PageFrame::PageFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("workspace-page-frame"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps the background off the child widgets, which would otherwise inherit
    // the rule.
    setStyleSheet(
        ui::theme::sheet(QStringLiteral("#workspace-page-frame { background: @pageBackground; }")));

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("page-title"));
    m_title->setStyleSheet(ui::theme::sheet(QStringLiteral(
        "font-size: @size.pageTitle; font-weight: @weight.extraBold; color: @text;")));
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("page-subtitle"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setStyleSheet(
        ui::theme::sheet(QStringLiteral("font-size: @size.small; color: @mutedText;")));

    m_layout = new QVBoxLayout(this);
    // No margins here, so the body can reach the edges; the heading brings its own below.
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    auto* heading = new QVBoxLayout;
    heading->setContentsMargins(24, 20, 24, 12);
    heading->setSpacing(4);
    heading->addWidget(m_title);
    heading->addWidget(m_subtitle);
    m_layout->addLayout(heading);
}

void PageFrame::setTitle(const QString& title)
{
    m_title->setText(title);
}

void PageFrame::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
}

// The label is the only store of the title, so this reads back what is shown.
QString PageFrame::title() const
{
    return m_title->text();
}

QString PageFrame::subtitle() const
{
    return m_subtitle->text();
}

void PageFrame::setBody(QWidget* body)
{
    // Setting the same body again must stop here: the code below would schedule it for deletion
    // and then keep using it.
    if (m_body == body)
        return;
    // Deleted from the event loop, so a body may be replaced from within one of its own signal
    // handlers.
    if (m_body)
        m_body->deleteLater();
    // A null body is allowed and leaves the heading alone.
    m_body = body;
    if (m_body)
        m_layout->addWidget(m_body, 1);
}

QLabel* makeCentredGreyText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(
        ui::theme::sheet(QStringLiteral("color: @faintText; font-size: @size.body;")));
    return label;
}

void layOutFramePage(QWidget* page, PageFrame* frame, QWidget* body)
{
    // The page must not have a layout yet, as Qt refuses a second one.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    frame->setBody(body);
}

QScrollArea* makeTransparentScrollArea(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidget(content);
    // The content follows the viewport's size, so it scrolls only when its minimum size does not
    // fit.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The viewport is a widget of its own and would otherwise fill itself over the page
    // background.
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

}  // namespace taliro::shell
