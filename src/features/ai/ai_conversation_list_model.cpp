#include "features/ai/ai_conversation_list_model.h"

#include "core/ai/ai_assistant_controller.h"
#include "features/ai/ai_workspace_page.h"

namespace taliro::ai {

AiConversationListModel::AiConversationListModel(QObject* parent) : QAbstractListModel(parent) {}

void AiConversationListModel::setController(const AiAssistantController* controller)
{
    m_controller = controller;
    refilter();
}

void AiConversationListModel::refilter()
{
    beginResetModel();
    m_rows.clear();
    if (m_controller) {
        const auto& all = m_controller->conversations();
        for (int i = 0; i < int(all.size()); ++i) {
            if (m_controller->isVisible(all[i]))
                m_rows.push_back(i);
        }
        m_selectedId = m_controller->selected() ? m_controller->selected()->id : QString();
    }
    endResetModel();
}

void AiConversationListModel::conversationChanged(const QString& conversationId)
{
    if (!m_controller)
        return;
    const auto& all = m_controller->conversations();
    for (int row = 0; row < int(m_rows.size()); ++row) {
        if (all[m_rows[row]].id == conversationId) {
            emit dataChanged(index(row), index(row));
            return;
        }
    }
}

void AiConversationListModel::selectionChanged()
{
    const QString before = m_selectedId;
    m_selectedId = m_controller && m_controller->selected() ? m_controller->selected()->id : QString();
    if (before == m_selectedId)
        return;
    conversationChanged(before);
    conversationChanged(m_selectedId);
}

int AiConversationListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AiConversationListModel::data(const QModelIndex& index, int role) const
{
    if (!m_controller || !index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const auto& all = m_controller->conversations();
    if (m_rows[index.row()] >= int(all.size()))
        return {};
    const AiConversation& conversation = all[m_rows[index.row()]];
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
        return !m_selectedId.isEmpty() && conversation.id == m_selectedId;
    case TimeRole:
        return relativeTime(conversation.updatedAt, QDateTime::currentDateTime());
    default:
        return {};
    }
}

QModelIndex AiConversationListModel::indexOfKey(const QString& key) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (data(index(row), KeyRole).toString() == key)
            return index(row);
    }
    return {};
}

}  // namespace taliro::ai
