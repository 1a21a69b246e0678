#pragma once

// Colours, fonts and text drawing shared by the items of the architecture canvas scenes.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;
class QStyleOptionGraphicsItem;

namespace taliro::enterprise::scene_painting {

QColor argb(quint32 value, double opacity = 1.0);

// `color` at `opacity` over the opaque `ground`, as one opaque colour (the same pixels a
// translucent fill gives there, without the blend per frame).
QColor blendedOver(quint32 color, double opacity, QColor ground);

// The few fonts the items use, made once.
const QFont& uiFont(int pixelSize, int weight = QFont::Normal);

double levelOfDetail(const QPainter* painter, const QStyleOptionGraphicsItem* option);

void drawElided(QPainter* painter, const QRectF& box, const QString& text,
                Qt::Alignment align = Qt::AlignLeft);

// Up to `lines` lines in `box`, the last one cut with an ellipsis.
void drawWrapped(QPainter* painter, const QRectF& box, const QString& text, int lines);

void drawChip(QPainter* painter, QPointF at, const QString& text, double* width);

}  // namespace taliro::enterprise::scene_painting
