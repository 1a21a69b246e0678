#include "ui/cached_paint.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>

namespace taliro::ui {

namespace {

// Room around the box for strokes and antialiasing that reach past it.
constexpr int kMargin = 2;
// Sub-pixel positions are told apart in steps of a quarter of a device pixel.
constexpr int kSteps = 4;

}  // namespace

void paintCached(QPainter& painter, const QRectF& box, const QString& key,
                 const std::function<void(QPainter&, const QRectF&)>& draw)
{
    const QTransform& world = painter.worldTransform();
    QPaintDevice* device = painter.device();
    if (!device || world.type() > QTransform::TxTranslate
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || box.isEmpty()) {
        draw(painter, box);
        return;
    }
    const qreal ratio = device->devicePixelRatioF();
    // Where the box's corner falls in device pixels: a whole pixel and the part of one.
    const QPointF translation(world.dx(), world.dy());
    const QPointF corner = (box.topLeft() + translation) * ratio;
    const QPointF whole(std::floor(corner.x()), std::floor(corner.y()));
    const int stepX = std::min(kSteps - 1, int(std::round((corner.x() - whole.x()) * kSteps)));
    const int stepY = std::min(kSteps - 1, int(std::round((corner.y() - whole.y()) * kSteps)));
    const int pad = int(std::ceil(kMargin * ratio));
    const QString cacheKey = QStringLiteral("taliro-cached-paint|%1|%2x%3|%4|%5,%6")
                                 .arg(key)
                                 .arg(box.width())
                                 .arg(box.height())
                                 .arg(ratio)
                                 .arg(stepX)
                                 .arg(stepY);
    QPixmap pixmap;
    if (!QPixmapCache::find(cacheKey, &pixmap)) {
        pixmap = QPixmap(int(std::ceil(box.width() * ratio)) + 2 * pad + 1,
                         int(std::ceil(box.height() * ratio)) + 2 * pad + 1);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        {
            QPainter into(&pixmap);
            const QPointF inside
                = (QPointF(pad, pad) + QPointF(qreal(stepX) / kSteps, qreal(stepY) / kSteps))
                / ratio;
            draw(into, QRectF(inside, box.size()));
        }
        QPixmapCache::insert(cacheKey, pixmap);
    }
    // The pixmap's corner on a whole device pixel, so it is copied pixel for pixel and the box
    // lands where it would have been drawn.
    painter.drawPixmap((whole - QPointF(pad, pad)) / ratio - translation, pixmap);
}

}  // namespace taliro::ui
