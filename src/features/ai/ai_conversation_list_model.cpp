/*
 * Shows the controller's visible conversations as rows that hold only an id and a position;
 * titles, times and pins are read from the controller when a view asks. A changed list therefore
 * needs refilter() to renew the positions, while a change inside one entry only needs its row
 * signalled. The selected id is cached here so that a move of the selection can repaint the row
 * that lost it as well as the one that gained it.
 */
#include "features/ai/ai_conversation_list_model.h"

#include "core/ai/ai_assistant_controller.h"
#include "features/ai/ai_workspace_page.h"

namespace taliro::ai {

AiConversationListModel::AiConversationListModel(QObject* parent)
    : KeyedRowModel<AiConversationRow>(parent)
{ }

void AiConversationListModel::setController(const AiAssistantController* controller)
{
    m_controller = controller;
    refilter();
}

void AiConversationListModel::refilter()
{
    std::vector<AiConversationRow> rows;
    m_selectedId.clear();
    if (m_controller) {
        const auto& all = m_controller->conversations();
        // The place is the index in the controller's full list, not the row number: with three
        // conversations and the second one hidden, rows 0 and 1 get places 0 and 2.
        for (int i = 0; i < int(all.size()); ++i) {
            if (m_controller->isVisible(all[i]))
                rows.push_back({all[i].id, i});
        }
        m_selectedId = m_controller->selected() ? m_controller->selected()->id : QString();
    }
    // A kept row may show a new title, time or pin.
    replaceRows(std::move(rows), true);
}

void AiConversationListModel::conversationChanged(const QString& conversationId)
{
    if (!m_controller)
        return;
    // A conversation hidden by the view or search has no row, so there is nothing to signal.
    const int row = rowOf(conversationId);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

void AiConversationListModel::selectionChanged()
{
    const QString before = m_selectedId;
    m_selectedId
        = m_controller && m_controller->selected() ? m_controller->selected()->id : QString();
    // Without a change of id no row needs repainting.
    if (before == m_selectedId)
        return;
    conversationChanged(before);
    conversationChanged(m_selectedId);
}

QVariant AiConversationListModel::data(const QModelIndex& index, int role) const
{
    // The index is tested before its row is used, and a null row or a controller that is gone
    // gives an empty value.
    const AiConversationRow* row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!m_controller || !row)
        return {};
    const auto& all = m_controller->conversations();
    // While a new list is being taken a kept row's place may be of the old list.
    if (row->place >= int(all.size()) || all[size_t(row->place)].id != row->id)
        return {};
    const AiConversation& conversation = all[size_t(row->place)];
    switch (role) {
    case Qt::DisplayRole:
        return conversation.title;
    case Qt::AccessibleTextRole:
        return conversation.title + QStringLiteral("，")
            + relativeTime(conversation.updatedAt, QDateTime::currentDateTime());
    case Qt::ToolTipRole:
        return conversation.title;
    case IdRole:
        return conversation.id;
    case KeyRole:
        return QStringLiteral("ai-conversation-") + conversation.id;
    case PinnedRole:
        return conversation.pinned;
    case SelectedRole:
        // The empty id stands for no selection and must not match a conversation.
        return !m_selectedId.isEmpty() && conversation.id == m_selectedId;
    case TimeRole:
        return relativeTime(conversation.updatedAt, QDateTime::currentDateTime());
    default:
        return {};
    }
}

QModelIndex AiConversationListModel::indexOfKey(const QString& key) const
{
    // A linear search over the shown rows; a conversation that is filtered out is not found.
    for (int row = 0; row < rowCount(); ++row) {
        if (data(index(row), KeyRole).toString() == key)
            return index(row);
    }
    return {};
}

}  // namespace taliro::ai
