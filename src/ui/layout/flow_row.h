#pragma once

// A row of controls that wraps: children keep their size hints and flow left to right, `spacing`
// apart in both directions; a child that does not fit starts a new line. At least as high as its
// lines at the width it has, so a column short of room scrolls rather than cutting the lower
// lines off.

#include "ui/layout/arranged_layout.h"

namespace taliro::ui {

class FlowRow : public ArrangedLayout
{
    Q_OBJECT

public:
    explicit FlowRow(int spacing, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const override;

    int m_linesHeight = 0;  // the height of the lines at the width last given
};

}  // namespace taliro::ui
