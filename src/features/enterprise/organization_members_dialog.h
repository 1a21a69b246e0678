#pragma once

// "企业人员任职": the organisation's members with their identity and tenure, one row each in a
// list view; a member still in tenure offers "解除任职", which closes the dialog and hands the
// member on. Row controls are made only for the rows shown, so thousands of members stay quick;
// each is a named button that assistive technology finds on its row and Tab reaches.

#include "core/json/json.h"

#include <QDialog>

#include <QPointer>

#include <functional>
#include <map>
#include <vector>

class QListView;

namespace taliro::enterprise {

class OrganizationMembersDialog : public QDialog
{
    Q_OBJECT
public:
    OrganizationMembersDialog(const SectionedDocument& document,
                              std::function<void(JsonObject member)> terminate,
                              QWidget* parent = nullptr);

    QListView* list() const { return m_list; }
    // Makes the row controls of the rows now in view.
    void ensureRowControls();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QListView* m_list = nullptr;
    std::function<void(JsonObject)> m_terminate;
    // The "解除任职" buttons made so far, by row: Tab reaches them right after the list.
    std::map<int, QPointer<QWidget>> m_rowButtons;
};

}  // namespace taliro::enterprise
