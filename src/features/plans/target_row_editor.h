#pragma once

#include "core/plans/plan_form_draft.h"

#include <QWidget>

#include <functional>

class QToolButton;

namespace taliro::plans {

// "阶段", "目标", "负责人", "检查节点" (2 : 4 : 2 : 2), the read-only "系统进度" and a delete
// button; the columns line up with targetColumnsHeader. The target wraps (up to three lines);
// each field also carries its whole text as its tooltip and accessible description.
class TargetRowEditor : public QWidget
{
    Q_OBJECT
public:
    TargetRowEditor(TargetRowDraft* row, std::function<void()> onRemove, QWidget* parent = nullptr);
    void setRemovable(bool removable);
    QToolButton* removeButton() const { return m_remove; }
    // 0 "阶段", 1 "目标", 2 "负责人", 3 "检查节点".
    QWidget* field(int column) const { return m_fields[column]; }
    QString fieldText(int column) const;

private:
    QWidget* m_fields[4];
    QToolButton* m_remove;
};

// The names of the columns over the target rows, so a filled row keeps its labels.
QWidget* targetColumnsHeader(QWidget* parent);

}  // namespace taliro::plans
