#pragma once

// "邀请群成员": the people who may be proposed for the group, one row each; choosing one closes
// the dialog with that person, "取消" closes it without.

#include "core/json/json.h"

#include <QDialog>

#include <vector>

namespace taliro::ui {
class RowListView;
}

namespace taliro::chat {

class PersonRowModel;

class InviteMemberDialog : public QDialog
{
    Q_OBJECT
public:
    InviteMemberDialog(std::vector<JsonObject> candidates, QWidget* parent = nullptr);

    const std::vector<JsonObject>& candidates() const { return m_candidates; }
    ui::RowListView* list() const { return m_list; }

Q_SIGNALS:
    void personChosen(const taliro::JsonObject& person);

private:
    std::vector<JsonObject> m_candidates;
    ui::RowListView* m_list = nullptr;
};

}  // namespace taliro::chat
