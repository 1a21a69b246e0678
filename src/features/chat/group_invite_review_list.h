#pragma once

// The amber box of pending member requests in the group tools pane: "待确认邀请 " + count and
// the first three pending requests; managers approve ("通过") or reject ("驳回") them, others
// read "待班主任确认". A review reloads the chat and says how it went.

#include "core/json/json.h"

#include <QFrame>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace taliro {
class ApiClient;
namespace ui {
class ToastHost;
}
}  // namespace taliro

namespace taliro::chat {

// The chat's reload (not silent); its failure reaches the caller.
using ChatReloadOp = std::function<QCoro::Task<void>()>;

class GroupInviteReviewList : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kShownRequests = 3;

    struct Inputs
    {
        QPointer<ApiClient> api;
        QString groupId;
        std::vector<JsonObject> memberRequests;
        bool canManage = false;
        ChatReloadOp reload;
    };

    explicit GroupInviteReviewList(ui::ToastHost* toast, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    bool isBusy() const { return m_busy; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row
    {
        QWidget* box = nullptr;
        QLabel* text = nullptr;
        QPushButton* reject = nullptr;
        QPushButton* approve = nullptr;
        QLabel* waiting = nullptr;
    };

    void render();
    void review(int row, const QString& action);
    QCoro::Task<void> runReview(JsonObject request, QString action);

    ui::ToastHost* m_toast;
    Inputs m_inputs;
    std::vector<JsonObject> m_pending;
    bool m_busy = false;
    QLabel* m_heading;
    std::vector<Row> m_rows;
};

}  // namespace taliro::chat
