#pragma once

// Font helpers shared by the painted lists of the workbench page.

#include <QFont>

namespace taliro::subject_planning {

inline QFont boldFont(const QFont& base, int pixelSize = 0)
{
    QFont font = base;
    font.setBold(true);
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    return font;
}

}  // namespace taliro::subject_planning
