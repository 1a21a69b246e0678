#include "features/announcements/announcement_carousel.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace taliro::announcements {

CelebrationCardWidget::CelebrationCardWidget(QWidget* parent) : QWidget(parent)
{
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor::fromRgba(0x22000000));
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);
}

void CelebrationCardWidget::setCard(const CelebrationCard& card)
{
    if (card == m_card)
        return;
    m_card = card;
    setObjectName(QStringLiteral("announcement-card-") + card.id);
    setAccessibleName(card.title + QStringLiteral("，") + card.text + QStringLiteral("，") + card.date);
    update();
}

void CelebrationCardWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -10);
    QLinearGradient gradient(box.topLeft(), box.topRight());
    const auto& palette = kPalettes[((m_card.palette % 4) + 4) % 4];
    gradient.setColorAt(0, QColor::fromRgba(palette[0]));
    gradient.setColorAt(1, QColor::fromRgba(palette[1]));
    QPainterPath path;
    path.addRoundedRect(box, 20, 20);
    painter.fillPath(path, gradient);

    const QRectF inner = box.adjusted(22, 16, -22, -14);
    QFont title = font();
    title.setPixelSize(20);
    title.setWeight(QFont::Black);
    painter.setFont(title);
    painter.setPen(Qt::white);
    const QFontMetrics titleMetrics(title);
    painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), 30), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_card.title, Qt::ElideRight, int(inner.width())));
    QFont body = font();
    body.setPixelSize(15);
    painter.setFont(body);
    const QFontMetrics bodyMetrics(body);
    // At most two lines, the second cut with an ellipsis.
    QString first = m_card.text;
    QString second;
    int fit = 0;
    while (fit < first.size() && bodyMetrics.horizontalAdvance(first.left(fit + 1)) <= inner.width())
        ++fit;
    if (fit < first.size()) {
        second = bodyMetrics.elidedText(first.mid(fit), Qt::ElideRight, int(inner.width()));
        first = first.left(fit);
    }
    painter.drawText(QRectF(inner.left(), inner.top() + 36, inner.width(), 22), Qt::AlignLeft | Qt::AlignVCenter, first);
    if (!second.isEmpty())
        painter.drawText(QRectF(inner.left(), inner.top() + 58, inner.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
                         second);
    QColor dim(Qt::white);
    dim.setAlphaF(0.7);
    QFont small = font();
    small.setPixelSize(13);
    painter.setFont(small);
    painter.setPen(dim);
    painter.drawText(QRectF(inner.left(), inner.bottom() - 20, inner.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                     m_card.date);
}

AnnouncementCarousel::AnnouncementCarousel(QWidget* parent) : QWidget(parent), m_animation(new QVariantAnimation(this))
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
    std::vector<CelebrationCardWidget*> order;
    order.reserve(cards.size());
    for (const CelebrationCard& card : cards) {
        CelebrationCardWidget* widget = nullptr;
        const auto found = m_cards.find(card.id);  // a repeated id gets a card of its own
        if (found != m_cards.end()) {
            widget = found.value();
            m_cards.erase(found);
        } else {
            widget = new CelebrationCardWidget(this);
            ++m_created;
            widget->show();
        }
        widget->setCard(card);
        order.push_back(widget);
    }
    for (CelebrationCardWidget* gone : std::as_const(m_cards))
        delete gone;
    m_cards.clear();
    for (CelebrationCardWidget* widget : order)
        m_cards.insert(widget->card().id, widget);
    m_order = std::move(order);
    layoutCards();
}

void AnnouncementCarousel::showPage(int index, bool animate)
{
    m_page = index;
    m_animation->stop();
    if (animate && isVisible()) {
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
    return m_order;
}

double AnnouncementCarousel::pageWidth() const
{
    return width() * kPageFraction;
}

void AnnouncementCarousel::layoutCards()
{
    const double pw = pageWidth();
    const double left = (width() - pw) / 2;
    for (int i = 0; i < int(m_order.size()); ++i)
        m_order[i]->setGeometry(int(left + (i - m_offset) * pw), 0, int(pw), kHeight);
}

void AnnouncementCarousel::resizeEvent(QResizeEvent*)
{
    layoutCards();
}

void AnnouncementCarousel::choose(int index)
{
    if (m_order.empty())
        return;
    index = std::clamp(index, 0, int(m_order.size()) - 1);
    showPage(index, true);
    Q_EMIT pageChosen(index);
}

void AnnouncementCarousel::mousePressEvent(QMouseEvent* event)
{
    m_pressX = int(event->position().x());
}

void AnnouncementCarousel::mouseReleaseEvent(QMouseEvent* event)
{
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
    event->accept();
}

void AnnouncementCarousel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Right)
        choose(m_page + 1);
    else if (event->key() == Qt::Key_Left)
        choose(m_page - 1);
    else
        QWidget::keyPressEvent(event);
}

}  // namespace taliro::announcements
