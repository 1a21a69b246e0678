/*
 * Paints celebration cards and turns them sideways as pages. Paging runs on m_offset, the scroll
 * position in pages: whether the animation or a direct jump changes it, layoutCards follows, which
 * has placeWindow deal out the card widgets and then sets their geometry. Mouse, wheel and key
 * input ends in choose, which clamps the index, calls showPage and emits pageChosen, while a
 * direct showPage call emits nothing. m_page holds the target page at once; m_offset catches up
 * during an animation.
 */
#include "features/announcements/announcement_carousel.h"

#include "ui/theme/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace taliro::announcements {

CelebrationCardWidget::CelebrationCardWidget(QWidget* parent) : QWidget(parent)
{
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(ui::theme::color(ui::theme::kShadow, 0x22));
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);
}

void CelebrationCardWidget::setCard(const CelebrationCard& card)
{
    // An equal card returns early, so layoutCards can hand out cards on each animation frame
    // without repainting unchanged ones.
    if (card == m_card)
        return;
    m_card = card;
    setObjectName(QStringLiteral("announcement-card-") + card.id);
    setAccessibleName(card.title + QStringLiteral("，") + card.text + QStringLiteral("，")
                      + card.date);
    update();
}

void CelebrationCardWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -10);
    QLinearGradient gradient(box.topLeft(), box.topRight());
    // The double modulo keeps the index in 0 to 3 for negative palettes too: -1 % 4 is -1 in C++,
    // and adding 4 gives 3.
    const auto& palette = ui::theme::kCelebrationGradients[((m_card.palette % 4) + 4) % 4];
    gradient.setColorAt(0, ui::theme::color(palette[0]));
    gradient.setColorAt(1, ui::theme::color(palette[1]));
    QPainterPath path;
    path.addRoundedRect(box, 20, 20);
    painter.fillPath(path, gradient);

    const QRectF inner = box.adjusted(22, 16, -22, -14);
    QFont title = font();
    title.setPixelSize(ui::theme::type::kFigure);
    title.setWeight(ui::theme::type::kBlack);
    painter.setFont(title);
    painter.setPen(Qt::white);
    const QFontMetrics titleMetrics(title);
    painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), 30),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_card.title, Qt::ElideRight, int(inner.width())));
    QFont body = font();
    body.setPixelSize(ui::theme::type::kLarge);
    painter.setFont(body);
    const QFontMetrics bodyMetrics(body);
    // At most two lines, the second cut with an ellipsis.
    QString first = m_card.text;
    QString second;
    int fit = 0;
    // Finds how much fits by adding one character at a time, without regard to word boundaries. If
    // 12 of 20 characters fit, fit ends at 12 and the other 8 go to the second line.
    while (fit < first.size()
           && bodyMetrics.horizontalAdvance(first.left(fit + 1)) <= inner.width())
        ++fit;
    if (fit < first.size()) {
        second = bodyMetrics.elidedText(first.mid(fit), Qt::ElideRight, int(inner.width()));
        first = first.left(fit);
    }
    painter.drawText(QRectF(inner.left(), inner.top() + 36, inner.width(), 22),
                     Qt::AlignLeft | Qt::AlignVCenter, first);
    if (!second.isEmpty())
        painter.drawText(QRectF(inner.left(), inner.top() + 58, inner.width(), 22),
                         Qt::AlignLeft | Qt::AlignVCenter, second);
    QColor dim(Qt::white);
    dim.setAlphaF(0.7);
    QFont small = font();
    small.setPixelSize(ui::theme::type::kSmall);
    painter.setFont(small);
    painter.setPen(dim);
    painter.drawText(QRectF(inner.left(), inner.bottom() - 20, inner.width(), 20),
                     Qt::AlignLeft | Qt::AlignVCenter, m_card.date);
}

AnnouncementCarousel::AnnouncementCarousel(QWidget* parent)
    : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("announcement-carousel"));
    setAccessibleName(QStringLiteral("已发布喜报"));
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::StrongFocus);
    m_animation->setDuration(kAnimation);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_offset = value.toDouble();
        layoutCards();
    });
}

void AnnouncementCarousel::setCards(const std::vector<CelebrationCard>& cards)
{
    if (cards == m_cards)
        return;
    m_cards = cards;
    layoutCards();
}

const CelebrationCard* AnnouncementCarousel::cardAt(int index) const
{
    // The pointer leads into m_cards, so it must not be kept across a setCards call that replaces
    // the list.
    return index >= 0 && index < int(m_cards.size()) ? &m_cards[index] : nullptr;
}

void AnnouncementCarousel::placeWindow()
{
    const int n = int(m_cards.size());
    const int size = std::min(n, kWindowSize);
    // Takes the page nearest the offset. With 10 cards, offset 4.6 gives centre 5 and pages 3 to
    // 7; offset 9 gives start 5, so the window stays full at the end of the list. An empty list
    // gives size 0 and start 0.
    const int centre = std::clamp(int(std::lround(m_offset)), 0, std::max(0, n - 1));
    const int start = std::clamp(centre - kWindowReach, 0, n - size);
    const auto showsPage = [this](const CelebrationCardWidget* widget, int page) {
        return widget->card().id == m_cards[page].id;
    };

    std::vector<CelebrationCardWidget*> window(size, nullptr);
    std::vector<CelebrationCardWidget*> spare;
    for (int i = 0; i < int(m_window.size()); ++i) {
        CelebrationCardWidget* widget = m_window[i];
        // The page it showed, when still in the window with the same id; else another page of
        // its id (a repeated id gets a widget of its own).
        int slot = -1;
        // m_windowStart still holds the old start here, so this is the page the widget showed
        // before the move.
        const int page = m_windowStart + i;
        if (page >= start && page < start + size && !window[page - start]
            && showsPage(widget, page))
            slot = page - start;
        for (int j = 0; slot < 0 && j < size; ++j) {
            if (!window[j] && showsPage(widget, start + j))
                slot = j;
        }
        if (slot >= 0)
            window[slot] = widget;
        else
            spare.push_back(widget);
    }
    for (int j = 0; j < size; ++j) {
        if (window[j])
            continue;
        if (!spare.empty()) {
            window[j] = spare.back();
            spare.pop_back();
        } else {
            window[j] = new CelebrationCardWidget(this);
            ++m_created;
            window[j]->show();
        }
    }
    // Widgets are left over when the new window is smaller, for example after the list shrinks
    // from 5 cards to 2.
    qDeleteAll(spare);
    for (int j = 0; j < size; ++j)
        window[j]->setCard(m_cards[start + j]);
    // Both change together, since slot i is read as page m_windowStart + i.
    m_window = std::move(window);
    m_windowStart = start;
}

void AnnouncementCarousel::showPage(int index, bool animate)
{
    m_page = index;
    m_animation->stop();
    if (animate && isVisible()) {
        // Starting from the current m_offset lets a turn made during another one go on from where
        // the cards are, without a jump.
        m_animation->setStartValue(m_offset);
        m_animation->setEndValue(double(index));
        m_animation->start();
    } else {
        m_offset = index;
        layoutCards();
    }
}

std::vector<CelebrationCardWidget*> AnnouncementCarousel::cardWidgets() const
{
    return m_window;
}

CelebrationCardWidget* AnnouncementCarousel::cardWidget(int index) const
{
    const int slot = index - m_windowStart;
    return slot >= 0 && slot < int(m_window.size()) ? m_window[slot] : nullptr;
}

double AnnouncementCarousel::pageWidth() const
{
    return width() * kPageFraction;
}

void AnnouncementCarousel::layoutCards()
{
    // This comes first because the geometry depends on m_window and m_windowStart. At width 1000 a
    // page is 880 wide and the side margin 60: with offset 2, page 2 sits at x 60, page 3 at 940
    // and page 1 at -820.
    placeWindow();
    const double pw = pageWidth();
    const double left = (width() - pw) / 2;
    for (int i = 0; i < int(m_window.size()); ++i)
        m_window[i]->setGeometry(int(left + (m_windowStart + i - m_offset) * pw), 0, int(pw),
                                 kHeight);
}

void AnnouncementCarousel::resizeEvent(QResizeEvent*)
{
    layoutCards();
}

void AnnouncementCarousel::choose(int index)
{
    if (m_cards.empty())
        return;
    index = std::clamp(index, 0, int(m_cards.size()) - 1);
    showPage(index, true);
    Q_EMIT pageChosen(index);
}

void AnnouncementCarousel::mousePressEvent(QMouseEvent* event)
{
    m_pressX = int(event->position().x());
}

void AnnouncementCarousel::mouseReleaseEvent(QMouseEvent* event)
{
    // Moving left gives a negative distance and the next page: a press at 300 and a release at 250
    // make -50. Up to 40 px either way turns nothing.
    const int moved = int(event->position().x()) - m_pressX;
    if (std::abs(moved) > 40)
        choose(m_page + (moved < 0 ? 1 : -1));
}

void AnnouncementCarousel::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    if (step != 0)
        choose(m_page + (step < 0 ? 1 : -1));
    // Accepted even without a turn, so that a scrolling parent does not move as well.
    event->accept();
}

void AnnouncementCarousel::keyPressEvent(QKeyEvent* event)
{
    // Steps count from m_page, the target, so quick presses during an animation add up: two
    // presses on page 3 lead to page 5 if the list is that long.
    if (event->key() == Qt::Key_Right)
        choose(m_page + 1);
    else if (event->key() == Qt::Key_Left)
        choose(m_page - 1);
    else
        QWidget::keyPressEvent(event);
}

}  // namespace taliro::announcements
