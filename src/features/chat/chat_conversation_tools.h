#pragma once

// What the chat offers beyond text: the conversation menu of the header's "更多" button (a
// bottom sheet: information, pin, mute, clear on this device), the information, history and
// group materials dialogs, sending picked files and opening attachments and the delivery view
// from a message. The public members are the entry points for the header, the composer, the
// message list and the group tools pane ("群文件", "聊天记录").

#include "core/clock.h"
#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

class QDialog;
class QWidget;

namespace taliro {
class ChatController;
enum class ChatContextTab;
namespace ui {
class ToastHost;
}
}  // namespace taliro

namespace taliro::chat {

class GroupMaterialsDialog;

class ChatConversationTools : public QObject
{
    Q_OBJECT
public:
    // `view` parents the dialogs and is the context of the picture viewer.
    ChatConversationTools(ChatController* chat, ui::ToastHost* toast, QWidget* view);
    ~ChatConversationTools() override;

    // The bottom sheet; nothing while no conversation is selected.
    void showConversationMenu();
    void showConversationInfo();
    void togglePinned();
    void toggleMuted();
    void confirmClearLocalConversation();
    // The selected group's visible messages at the time of opening; nothing without a group.
    void openGroupHistoryDialog();
    // The selected group's chat files, archive files, pushed resources and assignments; the
    // materials context is loaded again and the dialog follows it when it arrives.
    void openGroupFilesDialog();
    // Picks files and posts them one after another to the conversation selected at the start.
    void sendFile();

    // A file chip of a message: one open at a time per message.
    void openMessageFile(const JsonObject& message);
    // Opens any attachment (rows of the materials dialog, chips); a failure is toasted as
    // "打开附件失败：" + reason when `reportFailure`, a file only saved as "文件已保存到 " + path.
    QCoro::Task<void> openAttachment(QPointer<QWidget> context, QString fileName, QString mimeType,
                                     QString url, bool reportFailure = true);
    // The payment card's "查看交付详情".
    void openDelivery(const JsonObject& message);
    const QSet<QString>& openingIds() const { return m_opening; }

    // "Now" of the clear mark; tests fix it.
    void setClock(Clock clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    void openingChanged();
    // Every dialog or sheet this object opens, once shown (tests and screenshots use it).
    void dialogOpened(QDialog* dialog);

private:
    QCoro::Task<void> runOpenMessageFile(JsonObject message);
    void showAttachmentFailure(const QString& text);
    void onGroupContextChanged(ChatContextTab tab, const QString& groupId);
    void refreshMaterials();

    ChatController* m_chat;
    ui::ToastHost* m_toast;
    QWidget* m_view;
    QSet<QString> m_opening;
    Clock m_clock;
    QPointer<GroupMaterialsDialog> m_materials;
    QString m_materialsGroupId;
};

}  // namespace taliro::chat
