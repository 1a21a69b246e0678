/*
 * Lays out and draws a voice chip from left to right: circle with its sign, wave, duration.
 * Nothing here keeps time or playback state; the look and the time passed to the constructor
 * decide the whole picture, so movement comes from painting again with a later time. The natural
 * width is computed from the same paddings paint() steps through, and the two must change
 * together.
 */
#include "features/chat/voice_message_chip.h"

#include "features/chat/voice_wave_painter.h"
#include "ui/theme/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace taliro::chat {

namespace {

const QColor kBlue = ui::theme::color(ui::theme::kSeed);
const QColor kMineFill = ui::theme::color(ui::theme::kCardBackground);
const QColor kMineBorder = ui::theme::color(ui::theme::kAccentOutline);
const QColor kTeal = ui::theme::color(ui::theme::kVoiceInk);
const QColor kTealFill = ui::theme::color(ui::theme::kVoiceFill);
const QColor kTealBorder = ui::theme::color(ui::theme::kVoiceOutline);

constexpr qreal kLeftPad = 6;
constexpr qreal kRightPad = 14;
constexpr qreal kGap = 10;

// Shared by width() and paint(), so the label gets the room it was measured for.
QFont labelFont()
{
    QFont font;
    font.setPixelSize(ui::theme::type::kBody);
    font.setWeight(ui::theme::type::kBlack);
    return font;
}

}  // namespace

VoiceMessageChip::VoiceMessageChip(QString durationLabel, bool mine, VoiceChipLook look, QTime now)
    : m_label(std::move(durationLabel)), m_mine(mine), m_look(look), m_now(now)
{ }

QColor VoiceMessageChip::accent(bool mine)
{
    return mine ? kBlue : kTeal;
}

double VoiceMessageChip::wavePhase(bool playing, const QTime& now)
{
    // A chip that is not playing, or an invalid time, holds the wave at phase 0.
    return playing && now.isValid() ? now.second() : 0;
}

qreal VoiceMessageChip::width() const
{
    // The fixed parts add up to 178, so a label 31.2 wide, rounded up to 32, gives a chip of 210.
    const qreal label = std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(m_label));
    return kLeftPad + kCircle + kGap + kWaveWidth + kGap + label + kRightPad;
}

QRectF VoiceMessageChip::rowRect(const QRectF& box) const
{
    return QRectF(box.left(), box.top(), std::min(width(), box.width()), kHeight);
}

void VoiceMessageChip::paint(QPainter& p, const QRectF& box) const
{
    const QRectF row = rowRect(box);
    const QColor color = accent(m_mine);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_mine ? kMineBorder : kTealBorder, 1));
    p.setBrush(m_mine ? kMineFill : kTealFill);
    p.drawRoundedRect(row.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    // The circle and its sign.
    const QRectF circle(row.left() + kLeftPad, row.center().y() - kCircle / 2.0, kCircle, kCircle);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(circle);
    const QPointF c = circle.center();
    // Loading wins over playing for the sign. The wave looks at playing alone, so with both set it
    // moves beside the spinner.
    if (m_look.loading) {
        // Twelve steps of 80 ms make one turn in 960 ms: at 1040 ms the step is 1 and the arc
        // starts at 60 degrees instead of 90, which turns it clockwise. A day holds a whole number
        // of turns, so midnight causes no jump.
        const int step = m_now.isValid() ? int((m_now.msecsSinceStartOfDay() / 80) % 12) : 0;
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - 7, c.y() - 7, 14, 14), (90 - step * 30) * 16, -270 * 16);
    } else if (m_look.playing) {
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(c.x() - 5, c.y() - 6, 3.4, 12), 1.2, 1.2);
        p.drawRoundedRect(QRectF(c.x() + 1.6, c.y() - 6, 3.4, 12), 1.2, 1.2);
    } else {
        QPainterPath triangle;
        // Reaches further right than left of the centre, which puts the triangle's centre of
        // gravity almost on the circle's.
        triangle.moveTo(c.x() - 3.5, c.y() - 6.5);
        triangle.lineTo(c.x() + 6.5, c.y());
        triangle.lineTo(c.x() - 3.5, c.y() + 6.5);
        triangle.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(triangle);
    }

    // The wave, then the duration.
    const QRectF wave(circle.right() + kGap, row.center().y() - kWaveHeight / 2.0, kWaveWidth,
                      kWaveHeight);
    paintVoiceWave(p, wave, color, wavePhase(m_look.playing, m_now));
    p.setFont(labelFont());
    // The sign leaves the pen off or white, so the label needs its colour set again.
    p.setPen(color);
    p.drawText(
        QRectF(wave.right() + kGap, row.top(), row.right() - wave.right() - kGap, row.height()),
        Qt::AlignLeft | Qt::AlignVCenter, m_label);
    p.restore();
}

}  // namespace taliro::chat
