#pragma once

// The playable chip of a voice message inside a bubble: a rounded row with a 30 px accent
// circle (a white spinner while the clip loads, a pause sign while it plays, else a play
// sign), a 108 × 24 wave and the duration label in the accent colour. Own messages are blue
// on white, others teal on light teal. Painted by the bubble delegate; the page keeps what it
// shows (loading, playing) per message.

#include <QColor>
#include <QRectF>
#include <QString>
#include <QTime>

class QPainter;

namespace taliro::chat {

inline const QString kPlayVoiceTip = QStringLiteral("播放语音");

// What a chip shows of its playback.
struct VoiceChipLook
{
    bool loading = false;
    bool playing = false;
};

class VoiceMessageChip
{
public:
    static constexpr int kHeight = 42;
    static constexpr int kCircle = 30;
    static constexpr int kWaveWidth = 108;
    static constexpr int kWaveHeight = 24;

    // `now` is the local time of this paint: the wave's phase is its seconds while playing, and
    // the spinner turns with it.
    VoiceMessageChip(QString durationLabel, bool mine, VoiceChipLook look, QTime now);

    // The chip's natural width (it never grows past what it shows).
    qreal width() const;
    // The chip as drawn at the top left of `box` (at most box's width).
    QRectF rowRect(const QRectF& box) const;
    void paint(QPainter& painter, const QRectF& box) const;

    static QColor accent(bool mine);
    // The wave's phase: the seconds field (0 to 59) of `now` while playing, else 0.
    static double wavePhase(bool playing, const QTime& now);

private:
    QString m_label;
    bool m_mine;
    VoiceChipLook m_look;
    QTime m_now;
};

}  // namespace taliro::chat
