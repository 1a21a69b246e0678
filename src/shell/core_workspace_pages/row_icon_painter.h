#pragma once

// Small line icons drawn with the painter (no icon font is shipped).

#include "core/workspace_pages/workspace_row.h"

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace taliro::shell {

void paintRowIcon(QPainter& painter, const QRectF& box, workspace_pages::RowIcon icon, const QColor& color);
// A padlock, for locked modules.
void paintLockIcon(QPainter& painter, const QRectF& box, const QColor& color);
// A door with an arrow, for signing out.
void paintLogoutIcon(QPainter& painter, const QRectF& box, const QColor& color);

}  // namespace taliro::shell
