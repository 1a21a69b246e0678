/*
 * Paints a meeting card into a given box: an icon square on the left, two lines of text and a
 * button on the right. Nothing is kept between calls, so the look depends on the arguments and the
 * theme alone. Only the joinable state gets the accent colours, and the button's place comes from
 * a function of its own, so callers can test clicks against the very rectangle that is painted.
 */
#include "features/chat/meeting_chip_painter.h"

#include "ui/accessibility.h"
#include "ui/glyph_icons.h"
#include "ui/theme/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace taliro::chat {

namespace {

constexpr qreal kButtonWidth = 92;
constexpr qreal kButtonHeight = 32;

}  // namespace

// For a box of 360 by 64 at the origin the button starts at x = 360 - 12 - 92 = 256 and y = 32 -
// 16 = 16.
QRectF meetingChipButtonRect(const QRectF& box)
{
    return QRectF(box.right() - 12 - kButtonWidth, box.center().y() - kButtonHeight / 2,
                  kButtonWidth, kButtonHeight);
}

void paintMeetingChip(QPainter& p, const QRectF& box, const QString& roomId, MeetingCardState state,
                      bool focused)
{
    const bool live = state == MeetingCardState::joinable;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(live ? ui::theme::color(ui::theme::kAccentOutline)
                       : ui::theme::color(ui::theme::kOutline),
                  1));
    p.setBrush(live ? ui::theme::color(ui::theme::kAccentTint)
                    : ui::theme::color(ui::theme::kSubtleFill));
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the border inside the box
    // and sharp.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    const QRectF square(box.left() + 12, box.center().y() - 20, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(live ? ui::theme::color(ui::theme::kSeed) : ui::theme::color(ui::theme::kFaintText));
    p.drawRoundedRect(square, 10, 10);
    ui::paintGlyph(p, square.adjusted(10, 10, -10, -10), ui::Glyph::video, Qt::white);

    const QRectF button = meetingChipButtonRect(box);
    const qreal textLeft = square.right() + 12;
    // In a box 360 wide the text runs from 64 to 246, so 182 px. At 160 the result would be -18
    // and is raised to 0.
    const qreal textWidth = std::max<qreal>(0, button.left() - 10 - textLeft);
    p.setFont(ui::theme::pixelFont(QFont(), ui::theme::type::kBody, ui::theme::type::kBold));
    p.setPen(ui::theme::color(ui::theme::kText));
    const QRectF title(textLeft, box.top() + 12, textWidth, 20);
    // The metrics are taken from the painter's font, so setFont has to come before the text is
    // shortened.
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(QStringLiteral("TRTC 视频会议"), Qt::ElideRight,
                                                 int(textWidth)));
    p.setFont(ui::theme::pixelFont(QFont(), ui::theme::type::kCaption));
    p.setPen(ui::theme::color(ui::theme::kMutedText));
    const QRectF room(textLeft, title.bottom() + 2, textWidth, 18);
    p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(QStringLiteral("房间 ") + roomId, Qt::ElideRight,
                                                 int(textWidth)));

    p.setPen(Qt::NoPen);
    p.setBrush(live ? ui::theme::color(ui::theme::kSeed) : ui::theme::color(ui::theme::kIdleFill));
    p.drawRoundedRect(button, 8, 8);
    p.setFont(ui::theme::pixelFont(QFont(), ui::theme::type::kSmall, ui::theme::type::kBold));
    p.setPen(live ? Qt::white : ui::theme::color(ui::theme::kFaintText));
    p.drawText(button, Qt::AlignCenter, meetingCardButtonText(state));
    // A card that cannot be joined shows no focus outline even when it has the focus.
    if (focused && live)
        ui::paintFocusOutline(p, button.adjusted(-2, -2, 2, 2), 9);
    p.restore();
}

}  // namespace taliro::chat
