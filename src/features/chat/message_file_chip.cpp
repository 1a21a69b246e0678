/*
 * Draws a file row from values fixed at construction. The row hangs from the box's top left at
 * kHeight, whatever the box's own height, and hit() tests that same rectangle, so the area that
 * reacts is the one painted. The openable state decides the glyph's colour, the room left for the
 * name and whether a trailing icon appears.
 */
#include "features/chat/message_file_chip.h"

#include "ui/glyph_icons.h"
#include "ui/theme/theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace taliro::chat {

namespace {
const QColor kBlue = ui::theme::color(ui::theme::kSeed);
const QColor kTint = ui::theme::color(ui::theme::kQuietFill);
const QColor kBorder = ui::theme::color(ui::theme::kOutline);
const QColor kText = ui::theme::color(ui::theme::kText);
const QColor kMuted = ui::theme::color(ui::theme::kMutedText);
}  // namespace

void MessageFileChip::paint(QPainter& p, const QRectF& box) const
{
    const QRectF row(box.left(), box.top(), box.width(), kHeight);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBorder, 1));
    p.setBrush(kTint);
    p.drawRoundedRect(row.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    ui::paintGlyph(p, QRectF(row.left() + 10, row.top() + 9, 18, 18), ui::Glyph::file,
                   m_openable ? kBlue : kMuted);
    // The trailing icon starts 28 before the right edge, so ending the text at 34 leaves 6 between
    // them.
    const qreal end = m_openable ? row.right() - 34 : row.right() - 10;
    QFont font;
    font.setPixelSize(ui::theme::type::kSmall);
    p.setFont(font);
    p.setPen(kText);
    const QRectF text(row.left() + 36, row.top(), end - row.left() - 36, kHeight);
    // Cutting in the middle keeps both ends of a long name readable, the extension included.
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(m_label, Qt::ElideMiddle, text.width()));
    if (m_openable) {
        const QRectF icon(row.right() - 28, row.top() + 10, 16, 16);
        if (m_opening) {
            p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // Qt takes angles in sixteenths of a degree: three quarters of a circle,
            // counter-clockwise from the top.
            p.drawArc(icon.adjusted(1, 1, -1, -1), 90 * 16, 270 * 16);
        } else {
            ui::paintGlyph(p, icon, ui::Glyph::forward, kBlue);
        }
    }
    p.restore();
}

}  // namespace taliro::chat
