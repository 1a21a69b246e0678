#include "features/chat/chat_avatar.h"

#include "core/brand/app_brand.h"
#include "ui/theme/theme.h"

#include <QPainter>

namespace taliro::chat {

void paintChatAvatar(QPainter& painter, const QRectF& circle, const QString& name, const QFont& base)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::theme::color(ui::theme::kAccentTintStrong));
    painter.drawEllipse(circle);
    QFont font = base;
    font.setPixelSize(std::max(10, int(circle.height() * 16 / 44)));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(ui::theme::color(ui::theme::kSeed));
    const QString letter = firstGrapheme(name);
    painter.drawText(circle, Qt::AlignCenter, letter.isEmpty() ? QStringLiteral("塔") : letter);
    painter.restore();
}

}  // namespace taliro::chat
