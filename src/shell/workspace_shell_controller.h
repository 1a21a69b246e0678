#pragma once

// Which module the workspace shows, and the modules shown before it. One controller lives as
// long as the root and outlives every shell built for it; the shell, the module centre and the
// chat's delivery link select through it. `changed` follows every change.

#include <QObject>
#include <QString>
#include <QStringList>

namespace taliro {

class WorkspaceShellController : public QObject
{
    Q_OBJECT

public:
    static inline const QString kHomeModuleId = QStringLiteral("messages");

    explicit WorkspaceShellController(QObject* parent = nullptr);

    QString selectedModuleId() const { return m_selectedModuleId; }
    // Earlier selections, oldest first.
    QStringList history() const { return m_history; }
    bool canGoBack() const { return !m_history.isEmpty(); }

    // Selecting the current module does nothing. Otherwise the current id goes onto the history
    // (unless `replace`) and `id` becomes the selection.
    void select(const QString& id, bool replace = false);
    // Returns to the last id of the history; nothing when the history is empty.
    void goBack();
    // Back to "messages" with an empty history; notifies even when nothing changed.
    void reset();

signals:
    void changed();

private:
    QString m_selectedModuleId = kHomeModuleId;
    QStringList m_history;
};

}  // namespace taliro
