/*
 * Keeps the selected module id and a stack of earlier ones, both updated before `changed` is
 * emitted.
 */
#include "shell/workspace_shell_controller.h"

namespace taliro {

WorkspaceShellController::WorkspaceShellController(QObject* parent) : QObject(parent) { }

void WorkspaceShellController::select(const QString& id, bool replace)
{
    if (id == m_selectedModuleId)
        return;
    // From "messages", selecting a and then b leaves [messages, a].
    if (!replace)
        m_history.append(m_selectedModuleId);
    m_selectedModuleId = id;
    Q_EMIT changed();
}

void WorkspaceShellController::goBack()
{
    if (m_history.isEmpty())
        return;
    // The id being left is dropped, so no forward step exists.
    m_selectedModuleId = m_history.takeLast();
    Q_EMIT changed();
}

void WorkspaceShellController::reset()
{
    m_history.clear();
    m_selectedModuleId = kHomeModuleId;
    Q_EMIT changed();
}

}  // namespace taliro
