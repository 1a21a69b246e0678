#pragma once

// A row of controls that wraps: children keep their size hints and flow left to right, `spacing`
// apart in both directions; a child that does not fit starts a new line.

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

private:
    int arrange(const QRect& rect, bool apply) const override;
};

}  // namespace taliro::ui
