#pragma once

// The "messages" page: the conversation sidebar, the conversation column (header, in-chat
// search panel, message list, new-message banner, composer) and the group tools pane, over one
// ChatController. Inputs arrive on every root change through setInputs(); typed text, the
// selection and the scroll position survive them.

#include "core/chat/chat_dialog_port.h"
#include "core/chat/chat_workspace_inputs.h"

#include <QWidget>

#include <array>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace taliro {
class ChatController;
class ChatMeetingFlow;
class VoiceMessagePlayback;
namespace meetings {
class MeetingRoomHost;
}
namespace ui {
class ButtonSpinner;
class RowListView;
class ToastHost;
}  // namespace ui
}  // namespace taliro

namespace taliro::chat {

class ChatConversationTools;
class ComposerVoiceBar;
class ChatMessageModel;
class ChatMessageView;
class ChatSearchResultModel;
class GroupToolsPane;
class HeaderBadge;
class MeetingStatusBar;
class ConversationListModel;
class MessageBubbleDelegate;

class ChatWorkspacePage : public QWidget, public ChatDialogPort
{
    Q_OBJECT
public:
    static constexpr int kSidebarWidth = 382;
    static constexpr int kToolsPaneWidth = 330;
    static constexpr int kMinColumnWidth = 440;
    static constexpr int kHeaderHeight = 92;
    static constexpr int kSearchPanelMaxHeight = 260;
    // The header's title is never cut below its first characters while a chip could give way.
    static constexpr int kHeaderTitleMinCharacters = 4;

    explicit ChatWorkspacePage(ui::ToastHost* toast, QWidget* parent = nullptr);
    ~ChatWorkspacePage() override;

    void setInputs(ChatWorkspaceInputs inputs);
    ChatController* controller() const { return m_chat; }
    // The conversation menu, its dialogs, files and attachments (also for the group tools pane).
    ChatConversationTools* conversationTools() const { return m_tools; }

    // The action menu of the stored message in row `row` of the message list, opened at `globalPos`
    // (null for other rows: pending and failed messages have none).
    QMenu* openMessageActions(int row, QPoint globalPos);
    void pickForwardTarget(JsonObject message, std::vector<ChatForwardTarget> targets,
                           std::function<void(std::optional<ChatForwardTarget>)> done) override;
    // A snack bar's text: the first three lines at the shell's snack width, the third cut with "…".
    static QString snackText(const QString& text, const QFont& font);

    // ---- meetings and the group tools pane ----
    // Where the meeting room opens; without one a meeting is started and marked but no room shows.
    void setRoomHost(meetings::MeetingRoomHost* host);
    ChatMeetingFlow* meetings() const { return m_meetings; }
    GroupToolsPane* toolsPane() const { return m_toolsPane; }
    // The voice chips of the message list: one player per played message.
    VoiceMessagePlayback* voicePlayback() const { return m_voicePlayback; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildSidebar();
    QWidget* buildHeader();
    QWidget* buildSearchPanel();
    QWidget* buildComposer();
    void rebuildSidebar();
    void rebuildHeader();
    void rebuildSearch();
    void rebuildComposer();
    void refreshDelegateContext();
    void sendComposerText();
    void fitComposerHeight();
    // The title line at the header's width: the title first, then the chips (see the .cpp).
    void fitHeaderTitle();
    // Connects the "更多" button, the attach button and the message blocks to the tools.
    void installConversationTools();
    void refreshBlockContext();
    // The microphone, the voice bar and the cancel button of the composer.
    void installVoiceComposer(QHBoxLayout* row);
    void rebuildVoiceComposer();
    void primaryClicked();
    void buildMeetings();
    void refreshMeetings();
    // The voice chips' playback, its repaints and its failures (chat_workspace_page_voice.cpp).
    void installVoicePlayback();

    ui::ToastHost* m_toast;
    ChatController* m_chat;
    ChatMessageModel* m_messageModel = nullptr;
    MessageBubbleDelegate* m_bubbles = nullptr;
    ConversationListModel* m_conversations = nullptr;

    QLabel* m_brandMark = nullptr;
    QLineEdit* m_conversationSearch = nullptr;
    QPushButton* m_friendsTab = nullptr;
    QPushButton* m_groupsTab = nullptr;
    QLineEdit* m_listFilter = nullptr;
    ui::RowListView* m_conversationList = nullptr;
    QLabel* m_emptyList = nullptr;
    bool m_sidebarBuilt = false;
    bool m_sidebarStale = false;  // changed while the page was put away
    QString m_shownSelectionKind;  // the selection the tiles show
    QString m_shownSelection;

    QWidget* m_header = nullptr;
    QString m_fullTitle;
    QLabel* m_title = nullptr;
    HeaderBadge* m_groupChip = nullptr;
    HeaderBadge* m_pinnedBadge = nullptr;
    HeaderBadge* m_mutedBadge = nullptr;
    std::array<bool, 3> m_headerChipsWanted{};  // group chip, pinned, muted
    QLabel* m_subtitle = nullptr;
    std::optional<bool> m_subtitleShowsError;  // the colour its style sheet gives it
    QToolButton* m_searchButton = nullptr;
    QToolButton* m_meetingButton = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QToolButton* m_moreButton = nullptr;
    ui::ButtonSpinner* m_meetingSpinner = nullptr;

    QFrame* m_searchPanel = nullptr;
    QLineEdit* m_searchField = nullptr;
    QLabel* m_searchSummary = nullptr;
    ui::RowListView* m_searchResults = nullptr;
    ChatSearchResultModel* m_searchModel = nullptr;

    ChatMessageView* m_messages = nullptr;
    QLabel* m_emptyMessages = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_attach = nullptr;
    QPlainTextEdit* m_composer = nullptr;
    QPushButton* m_microphone = nullptr;
    QPushButton* m_send = nullptr;
    ui::ButtonSpinner* m_sendSpinner = nullptr;
    ComposerVoiceBar* m_voiceBar = nullptr;
    ui::ButtonSpinner* m_microphoneSpinner = nullptr;
    QTimer* m_olderSpinnerTimer = nullptr;
    // Goes on making the conversations' index, a share per turn, then the sidebar's rows.
    QTimer* m_indexTurns = nullptr;
    ChatConversationTools* m_tools = nullptr;

    ChatMeetingFlow* m_meetings = nullptr;
    MeetingStatusBar* m_meetingBar = nullptr;
    GroupToolsPane* m_toolsPane = nullptr;
    // The meeting records the delegate's ended lookup was built from.
    SectionStamp m_meetingRecordsOf{{"meetingRecords"}};
    VoiceMessagePlayback* m_voicePlayback = nullptr;
    QTimer* m_voicePlaybackTimer = nullptr;  // repaints the chips while one loads or plays
};

}  // namespace taliro::chat
