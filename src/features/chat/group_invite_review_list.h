#pragma once

// The amber box of pending member requests in the group tools pane: "待确认邀请 " + count and
// the first three pending requests; managers approve ("通过") or reject ("驳回") them, others
// read "待班主任确认". A review goes to the member requests' controller, which reloads the chat
// and says how it went.

#include "core/json/json.h"

#include <QFrame>
#include <QPointer>

#include <vector>

class QLabel;
class QPushButton;

namespace taliro {
class MemberRequestController;
}

namespace taliro::chat {

class GroupInviteReviewList : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kShownRequests = 3;

    struct Inputs
    {
        QString groupId;
        std::vector<JsonObject> memberRequests;
        bool canManage = false;
    };

    explicit GroupInviteReviewList(MemberRequestController* requests, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    bool isBusy() const;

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

    QPointer<MemberRequestController> m_requests;
    Inputs m_inputs;
    std::vector<JsonObject> m_pending;
    QLabel* m_heading;
    std::vector<Row> m_rows;
};

}  // namespace taliro::chat
