/*
 * Paints a round avatar whose only content is one letter taken from a name, scaled to the circle
 * it is given. The drawing is handed to the paint cache under a key made of the letter and the
 * font, the two values the lambda captures.
 */
#include "features/chat/chat_avatar.h"

#include "core/brand/app_brand.h"
#include "ui/cached_paint.h"
#include "ui/theme/theme.h"

#include <QPainter>

namespace taliro::chat {

void paintChatAvatar(QPainter& painter, const QRectF& circle, const QString& name,
                     const QFont& base)
{
    QFont font = base;
    // The letter takes 16/44 of the circle's height and never falls below 10 pixels: a 44 px
    // circle gives 16, a 36 px one 13, and a 20 px one would give 7 and so gets 10.
    font.setPixelSize(std::max(10, int(circle.height() * 16 / 44)));
    font.setBold(true);
    const QString first = firstGrapheme(name);
    const QString letter = first.isEmpty() ? QStringLiteral("塔") : first;
    // Drawn once per letter, font and size, then copied.
    ui::paintCached(painter, circle, QStringLiteral("chat-avatar|") + letter + u'|' + font.key(),
                    [&font, &letter](QPainter& p, const QRectF& at) {
                        p.save();
                        p.setRenderHint(QPainter::Antialiasing);
                        p.setPen(Qt::NoPen);
                        p.setBrush(ui::theme::color(ui::theme::kAccentTintStrong));
                        p.drawEllipse(at);
                        p.setFont(font);
                        p.setPen(ui::theme::color(ui::theme::kSeed));
                        p.drawText(at, Qt::AlignCenter, letter);
                        p.restore();
                    });
}

}  // namespace taliro::chat
