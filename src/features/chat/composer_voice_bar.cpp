#include "features/chat/composer_voice_bar.h"

#include "core/chat/chat_voice_messages.h"

#include "features/chat/voice_wave_painter.h"
#include "ui/glyph_icons.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace taliro::chat {

namespace {

const QColor kSendingBlue(0x25, 0x63, 0xEB);
const QColor kStartingGrey(0x66, 0x70, 0x85);
const QColor kRecordingRed(0xDC, 0x26, 0x26);
const QColor kRecordingFill(0xFF, 0xF1, 0xF2);
const QColor kRecordingBorder(0xFC, 0xA5, 0xA5);
const QColor kNeutralFill(0xF8, 0xFA, 0xFC);
const QColor kNeutralBorder(0xE2, 0xE8, 0xF0);
const QColor kStatusGrey(0x64, 0x74, 0x8B);

constexpr int kPadding = 14;
constexpr int kGap = 10;
constexpr int kIconSize = 20;
constexpr QSizeF kWaveSize(142, 24);
constexpr int kMinimumWaveWidth = 48;

}  // namespace

ComposerVoiceBar::ComposerVoiceBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-voice-bar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setState(false, false, false, 0);
}

void ComposerVoiceBar::setState(bool starting, bool recording, bool sending, int seconds)
{
    m_starting = starting;
    m_recording = recording;
    m_sending = sending;
    m_seconds = std::max(0, seconds);
    // The bar shows only painted text: screen readers get the time and the status.
    setAccessibleName(timeText(m_seconds) + QLatin1Char(' ') + statusText());
    update();
}

QColor ComposerVoiceBar::accentColor() const
{
    if (m_sending)
        return kSendingBlue;
    if (m_starting)
        return kStartingGrey;
    return kRecordingRed;
}

QString ComposerVoiceBar::statusText() const
{
    if (m_sending)
        return chatvoice::kSendingText;
    if (m_starting)
        return chatvoice::kStartingText;
    return QStringLiteral("正在录音，再点麦克风发送");
}

QString ComposerVoiceBar::timeText(int seconds)
{
    const int s = std::max(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QSize ComposerVoiceBar::sizeHint() const { return {420, kHeight}; }

QSize ComposerVoiceBar::minimumSizeHint() const
{
    const int timeWidth = QFontMetrics(ui::theme::pixelFont(font(), 14, QFont::Bold)).horizontalAdvance(timeText(0));
    return {kPadding * 2 + kIconSize + kMinimumWaveWidth + timeWidth + kGap * 2, kHeight};
}

void ComposerVoiceBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColor();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The red box follows the recording flag alone.
    p.setPen(QPen(m_recording ? kRecordingBorder : kNeutralBorder, 1));
    p.setBrush(m_recording ? kRecordingFill : kNeutralFill);
    p.drawRoundedRect(box, 12, 12);

    const double middle = height() / 2.0;
    double x = kPadding;
    const QRectF icon(x, middle - kIconSize / 2.0, kIconSize, kIconSize);
    if (m_recording && !m_sending && !m_starting) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(icon.center(), 6.5, 6.5);
    } else {
        ui::paintGlyph(p, icon, ui::Glyph::microphone, accent);
    }
    x += kIconSize + kGap;

    const QFont timeFont = ui::theme::pixelFont(font(), 14, QFont::Bold);
    const QString time = timeText(m_seconds);
    const int timeWidth = QFontMetrics(timeFont).horizontalAdvance(time);
    // In a narrow composer the wave gives way so the time stays whole.
    const double waveWidth =
        std::clamp(width() - x - kGap - timeWidth - kPadding, double(kMinimumWaveWidth), kWaveSize.width());
    const QRectF wave(QPointF(x, middle - kWaveSize.height() / 2), QSizeF(waveWidth, kWaveSize.height()));
    paintVoiceWave(p, wave, accent, m_seconds);
    x += waveWidth + kGap;

    p.setFont(timeFont);
    p.setPen(accent);
    p.drawText(QRectF(x, 0, timeWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, time);
    x += timeWidth + kGap;

    const QFont statusFont = ui::theme::pixelFont(font(), 13);
    const double room = width() - kPadding - x;
    if (room <= 8)
        return;
    p.setFont(statusFont);
    p.setPen(kStatusGrey);
    const QString status = QFontMetrics(statusFont).elidedText(statusText(), Qt::ElideRight, int(room));
    p.drawText(QRectF(x, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft, status);
}

}  // namespace taliro::chat
