#pragma once

// The records of the AI workspace, read from the gateway's JSON, and the client role the pages
// and the architecture canvas talk to.

#include "core/attachments/picked_attachment.h"
#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace taliro {

class UploadProgress;

class AiManagementService;
class AiReplyStream;

// Readers every AI record shares. They never fail on odd values.
namespace ai_json {

// The value under the first of `keys` that is present and not null; null when none is.
const JsonValue& firstPresent(const SectionedDocument& document,
                              std::initializer_list<std::string_view> keys);
const JsonValue& firstPresent(const JsonObject& object,
                              std::initializer_list<std::string_view> keys);
// Null gives ""; anything else its text form, trimmed; an empty result gives `fallback`.
QString text(const JsonValue& value, const QString& fallback = {});
// A number's whole part (truncated toward zero, saturating); a text read as a whole decimal
// number with an optional sign; 0 for anything else ("12.5", "0x10", "seven").
qint64 integer(const JsonValue& value);
// A list gives the text of each item, empty ones dropped; anything else an empty list.
QStringList strings(const JsonValue& value);
// True only for the boolean true and the number 1, and for the text "1" where `textOne` says so.
enum class TextOne { isFalse, isTrue };
bool flag(const JsonValue& value, TextOne textOne = TextOne::isFalse);
// A date-time text (ISO 8601); missing or unreadable gives the current local time.
QDateTime dateTime(const JsonValue& value);

}  // namespace ai_json

struct AiAttachment
{
    QString id;
    QString name;

    static AiAttachment fromJson(const JsonObject& map);
    friend bool operator==(const AiAttachment&, const AiAttachment&) = default;
};

struct AiModel
{
    QString id;

    static AiModel fromJson(const JsonObject& map);
    friend bool operator==(const AiModel&, const AiModel&) = default;
};

struct AiAgent
{
    QString id;
    QString name;
    QString description;
    QString category;
    QStringList capabilities;

    static AiAgent fromJson(const JsonObject& map);
    friend bool operator==(const AiAgent&, const AiAgent&) = default;
};

struct AiMessage
{
    QString id;
    QString role;
    QString content;
    QDateTime createdAt;
    std::vector<AiAttachment> attachments;
    QStringList toolStates;
    QString agentId;
    qint64 agentVersion = 0;
    QString modelId;

    static AiMessage fromJson(const JsonObject& map);
    bool isUser() const { return role == QLatin1String("user"); }
    AiMessage copyWith(std::optional<QString> newContent = std::nullopt,
                       std::optional<QStringList> newToolStates = std::nullopt) const;
    friend bool operator==(const AiMessage&, const AiMessage&) = default;
};

struct AiConversation
{
    QString id;
    QString title;
    QDateTime updatedAt;
    QString agentId;
    QString modelId;
    std::vector<AiMessage> messages;
    bool pinned = false;
    bool archived = false;

    static AiConversation fromJson(const JsonObject& map);
    AiConversation copyWith(std::vector<AiMessage> newMessages, QDateTime newUpdatedAt,
                            std::optional<QString> newTitle = std::nullopt,
                            std::optional<QString> newAgentId = std::nullopt,
                            std::optional<QString> newModelId = std::nullopt) const;
    friend bool operator==(const AiConversation&, const AiConversation&) = default;
};

enum class AiStreamEventType {
    started,
    route,
    content,
    toolStarted,
    toolFinished,
    taskStatus,
    usage,
    done,
    error
};

// "AiStreamEventType.content" ...
QString aiStreamEventTypeText(AiStreamEventType type);

struct AiStreamEvent
{
    AiStreamEventType type = AiStreamEventType::started;
    QString text;
    JsonObject data;  // the event object as received; empty for started and done

    friend bool operator==(const AiStreamEvent&, const AiStreamEvent&) = default;
};

struct AiWorkspaceSnapshot
{
    std::vector<AiAgent> agents;
    std::vector<AiModel> models;
    std::vector<AiConversation> conversations;
    QStringList tools;
    QStringList scopes;
    qint64 remainingCredits = 0;
    QString conversationAuditNotice;
};

// The client of the agent platform as pages see it. Every operation fails with an AppException
// whose message is the text to show.
class AiService
{
public:
    virtual ~AiService() = default;

    virtual QCoro::Task<AiWorkspaceSnapshot> connect() = 0;
    virtual QCoro::Task<AiConversation> createConversation(QString agentId, QString modelId = {},
                                                           QString title = QStringLiteral("新会话"))
        = 0;
    virtual QCoro::Task<AiConversation> getConversation(QString conversationId) = 0;
    virtual QCoro::Task<AiConversation> renameConversation(QString conversationId, QString title)
        = 0;
    virtual QCoro::Task<AiConversation>
    updateConversationState(QString conversationId, std::optional<bool> pinned = std::nullopt,
                            std::optional<bool> archived = std::nullopt)
        = 0;
    virtual QCoro::Task<void> deleteConversation(QString conversationId) = 0;
    // The files' bytes sent are reported into `progress` (when not null) while they go up.
    virtual QCoro::Task<std::vector<AiAttachment>> uploadFiles(QString conversationId,
                                                               std::vector<PickedAttachment> files,
                                                               UploadProgress* progress = nullptr)
        = 0;
    // A reply stream that sends nothing until start(); the caller owns it.
    virtual std::unique_ptr<AiReplyStream>
    sendMessage(QString agentId, QString content, QString conversationId, QString modelId,
                QString requestId, bool toolsEnabled, QStringList attachmentIds = {})
        = 0;
    // The administration calls of the same session (AI management), or null when this service
    // offers none.
    virtual std::shared_ptr<AiManagementService> management() { return nullptr; }
};

}  // namespace taliro
