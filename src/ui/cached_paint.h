#pragma once

// Shapes painted again and again at one size (row icons, avatars) are rasterised once: what a
// drawing function paints into a box goes into a pixmap kept in the application's pixmap cache
// under a key naming what is drawn, with the box's size, the device pixel ratio and the box's
// position within a device pixel; later paints blit that pixmap at the same pixel position.

#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace taliro::ui {

// Paints what `draw` paints into `box` (given the pixmap's painter and the box there; it sets its
// own pen, brush, font and hints), through a pixmap cached under `key` and the box's geometry.
// `key` must name everything that changes the drawing (shape, colours, text, font). A painter
// that scales, rotates or composes in another mode than SourceOver draws directly.
void paintCached(QPainter& painter, const QRectF& box, const QString& key,
                 const std::function<void(QPainter&, const QRectF&)>& draw);

}  // namespace taliro::ui
