#pragma once

// The resource cards of the library on the operations page. A refresh updates the rows in place;
// each row carries its key as a model role.

#include "core/subject_planning/operations_rules.h"
#include "core/models/keyed_row_model.h"

namespace taliro::subject_planning {

class ResourceListModel : public KeyedRowModel<ResourceRow>
{
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, ActionsRole, FocusedButtonRole, HasFileRole };
    enum Button { editButton = 0, deleteButton = 1 };
    using KeyedRowModel<ResourceRow>::KeyedRowModel;

    void setRows(std::vector<ResourceRow> rows);
    // Managers see the buttons; they are painted disabled while a write runs.
    void setActions(bool shown, bool enabled);
    bool actionsShown() const { return m_shown; }
    bool actionsEnabled() const { return m_enabled; }
    void setFocusedButton(int row, int button);
    int focusedButton(int row) const { return row == m_focusedRow ? m_focusedButton : editButton; }

    QVariant data(const QModelIndex& index, int role) const override;
    qint64 dataCalls() const { return m_dataCalls; }

private:
    bool m_shown = false;
    bool m_enabled = true;
    int m_focusedRow = -1;
    int m_focusedButton = editButton;
    mutable qint64 m_dataCalls = 0;
};

}  // namespace taliro::subject_planning
