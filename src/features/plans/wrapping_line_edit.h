#pragma once

#include "features/plans/lines_edit.h"

namespace taliro::plans {

// One line of text that wraps instead of scrolling sideways, so a long text is read whole: 1 to
// `maxLines` lines high (scrolling beyond), Return and Enter insert nothing, and line breaks in
// pasted text become spaces.
class WrappingLineEdit : public LinesEdit
{
    Q_OBJECT
public:
    explicit WrappingLineEdit(int maxLines, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace taliro::plans
