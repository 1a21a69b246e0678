#pragma once

// The columns of the score and target rows and of their headers: a fixed lead, the fields
// sharing the rest by stretch (their own size hints ignored, so a header and its rows divide the
// width alike), a fixed tail.

class QHBoxLayout;
class QLabel;
class QString;
class QWidget;

namespace taliro::plans::plan_columns {

QHBoxLayout* columnsLayout(QWidget* row);
void shareWidth(QWidget* field);
QLabel* columnName(const QString& text, QWidget* parent);

}  // namespace taliro::plans::plan_columns
