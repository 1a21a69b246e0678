#pragma once

// The chat's right-hand pane. For a group: "群工具" (video meeting, group files, chat history and,
// for those who may use it, the after-lesson feedback form), the members with their search and
// the invite button, the pending invitations, and a note on who confirms new members. For a
// contact: the contact card. Updated in place from the chat controller; the member search text,
// the feedback form and its texts survive every refresh.

#include "core/json/json.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <vector>

class QGridLayout;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace taliro {
class ChatController;
class ChatMeetingFlow;
class MemberRequestController;
namespace ui {
class ToastHost;
}
}  // namespace taliro

namespace taliro::chat {

class GroupInviteReviewList;
class InviteMemberDialog;
class LessonFeedbackTool;
class PersonRowModel;

class GroupToolsPane : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kWidth = 330;
    static constexpr int kOnlineMembers = 8;

    GroupToolsPane(ChatController* chat, ChatMeetingFlow* meetings, ui::ToastHost* toast,
                   QWidget* parent = nullptr);

    // What "群文件" and "聊天记录" open; the buttons stay disabled until they are given.
    void setGroupFilesHandler(std::function<void()> open);
    void setHistoryHandler(std::function<void()> open);

    // Reads the selection, its contexts and the document again.
    void refresh();

    bool isFeedbackFormOpen() const { return m_feedbackOpen; }
    void toggleFeedbackForm();
    // Made when the form is first opened, the review list for the first group with invitations
    // waiting; null before.
    LessonFeedbackTool* feedbackTool() const { return m_feedback; }
    GroupInviteReviewList* reviewList() const { return m_review; }
    // The member header's invite button; the dialog is open() when this returns.
    InviteMemberDialog* openInviteDialog();

private:
    QToolButton* toolButton(int glyph, const QString& title, const QString& subtitle,
                            const char* name);
    QWidget* buildContactCard();
    QWidget* buildGroupTools();
    QListView* memberList(PersonRowModel* model, const char* dotColor, const char* name);
    LessonFeedbackTool* ensureFeedbackTool();
    void refreshMembers();

    ChatController* m_chat;
    ChatMeetingFlow* m_meetings;
    ui::ToastHost* m_toast;
    MemberRequestController* m_memberRequests;
    std::function<void()> m_openGroupFiles;
    std::function<void()> m_openHistory;
    bool m_feedbackOpen = false;
    JsonObject m_group;  // overlaid with its member context; empty without a group
    std::vector<JsonObject> m_requests;

    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_contactCard = nullptr;
    QLabel* m_contactEmpty = nullptr;
    QWidget* m_contactRow = nullptr;
    QLabel* m_contactAvatar = nullptr;
    QLabel* m_contactName = nullptr;
    QLabel* m_contactRole = nullptr;

    QWidget* m_groupTools = nullptr;
    QVBoxLayout* m_groupToolsLayout = nullptr;
    QToolButton* m_meetingTool = nullptr;
    QToolButton* m_filesTool = nullptr;
    QToolButton* m_historyTool = nullptr;
    QToolButton* m_feedbackTool = nullptr;
    LessonFeedbackTool* m_feedback = nullptr;
    QLabel* m_memberTitle = nullptr;
    QToolButton* m_memberSearchButton = nullptr;
    QToolButton* m_inviteButton = nullptr;
    GroupInviteReviewList* m_review = nullptr;
    QLineEdit* m_memberSearch = nullptr;
    QLabel* m_onlineTitle = nullptr;
    QLabel* m_offlineTitle = nullptr;
    PersonRowModel* m_online = nullptr;
    PersonRowModel* m_offline = nullptr;
    QListView* m_onlineList = nullptr;
    QListView* m_offlineList = nullptr;
    QLabel* m_note = nullptr;
};

}  // namespace taliro::chat
