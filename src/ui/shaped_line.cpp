#include "ui/shaped_line.h"

#include <QPainter>

namespace taliro::ui {

ShapedLine::ShapedLine(const QString& text) : m_line(text)
{
    m_line.setTextFormat(Qt::PlainText);
}

void ShapedLine::draw(QPainter& painter, const QRectF& box, Qt::Alignment horizontal) const
{
    // Laid out in the painter's font at the first draw (again only if the font changes); its
    // size is that of the line drawText() makes, fallback fonts' taller lines included.
    if (!m_prepared || m_font != painter.font()) {
        m_font = painter.font();
        m_line.prepare(QTransform(), m_font);
        m_prepared = true;
    }
    const QSizeF size = m_line.size();
    const qreal top = box.top() + (box.height() - size.height()) / 2.0;
    const qreal left = (horizontal & Qt::AlignRight) ? box.right() - size.width() : box.left();
    painter.drawStaticText(QPointF(left, top), m_line);
}

}  // namespace taliro::ui
