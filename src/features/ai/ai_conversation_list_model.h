#pragma once

// The sidebar's rows: the conversations of the controller that the current view and search
// show, in the controller's order, keyed by the conversation's id (a new list inserts, removes
// and moves rows; the view keeps its current row and scroll position). A change of one entry
// touches only its row.

#include "core/models/keyed_row_model.h"

#include <QPointer>

#include <vector>

namespace taliro {
class AiAssistantController;
}

namespace taliro::ai {

struct AiConversationRow
{
    QString id;
    int place = 0;  // in the controller's list
    friend bool operator==(const AiConversationRow&, const AiConversationRow&) = default;
};

class AiConversationListModel : public KeyedRowModel<AiConversationRow>
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        // "ai-conversation-" + id: the row's stable key.
        KeyRole,
        PinnedRole,
        SelectedRole,
        // The time label under the title.
        TimeRole,
    };

    explicit AiConversationListModel(QObject* parent = nullptr);

    void setController(const AiAssistantController* controller);
    // The list, the view or the search changed.
    void refilter();
    // One entry changed in place.
    void conversationChanged(const QString& conversationId);
    void selectionChanged();

    QVariant data(const QModelIndex& index, int role) const override;
    // The row with that stable key, or an invalid index.
    QModelIndex indexOfKey(const QString& key) const;

private:
    QPointer<const AiAssistantController> m_controller;
    QString m_selectedId;
};

}  // namespace taliro::ai
