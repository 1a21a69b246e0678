/*
 * Paints the voice bar from three state flags and a second count. setState stores them, renews the
 * accessible name and asks for a repaint; paintEvent then takes its rectangles from layoutAt at
 * the current width and draws box, icon, wave, time and status in that order. Colour and status
 * text are chosen by the same precedence, so they agree with each other. There is no timer here:
 * time and wave advance only as the caller passes new seconds.
 */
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

// These are computed once, while the program's statics are set up, and stay fixed for the life of
// the process.
const QColor kSendingBlue = ui::theme::color(ui::theme::kSeed);
const QColor kStartingGrey = ui::theme::color(ui::theme::kWaitingInk);
const QColor kRecordingRed = ui::theme::color(ui::theme::kDanger);
const QColor kRecordingFill = ui::theme::color(ui::theme::kDangerTint);
const QColor kRecordingBorder = ui::theme::color(ui::theme::kDangerSoft);
const QColor kNeutralFill = ui::theme::color(ui::theme::kSubtleFill);
const QColor kNeutralBorder = ui::theme::color(ui::theme::kOutline);
const QColor kStatusGrey = ui::theme::color(ui::theme::kMutedText);

constexpr int kPadding = 14;
constexpr int kGap = 10;
constexpr int kIconSize = 20;
constexpr QSizeF kWaveSize(142, 24);
// Below this width the wave is not squeezed further on one line; layoutAt goes over to two lines
// instead.
constexpr int kMinimumWaveWidth = 48;
constexpr int kCompactIconSize = 16;
constexpr int kCompactWaveWidth = 24;
constexpr int kCompactWaveHeight = 16;

}  // namespace

ComposerVoiceBar::ComposerVoiceBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-voice-bar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Gives the bar an accessible name from the start. With no flag set, colour and text fall
    // through to the recording ones.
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
    // Two digits are a minimum, not a limit: minutes do not roll over into hours, so 6000 seconds
    // give "100:00".
    return QStringLiteral("%1:%2")
        .arg(s / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QSize ComposerVoiceBar::sizeHint() const
{
    return {420, kHeight};
}

QSize ComposerVoiceBar::minimumSizeHint() const
{
    // Two lines with the narrowest wave; the status line is cut to what is left.
    const int timeWidth = QFontMetrics(timeFont()).horizontalAdvance(timeText(0));
    // Comes to 88 px plus the time's width, exactly where the wave in layoutAt's two-line form
    // reaches its lower bound. Measuring "00:00" keeps the hint from changing as the seconds run.
    return {kPadding * 2 + kCompactIconSize + kGap * 2 + kCompactWaveWidth + timeWidth, kHeight};
}

QFont ComposerVoiceBar::timeFont() const
{
    return ui::theme::pixelFont(font(), ui::theme::type::kBody, ui::theme::type::kBold);
}

ComposerVoiceBar::Layout ComposerVoiceBar::layoutAt(int width) const
{
    Layout l;
    const QString status = statusText();
    const int timeWidth = QFontMetrics(timeFont()).horizontalAdvance(timeText(m_seconds));
    const QFont oneLineStatus = ui::theme::pixelFont(font(), ui::theme::type::kSmall);
    const int statusWidth = QFontMetrics(oneLineStatus).horizontalAdvance(status);
    const double middle = kHeight / 2.0;
    // One line: icon, wave (142 wide, less when short of room), time, status.
    const int fixed = kPadding * 2 + kIconSize + kGap * 3 + timeWidth;
    // With a time 40 px wide and a status of 170, fixed is 118 and one line needs 118 + 170 + 48 =
    // 336 px. At 420 the wave gets the remaining 132; at 500 it stops at 142 and the other 70 px
    // go to the status rectangle.
    if (width - fixed - statusWidth >= kMinimumWaveWidth) {
        double x = kPadding;
        l.icon = QRectF(x, middle - kIconSize / 2.0, kIconSize, kIconSize);
        x += kIconSize + kGap;
        const double waveWidth = std::min<double>(kWaveSize.width(), width - fixed - statusWidth);
        l.wave = QRectF(x, middle - kWaveSize.height() / 2, waveWidth, kWaveSize.height());
        x += waveWidth + kGap;
        l.time = QRectF(x, 0, timeWidth + 1, kHeight);
        x += timeWidth + kGap;
        l.status = QRectF(x, 0, width - kPadding - x, kHeight);
        l.shownStatus = status;
        return l;
    }
    // Two lines: icon, wave and time above, the status text below across the whole bar.
    l.twoLines = true;
    // Vertical centres of the two lines: the time fills 7 to 27 and the status 27 to 45, so they
    // meet without overlapping inside the 50 px height.
    const double upper = 17;
    const double lower = 36;
    double x = kPadding;
    l.icon = QRectF(x, upper - kCompactIconSize / 2.0, kCompactIconSize, kCompactIconSize);
    x += kCompactIconSize + kGap;
    // With a 40 px time, a 200 px bar leaves 200 - 40 - 10 - 40 - 14 = 96 for the wave. Under 128
    // px the wave stays at 24 and the time moves past the right padding.
    const double waveWidth = std::clamp<double>(width - x - kGap - timeWidth - kPadding,
                                                kCompactWaveWidth, kWaveSize.width());
    l.wave = QRectF(x, upper - kCompactWaveHeight / 2.0, waveWidth, kCompactWaveHeight);
    x += waveWidth + kGap;
    l.time = QRectF(x, upper - 10, timeWidth + 1, 20);
    const QFont statusFont = ui::theme::pixelFont(font(), ui::theme::type::kCaption);
    // Keeps the width from going negative in a bar narrower than its own padding.
    const double room = std::max(0, width - 2 * kPadding);
    l.status = QRectF(kPadding, lower - 9, room, 18);
    l.shownStatus = QFontMetrics(statusFont).elidedText(status, Qt::ElideRight, int(room));
    return l;
}

void ComposerVoiceBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColor();
    // Half a pixel inwards, so that the 1 px border falls on whole pixels and stays inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The red box follows the recording flag alone.
    p.setPen(QPen(m_recording ? kRecordingBorder : kNeutralBorder, 1));
    p.setBrush(m_recording ? kRecordingFill : kNeutralFill);
    p.drawRoundedRect(box, 12, 12);

    const Layout l = layoutAt(width());
    // The dot stands for plain recording only; starting, sending and the state without flags get
    // the microphone glyph.
    if (m_recording && !m_sending && !m_starting) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        const double radius = l.twoLines ? 5.5 : 6.5;
        p.drawEllipse(l.icon.center(), radius, radius);
    } else {
        ui::paintGlyph(p, l.icon, ui::Glyph::microphone, accent);
    }
    paintVoiceWave(p, l.wave, accent, m_seconds);
    p.setFont(timeFont());
    p.setPen(accent);
    p.drawText(l.time, Qt::AlignVCenter | Qt::AlignLeft, timeText(m_seconds));
    if (l.shownStatus.isEmpty() || l.status.width() <= 8)
        return;
    // Has to be the font layoutAt measured with for the same line count, or the status could be
    // clipped despite having been fitted.
    p.setFont(ui::theme::pixelFont(
        font(), l.twoLines ? ui::theme::type::kCaption : ui::theme::type::kSmall));
    p.setPen(kStatusGrey);
    p.drawText(l.status, Qt::AlignVCenter | Qt::AlignLeft, l.shownStatus);
}

}  // namespace taliro::chat
