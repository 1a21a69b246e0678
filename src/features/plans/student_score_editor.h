#pragma once

#include "core/plans/plan_form_draft.h"

#include <QWidget>

class QLineEdit;

namespace taliro::plans {

// The subject name in bold in a 58-wide box, then "起始分/区间", "当前分", "目标分". The
// columns line up with scoreColumnsHeader.
class StudentScoreEditor : public QWidget
{
    Q_OBJECT
public:
    // `row` belongs to the editor's form and outlives this widget.
    StudentScoreEditor(StudentScoreDraft* row, QWidget* parent = nullptr);
    QLineEdit* field(int column) const { return m_fields[column]; }

private:
    QLineEdit* m_fields[3];
};

// The names of the columns over the score rows, so a filled row keeps its labels.
QWidget* scoreColumnsHeader(QWidget* parent);

}  // namespace taliro::plans
