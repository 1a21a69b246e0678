/*
 * Turns a rectangle and a phase into vertical line segments and strokes them; paintVoiceWave takes
 * its geometry from voiceWaveBars, which needs no painter and can be used alone.
 */
#include "features/chat/voice_wave_painter.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace taliro::chat {

namespace {

constexpr std::array<double, kVoiceWaveBars> kHeights{0.28, 0.55, 0.82, 0.42, 0.72,
                                                      0.34, 0.92, 0.58, 0.38, 0.7};

// The whole part of the phase, reduced to a table index; NaN and infinities count as 0.
int phaseOffset(double phase)
{
    if (!std::isfinite(phase))
        return 0;
    // The fmod comes before the cast because a large phase would not fit an int. The result keeps
    // its sign, so -13.7 gives -3.
    const double whole = std::fmod(std::trunc(phase), double(kVoiceWaveBars));
    return int(whole);
}

}  // namespace

std::array<QLineF, kVoiceWaveBars> voiceWaveBars(const QRectF& box, double phase)
{
    const int offset = phaseOffset(phase);
    std::array<QLineF, kVoiceWaveBars> bars;
    for (int i = 0; i < kVoiceWaveBars; ++i) {
        // The second modulo lifts negative sums into 0..9: offset -3 with i = 0 gives -3 + 10 = 7,
        // so the first bar takes 0.58.
        const int index = ((offset + i) % kVoiceWaveBars + kVoiceWaveBars) % kVoiceWaveBars;
        const double h = kHeights[std::size_t(index)] * box.height();
        const double x = box.left() + box.width() / (kVoiceWaveBars - 1) * i;
        const double top = box.top() + (box.height() - h) / 2;
        bars[std::size_t(i)] = QLineF(x, top, x, top + h);
    }
    return bars;
}

void paintVoiceWave(QPainter& painter, const QRectF& box, const QColor& color, double phase)
{
    QColor stroke = color;
    stroke.setAlphaF(0.82f);
    QPen pen(stroke, 2.4);
    pen.setCapStyle(Qt::RoundCap);
    // The caller gets its own pen and render hints back after the restore below.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    const auto bars = voiceWaveBars(box, phase);
    painter.drawLines(bars.data(), int(bars.size()));
    painter.restore();
}

}  // namespace taliro::chat
