#pragma once

// "企业架构版本": the stored versions of the architecture, newest as the server lists them, each
// with a rollback button except the current one.

#include "core/enterprise_canvas/enterprise_canvas_controller.h"

#include <QDialog>

#include <functional>
#include <vector>

class QListWidget;

namespace taliro::enterprise {

class ArchitectureVersionDialog : public QDialog
{
    Q_OBJECT
public:
    // `rollback` runs after the dialog has closed.
    ArchitectureVersionDialog(std::vector<ArchitectureVersionEntry> entries, qint64 currentVersion,
                              std::function<void(ArchitectureVersionEntry)> rollback,
                              QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }

private:
    QListWidget* m_list = nullptr;
};

}  // namespace taliro::enterprise
