#pragma once

// "转发到": the preview of the message (ForwardPreview) above every group and contact the
// message can be forwarded to. A row (click, Return, Enter, Space) closes the dialog with that
// target; "取消", Escape and a press outside close it without one. Opened with open(), never modal.

#include "core/chat/chat_dialog_port.h"

#include <QDialog>
#include <QFrame>

#include <optional>
#include <vector>

class QStandardItemModel;

namespace taliro::ui {
class RowListView;
}

namespace taliro::chat {

// A light slate box with the forward icon, "转发内容" and the preview text (at most 3 lines).
class ForwardPreview : public QFrame
{
    Q_OBJECT
public:
    explicit ForwardPreview(const QString& preview, QWidget* parent = nullptr);
};

class ForwardTargetDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kContentSize = 420;

    ForwardTargetDialog(const QString& preview, std::vector<ChatForwardTarget> targets,
                        QWidget* parent = nullptr);

    // The chosen target once the dialog closed with one.
    const std::optional<ChatForwardTarget>& chosen() const { return m_chosen; }
    ui::RowListView* targetList() const { return m_list; }

private:
    std::vector<ChatForwardTarget> m_targets;
    std::optional<ChatForwardTarget> m_chosen;
    ui::RowListView* m_list = nullptr;
    QStandardItemModel* m_model = nullptr;
};

}  // namespace taliro::chat
