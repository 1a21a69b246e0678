#pragma once

// The wave of a voice message: ten rounded vertical bars whose heights come from a fixed table,
// shifted by the whole part of `phase` so the wave moves as the seconds go by. Drawn by the
// composer's voice bar while recording and by a playing voice chip.

#include <QColor>
#include <QLineF>
#include <QRectF>

#include <array>

class QPainter;

namespace taliro::chat {

inline constexpr int kVoiceWaveBars = 10;

// The bars of a wave drawn in `box`: bar i stands at x = width / 9 × i, centred vertically.
std::array<QLineF, kVoiceWaveBars> voiceWaveBars(const QRectF& box, double phase);

// Strokes the bars in `color` at 82 % opacity, 2.4 px wide with round caps.
void paintVoiceWave(QPainter& painter, const QRectF& box, const QColor& color, double phase);

}  // namespace taliro::chat
