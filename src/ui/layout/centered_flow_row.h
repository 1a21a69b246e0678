#pragma once

// A wrapping row of controls whose lines are centred: children keep their size hints, `spacing`
// apart within a line and `lineSpacing` between lines.

#include "ui/layout/arranged_layout.h"

namespace taliro::ui {

class CenteredFlowRow : public ArrangedLayout
{
    Q_OBJECT
public:
    CenteredFlowRow(int spacing, int lineSpacing, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    int arrange(const QRect& rect, bool apply) const override;

    int m_spacing;
    int m_lineSpacing;
};

}  // namespace taliro::ui
