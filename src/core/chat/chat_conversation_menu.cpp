#include "core/chat/chat_conversation_menu.h"

#include "core/attachments/file_types.h"
#include "core/chat/chat_controller.h"
#include "core/chat/chat_derived.h"
#include "core/chat/chat_files.h"
#include "core/json/lenient.h"

#include <QStringList>

namespace taliro::chatmenu {

namespace {

QString text(const JsonObject& m, const char* key)
{
    return textValue(field(m, key));
}

QString joinNonEmpty(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(QStringLiteral(" · "));
}

}  // namespace

std::vector<MenuRow> conversationMenuRows(bool group, const QString& name, bool pinned, bool muted)
{
    return {
        {MenuRowKind::information, group ? MenuIcon::info : MenuIcon::person,
         group ? QStringLiteral("群资料") : QStringLiteral("查看资料"), name},
        {MenuRowKind::pin, pinned ? MenuIcon::unpin : MenuIcon::pin,
         pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶聊天"), QString()},
        {MenuRowKind::mute, muted ? MenuIcon::bell : MenuIcon::bellOff,
         muted ? QStringLiteral("取消免打扰") : QStringLiteral("消息免打扰"), QString()},
        {MenuRowKind::clear, MenuIcon::clean, kClearTitle,
         QStringLiteral("只清理当前设备显示，不删除云端记录")},
    };
}

std::vector<MenuRow> conversationMenuRows(const ChatController& chat)
{
    if (!chat.selectedId())
        return {};
    const QString key = chat.currentConversationKey();
    if (const std::optional<JsonObject> group = chat.selectedGroup())
        return conversationMenuRows(true, text(*group, "name"), chat.isPinned(key),
                                    chat.isMuted(key));
    const std::optional<JsonObject> contact = chat.selectedContact();
    return conversationMenuRows(false, displayName(contact.value_or(JsonObject())),
                                chat.isPinned(key), chat.isMuted(key));
}

void togglePinned(ChatController& chat)
{
    if (!chat.selectedId())
        return;
    const QString key = chat.currentConversationKey();
    const bool pinned = chat.isPinned(key);
    chat.setPinned(key, !pinned);  // saves the state file
    chat.sends().setStatusText(pinned ? QStringLiteral("已取消置顶")
                                      : QStringLiteral("已置顶聊天"));
}

void toggleMuted(ChatController& chat)
{
    if (!chat.selectedId())
        return;
    const QString key = chat.currentConversationKey();
    const bool muted = chat.isMuted(key);
    chat.setMuted(key, !muted);
    chat.sends().setStatusText(muted ? QStringLiteral("已取消免打扰")
                                     : QStringLiteral("已开启免打扰"));
}

QString localClearMark(const QDateTime& localNow)
{
    return localNow.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

void clearLocalConversation(ChatController& chat, const QDateTime& localNow)
{
    if (!chat.selectedId())
        return;
    chat.setLocallyClearedAt(chat.currentConversationKey(), localClearMark(localNow));
    chat.clearFocusedMessage();
    chat.sends().setStatusText(QStringLiteral("已清空本机显示，云端聊天记录已保留"));
}

ConversationInfo contactInfo(const JsonObject& contact)
{
    ConversationInfo info;
    info.title = displayName(contact);
    if (info.title.isEmpty())
        info.title = QStringLiteral("会话资料");
    const auto valueOr = [&](const char* key, const QString& fallback) {
        const JsonValue& value = field(contact, key);
        return value.is_null() ? fallback : textValue(value);
    };
    info.lines = {
        {QStringLiteral("角色："), roleName(text(contact, "role"))},
        {QStringLiteral("部门："), valueOr("department", QStringLiteral("未分组"))},
        {QStringLiteral("账号："), valueOr("account", QStringLiteral("-"))},
    };
    return info;
}

ConversationInfo groupInfo(const JsonObject& group, std::size_t memberCount)
{
    ConversationInfo info;
    info.title = text(group, "name");
    if (info.title.isEmpty())
        info.title = QStringLiteral("会话资料");
    const JsonValue& status = field(group, "status");
    info.lines = {
        {QStringLiteral("类型："), chatGroupType(group)},
        {QStringLiteral("成员："), QString::number(memberCount) + QStringLiteral(" 人")},
        {QStringLiteral("状态："), status.is_null() ? QStringLiteral("active") : textValue(status)},
    };
    return info;
}

ConversationInfo conversationInfo(const ChatController& chat)
{
    if (const std::optional<JsonObject> group = chat.selectedGroup())
        return groupInfo(*group, chat.members(chat.groupWithMemberContext(*group)).size());
    return contactInfo(chat.selectedContact().value_or(JsonObject()));
}

std::vector<HistoryRow> groupHistoryRows(const MessageList& messages)
{
    std::vector<HistoryRow> rows;
    rows.reserve(messages.size());
    for (const JsonObject& m : messages) {
        HistoryRow row;
        row.title = text(m, "by");
        if (row.title.isEmpty())
            row.title = text(m, "fromName");
        if (row.title.isEmpty())
            row.title = QStringLiteral("成员");
        row.subtitle = chatSidebarPreview(&m);
        row.time = text(m, "at");
        if (row.time.isEmpty())
            row.time = text(m, "createdAt");
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<MaterialSection> materialSections(const MessageList& messages,
                                              const JsonObject* context, const QString& baseUrl)
{
    std::vector<MaterialSection> sections;
    MaterialSection chatFiles{QStringLiteral("群聊文件"), {}};
    for (const JsonObject& m : messages) {
        const QString name = text(m, "fileOriginalName");
        if (name.isEmpty())
            continue;
        QString sender = text(m, "by");
        if (sender.isEmpty())
            sender = text(m, "fromName");
        chatFiles.rows.push_back({withoutBidiControls(name),
                                  sender + QStringLiteral(" · ") + text(m, "createdAt"),
                                  MaterialIcon::open, chatfiles::messageFileUrl(baseUrl, m), name,
                                  text(m, "fileMimeType")});
    }
    const JsonObject empty;
    const JsonObject& c = context ? *context : empty;

    MaterialSection archive{QStringLiteral("学生档案资料"), {}};
    for (const JsonObject& file : listOfMaps(field(c, "archiveFiles"))) {
        QString title = text(file, "name");
        if (title.isEmpty())
            title = text(file, "fileOriginalName");
        const bool canPreview
            = field(file, "canPreview").is_bool() && field(file, "canPreview").as_bool();
        archive.rows.push_back(
            {withoutBidiControls(title),
             joinNonEmpty(
                 {text(file, "examSubject"), text(file, "examName"), text(file, "archivedAt")}),
             canPreview ? MaterialIcon::open : MaterialIcon::lock,
             canPreview ? chatfiles::archivePreviewUrl(baseUrl, text(file, "id")) : QString(),
             text(file, "fileOriginalName"), text(file, "fileMimeType")});
    }
    MaterialSection resources{QStringLiteral("已推送资料"), {}};
    for (const JsonObject& resource : listOfMaps(field(c, "resources"))) {
        resources.rows.push_back(
            {text(resource, "title"), text(resource, "category"), MaterialIcon::open,
             chatfiles::pushedResourceUrl(baseUrl, text(resource, "id")),
             text(resource, "fileOriginalName"), text(resource, "fileMimeType")});
    }
    MaterialSection assignments{QStringLiteral("当前作业"), {}};
    for (const JsonObject& assignment : listOfMaps(field(c, "assignments"))) {
        QString title = text(assignment, "title");
        if (title.isEmpty())
            title = QStringLiteral("未命名作业");
        assignments.rows.push_back(
            {title,
             joinNonEmpty({text(assignment, "status"), text(assignment, "dueAt")}),
             MaterialIcon::none,
             {},
             {},
             {}});
    }
    for (MaterialSection* section : {&chatFiles, &archive, &resources, &assignments}) {
        if (!section->rows.empty())
            sections.push_back(std::move(*section));
    }
    return sections;
}

}  // namespace taliro::chatmenu
