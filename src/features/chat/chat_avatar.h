#pragma once

// The chat's round avatar of a person: light blue, the first user-perceived character of the
// name in blue bold, "塔" for an empty name. Painted by the message bubbles and the search results.

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace taliro::chat {

void paintChatAvatar(QPainter& painter, const QRectF& circle, const QString& name,
                     const QFont& base);

}  // namespace taliro::chat
