/*
 * Draws a list of cards and fills it from a plan whose rows may take several turns of the event
 * loop to make. setPlan keeps the plan in m_making and runs makeRows, which either starts a
 * zero-interval timer for the next share or hands the finished rows to setContent. setContent
 * moves them into the model and picks between the list and the empty text. The delegate paints a
 * card from the model's roles, and an opened row goes out as rowActivated. The document the rows
 * point into travels with them as keepAlive.
 */
#include "shell/core_workspace_pages/workspace_list_view.h"

#include <QTimer>

#include "core/workspace_pages/workspace_row_model.h"
#include "shell/core_workspace_pages/page_frame.h"
#include "ui/accessibility.h"
#include "ui/glyph_icons.h"
#include "ui/list_row_size.h"
#include "ui/row_list_view.h"
#include "ui/theme/theme.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>

namespace taliro::shell {

using workspace_pages::RowIcon;
using workspace_pages::WorkspaceRowModel;

namespace {

ui::Glyph glyphFor(RowIcon icon)
{
    switch (icon) {
    case RowIcon::bell:
        return ui::Glyph::bell;
    case RowIcon::timerOff:
        return ui::Glyph::timerOff;
    case RowIcon::taskDone:
        return ui::Glyph::task;
    case RowIcon::person:
        return ui::Glyph::person;
    case RowIcon::groups:
    case RowIcon::people:
        return ui::Glyph::people;
    case RowIcon::tree:
        return ui::Glyph::tree;
    case RowIcon::approval:
        return ui::Glyph::approval;
    case RowIcon::calendar:
        return ui::Glyph::calendar;
    case RowIcon::videoCall:
        return ui::Glyph::video;
    case RowIcon::file:
        return ui::Glyph::file;
    }
    // Reached by an icon without a case above, including a number from the model that matches no
    // enumerator.
    return ui::Glyph::apps;
}

}  // namespace

void WorkspaceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const QString title = index.data(WorkspaceRowModel::TitleRole).toString();
    const QString subtitle = index.data(WorkspaceRowModel::SubtitleRole).toString();
    const auto icon = RowIcon(index.data(WorkspaceRowModel::IconRole).toInt());
    const bool tappable = index.data(WorkspaceRowModel::TappableRole).toBool();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The row is kCardHeight + kGap = 72 high, and taking the gap off the bottom leaves a card of
    // 64.
    const QRectF card = QRectF(option.rect).adjusted(kSideMargin, 0, -kSideMargin, -kGap);
    const bool hovered = tappable && (option.state & QStyle::State_MouseOver);
    painter->setPen(QPen(ui::theme::color(ui::theme::kOutline), 1));
    painter->setBrush(hovered ? ui::theme::color(ui::theme::kHoverTint)
                              : ui::theme::color(ui::theme::kCardBackground));
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the outline sharp and
    // inside the card.
    painter->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    if (option.state & QStyle::State_HasFocus)
        ui::paintFocusOutline(*painter, card, 14);

    const QRectF badge(card.left() + 14, card.center().y() - 20, 40, 40);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ui::theme::color(ui::theme::kIconBadge));
    painter->drawEllipse(badge);
    ui::paintGlyph(*painter, badge.adjusted(9, 9, -9, -9), glyphFor(icon),
                   ui::theme::color(ui::theme::kSeed));

    const qreal textLeft = badge.right() + 14;
    // A chevron's point lies 19 left of the card's edge and its back 25, so ending the text at 40
    // leaves it clear.
    const qreal textRight = card.right() - (tappable ? 40 : 16);
    QFont titleFont = option.font;
    titleFont.setPixelSize(ui::theme::type::kLarge);
    titleFont.setWeight(ui::theme::type::kBlack);
    QFont subtitleFont = option.font;
    subtitleFont.setPixelSize(ui::theme::type::kSmall);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    // A card narrower than its badge and margins would give a negative width, which is held at 0.
    const qreal width = std::max<qreal>(0, textRight - textLeft);

    painter->setPen(ui::theme::color(ui::theme::kText));
    painter->setFont(titleFont);
    if (subtitle.isEmpty()) {
        painter->drawText(QRectF(textLeft, card.top(), width, card.height()),
                          Qt::AlignVCenter | Qt::AlignLeft,
                          titleMetrics.elidedText(title, Qt::ElideRight, width));
    } else {
        // Title, a gap of 4 and subtitle are centred as one block, so the pair stays in the middle
        // whatever the font heights.
        const qreal block = titleMetrics.height() + 4 + subtitleMetrics.height();
        const qreal top = card.center().y() - block / 2;
        painter->drawText(QRectF(textLeft, top, width, titleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(title, Qt::ElideRight, width));
        painter->setFont(subtitleFont);
        painter->setPen(ui::theme::color(ui::theme::kMutedText));
        painter->drawText(
            QRectF(textLeft, top + titleMetrics.height() + 4, width, subtitleMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            subtitleMetrics.elidedText(subtitle, Qt::ElideRight, width));
    }

    if (tappable) {
        const QPointF c(card.right() - 22, card.center().y());
        painter->setPen(QPen(ui::theme::color(ui::theme::kFaintText), 2, Qt::SolidLine,
                             Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPolyline(
            QPolygonF({c + QPointF(-3, -6), c + QPointF(3, 0), c + QPointF(-3, 6)}));
    }
    // The view uses one painter for many rows, so pen, brush, font and hints must go back as they
    // were.
    painter->restore();
}

QSize WorkspaceRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return ui::listRowSize(kCardHeight + kGap, kMinimumCardWidth);
}

WorkspaceListView::WorkspaceListView(QWidget* parent)
    : QWidget(parent), m_model(new WorkspaceRowModel(this)), m_list(new ui::RowListView(this)),
      m_empty(makeCentredGreyText(QString(), this)), m_stack(new QStackedLayout(this))
{
    m_list->setObjectName(QStringLiteral("workspace-list"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new WorkspaceRowDelegate(m_list));
    // Every card has the same height, so the view never measures rows it does not show.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->viewport()->setAutoFillBackground(false);
    m_empty->setObjectName(QStringLiteral("workspace-list-empty"));
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);

    // A click, Return/Enter/Space and the row's accessible action open tappable rows alike.
    m_list->setOpenableRole(WorkspaceRowModel::TappableRole);
    // The row is looked up again in the model, which may give null, and one that is not tappable
    // is not announced.
    connect(m_list, &ui::RowListView::rowOpened, this, [this](const QModelIndex& index) {
        const auto* row = m_model->rowAt(index.row());
        if (row && row->tappable)
            Q_EMIT rowActivated(index.row());
    });
    // An interval of 0 runs the next share once the events already waiting are handled, so the
    // window keeps responding between shares.
    m_nextRows = new QTimer(this);
    m_nextRows->setSingleShot(true);
    m_nextRows->setInterval(0);
    connect(m_nextRows, &QTimer::timeout, this, &WorkspaceListView::makeRows);
}

WorkspaceListView::~WorkspaceListView() = default;

void WorkspaceListView::setContent(std::shared_ptr<const void> keepAlive,
                                   workspace_pages::WorkspaceListContent content)
{
    m_empty->setText(content.emptyText);
    // The list is read by its page's title ("通知列表"), as the chat's "会话列表" is.
    m_list->setAccessibleName(content.title.isEmpty() ? QString()
                                                      : content.title + QStringLiteral("列表"));
    // Read before the rows are moved into the model, as a moved-from vector no longer tells
    // whether there were any.
    const bool empty = content.rows.empty();
    m_model->setRows(std::move(keepAlive), std::move(content.rows));
    m_stack->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty) : m_list);
}

void WorkspaceListView::setPlan(
    std::shared_ptr<const void> keepAlive, workspace_pages::WorkspaceListPlan plan,
    std::function<void(const workspace_pages::WorkspaceListContent&)> shown)
{
    // A plan still being made is dropped: the new one is of the newer document.
    m_making.emplace(Making{std::move(keepAlive), std::move(plan), std::move(shown), {}, 0});
    m_making->rows.reserve(m_making->plan.entries.size());
    // The first share is made at once, so a short list is in place when this returns and needs no
    // timer.
    makeRows();
}

void WorkspaceListView::makeRows()
{
    // A timer started for an earlier plan can still fire after a newer one was finished directly,
    // and then finds nothing to do.
    if (!m_making)
        return;
    Making& making = *m_making;
    making.next = making.plan.makeRows(making.next, kRowsPerTurn, making.rows);
    // With 4500 entries and steps of 2000, next goes 2000, 4000, 4500: two timer turns follow the
    // first call. A plan without entries falls straight through and shows the empty text.
    if (making.next < making.plan.entries.size()) {
        m_nextRows->start();
        return;
    }
    // Taken out and reset before the callback runs, so m_making is free for a new plan by then.
    // The reference `making` must not be used after this.
    Making made = std::move(*m_making);
    m_making.reset();
    workspace_pages::WorkspaceListContent content{made.plan.title, made.plan.subtitle,
                                                  made.plan.emptyText, std::move(made.rows)};
    // Told before setContent, which moves the rows away: the callback still sees the full content,
    // and its texts change in the same turn as the list.
    if (made.shown)
        made.shown(content);
    setContent(std::move(made.keepAlive), std::move(content));
}

const workspace_pages::WorkspaceRow* WorkspaceListView::rowAt(int row) const
{
    return m_model->rowAt(row);
}

}  // namespace taliro::shell
