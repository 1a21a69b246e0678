#pragma once

// The strip above the message list while the chat is in a meeting of the selected
// conversation: the room, its readiness, "离开" and, for a member who may end it, "结束".

#include "core/json/json.h"

#include <QFrame>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace taliro::chat {

class MeetingStatusBar : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kHeight = 58;

    explicit MeetingStatusBar(QWidget* parent = nullptr);

    // Hidden without a meeting; the buttons are disabled while a meeting flow runs.
    void setMeeting(const std::optional<JsonObject>& meeting, bool busy);

Q_SIGNALS:
    void leaveRequested();
    void endRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QLabel* m_title;
    QLabel* m_detail;
    QPushButton* m_leave;
    QPushButton* m_end;
    QString m_fullTitle;
    QString m_fullDetail;
};

// The dialog "结束会议" over `parent`; `answer` gets true for "结束会议", false for "取消" or a
// dismissal.
void askEndMeeting(QWidget* parent, std::function<void(bool)> answer);

}  // namespace taliro::chat
