#pragma once

// One line of plain text shaped once, for rows that paint the same texts again and again: drawn
// where QPainter::drawText() puts a single line in a box. The first draw lays it out in the
// painter's font; later draws (at any position) only place its glyphs.

#include <QFont>
#include <QStaticText>

class QPainter;
class QRectF;

namespace taliro::ui {

class ShapedLine
{
public:
    ShapedLine() = default;
    explicit ShapedLine(const QString& text);

    bool isNull() const { return m_line.text().isNull(); }

    // Draws the line (in the painter's font) where drawText(box, horizontal | Qt::AlignVCenter,
    // text) puts it: at the box's left (Qt::AlignLeft) or right (Qt::AlignRight) edge, centred
    // in the box's height.
    void draw(QPainter& painter, const QRectF& box, Qt::Alignment horizontal = Qt::AlignLeft) const;

private:
    mutable QStaticText m_line;
    mutable QFont m_font;
    mutable bool m_prepared = false;
};

}  // namespace taliro::ui
