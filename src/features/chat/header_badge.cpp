/*
 * Sizes and paints a chip of fixed height from one set of pixel constants. The size hint and
 * paintEvent apply the same paddings, icon size and gap separately, so a change in one has to be
 * matched in the other or the label is clipped. The compact flag selects the form in both places.
 */
#include "features/chat/header_badge.h"

#include "ui/theme/theme.h"

#include <QPainter>

namespace taliro::chat {

namespace {

constexpr int kHeight = 22;
constexpr int kPadding = 8;
constexpr int kIconSize = 13;
constexpr int kIconGap = 4;

}  // namespace

HeaderBadge::HeaderBadge(std::optional<ui::Glyph> icon, QString label, QColor foreground,
                         QColor background, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_label(std::move(label)), m_foreground(foreground),
      m_background(background)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_label);
    // A tooltip that looks like rich text is rendered as HTML, so markup characters in the label
    // are escaped.
    setToolTip(m_label.toHtmlEscaped());
}

QFont HeaderBadge::labelFont() const
{
    return ui::theme::pixelFont(font(), ui::theme::type::kCaption, ui::theme::type::kBold);
}

void HeaderBadge::setCompact(bool compact)
{
    // Without an icon the request becomes false, so a chip never loses its only content.
    compact = compact && m_icon.has_value();
    if (compact == m_compact)
        return;
    m_compact = compact;
    // The size policy is fixed, so the layout must ask for the new size hint as well as the chip
    // being repainted.
    updateGeometry();
    update();
}

int HeaderBadge::fullWidth() const
{
    const int text = QFontMetrics(labelFont()).horizontalAdvance(m_label);
    // With an icon and a 24 px label this is 16 + 24 + 17 = 57; the compact form is 12 + 13 = 25.
    return 2 * kPadding + text + (m_icon ? kIconSize + kIconGap : 0);
}

int HeaderBadge::compactWidth() const
{
    return m_icon ? 2 * (kPadding - 2) + kIconSize : fullWidth();
}

QSize HeaderBadge::sizeHint() const
{
    return {m_compact ? compactWidth() : fullWidth(), kHeight};
}

void HeaderBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A taller widget keeps the chip centred: at height 30 the box starts at y = 4.
    const QRectF box(0, (height() - kHeight) / 2.0, width(), kHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(m_background);
    p.drawRoundedRect(box, 8, 8);
    qreal x = box.left() + (m_compact ? kPadding - 2 : kPadding);
    if (m_icon) {
        ui::paintGlyph(p, QRectF(x, box.center().y() - kIconSize / 2.0, kIconSize, kIconSize),
                       *m_icon, m_foreground);
        x += kIconSize + kIconGap;
    }
    if (m_compact)
        return;
    p.setFont(labelFont());
    p.setPen(m_foreground);
    p.drawText(QRectF(x, box.top(), box.right() - x, box.height()),
               Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

}  // namespace taliro::chat
