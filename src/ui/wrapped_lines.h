#pragma once

// Cuts a text to its first lines as they wrap at a width: the rest goes, and the last kept line
// ends in "…" when anything was cut. For labels and snack bars that show at most N lines.

#include <QFont>
#include <QString>

namespace taliro::ui {

QString firstWrappedLines(const QString& text, const QFont& font, int width, int lines);

}  // namespace taliro::ui
