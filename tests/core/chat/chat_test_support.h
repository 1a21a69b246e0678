#pragma once

// A small fixture for the chat controller: a fake platform server with the chat routes, a
// client and its fetcher against it, inputs built from a document text and a scriptable message
// list; held posts to answer when a test likes.

#include "core/api/api_client.h"
#include "core/api/authenticated_fetcher.h"
#include "core/chat/chat_controller.h"
#include "core/chat/chat_scroll_port.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "core/ports/attachment_picker.h"
#include "fake_platform_server.h"
#include "json_fixture.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include <memory>

namespace taliro::testing {

class FakeScrollPort : public ChatScrollPort
{
public:
    bool attached = false;
    double distance = 0;
    int animationsToEnd = 0;
    int jumpsToEnd = 0;

    bool isAttached() const override { return attached; }
    double distanceToEnd() const override { return distance; }
    void animateToEnd(std::chrono::milliseconds) override { ++animationsToEnd; }
    void jumpToEnd() override { ++jumpsToEnd; }
    void bringRowIntoView(int, std::chrono::milliseconds) override { }
};

// As the root answers the chat's reload: the document fetched through `api`, normalised, handed
// to `keep` (what the root keeps and feeds on) and given back.
inline QCoro::Task<WorkspaceDocument> refetchThrough(ApiClient* api,
                                                     std::function<void(SectionedDocument)> keep)
{
    JsonObject reply = co_await api->get(QStringLiteral("/api/bootstrap"));
    auto fresh = std::make_shared<const SectionedDocument>(
        normalizeWorkspaceBootstrap(JsonValue(std::move(reply))));
    if (keep)
        keep(*fresh);
    co_return fresh;
}

inline std::function<QCoro::Task<WorkspaceDocument>()>
refetchLikeTheRoot(ApiClient* api, std::function<void(SectionedDocument)> keep)
{
    return [api, keep] { return refetchThrough(api, keep); };
}

struct ChatFixture
{
    FakePlatformServer server;
    std::unique_ptr<ApiClient> api;
    std::shared_ptr<AuthenticatedFetcher> fetcher;
    // The file dialog the chat is handed (none unless a test sets one).
    std::shared_ptr<AttachmentPicker> picker;
    std::unique_ptr<ChatController> chat;
    FakeScrollPort scroll;
    WorkspaceDocument document;
    JsonObject user;
    int revision = 0;
    std::vector<SectionedDocument> handedOn;  // documents given to onWorkspaceChanged

    explicit ChatFixture(const char* documentText, const QString& userId = QStringLiteral("u1"))
    {
        api = std::make_unique<ApiClient>(server.baseUrl());
        fetcher = std::make_shared<AuthenticatedFetcher>(api.get());
        document = std::make_shared<const SectionedDocument>(fixtureObject(documentText));
        user = JsonObject{{"id", fromQString(userId)}, {"role", "teacher"}};
        server.on("GET", QStringLiteral("/api/chat/conversations"))
            .replyJson(200, fixtureObject(R"({"items":[],"nextCursor":null})"));
        server.on("GET", QStringLiteral("/api/chat/messages"))
            .replyJson(200, fixtureObject(R"({"items":[],"nextCursor":null})"));
        server.on("GET", QStringLiteral("/api/chat/context")).replyJson(200, JsonObject());
        server.on("POST", QStringLiteral("/api/chat/read"))
            .replyJson(200, fixtureObject(R"({"ok":true})"));
        server.on("GET", QStringLiteral("/api/bootstrap")).replyJson(200, document->toObject());
        chat = std::make_unique<ChatController>();
        chat->setScrollPort(&scroll);
    }

    ChatWorkspaceInputs inputs()
    {
        ChatWorkspaceInputs in;
        in.ops = api->pageOperations();
        in.picker = picker;
        in.fetcher = fetcher;
        in.user = user;
        in.workspace = document;
        in.revision = revision;
        in.onWorkspaceChanged
            = [this](SectionedDocument next) { handedOn.push_back(std::move(next)); };
        // The root's fresh document: what it keeps is recorded while the chat that asked is there.
        in.refetchWorkspace = refetchLikeTheRoot(api.get(), [this](SectionedDocument next) {
            if (chat)
                handedOn.push_back(std::move(next));
        });
        return in;
    }

    void start() { chat->setInputs(inputs()); }
    void setDocument(const char* text)
    {
        document = std::make_shared<const SectionedDocument>(fixtureObject(text));
        chat->setInputs(inputs());
    }
    void bumpRevision()
    {
        ++revision;
        chat->setInputs(inputs());
    }

    QStringList rawPaths(const QByteArray& method, const QString& path) const
    {
        QStringList out;
        for (const RecordedRequest& request : server.requestsTo(method, path))
            out << request.rawPath;
        return out;
    }
};

// Posts to the group's messages (texts, files, voice) stay open until the test answers them
// (answer()); a request `holds` does not match is answered at once. The answer is a stored
// message of the user in g1 with the request's text, file name and kind.
struct HeldPosts
{
    ChatFixture& f;
    std::function<bool(const RecordedRequest&)> holds;
    QList<QPointer<FakeStream>> held;
    int stored = 0;

    explicit HeldPosts(ChatFixture& fixture) : f(fixture)
    {
        f.server.on("POST", QStringLiteral("/api/group-messages")).stream(200);
        m_opened = QObject::connect(&f.server, &FakePlatformServer::streamOpened, &f.server,
                                    [this](FakeStream* stream) {
                                        if (holds && holds(stream->request()))
                                            held << stream;
                                        else
                                            answer(stream);
                                    });
    }
    ~HeldPosts() { QObject::disconnect(m_opened); }
    HeldPosts(const HeldPosts&) = delete;
    HeldPosts& operator=(const HeldPosts&) = delete;
    void answer(FakeStream* stream)
    {
        JsonObject message{{"id", fromQString(QStringLiteral("s%1").arg(++stored))},
                           {"groupId", "g1"},
                           {"userId", "u1"}};
        const JsonObject request = stream->request().json();
        for (const char* key : {"text", "fileOriginalName", "kind"}) {
            if (request.contains(key))
                message[key] = request.at(key);
        }
        stream->send(QByteArray::fromStdString(toJsonText(message)));
        stream->close();
    }

private:
    QMetaObject::Connection m_opened;
};

// Counts the answers a request got; its frame holds the request's task alone.
inline QCoro::Task<JsonObject> countingAnswers(QCoro::Task<JsonObject> request,
                                               std::shared_ptr<int> answered)
{
    JsonObject reply = co_await request;
    ++*answered;
    co_return reply;
}

// `ops` whose posts and uploads count their answers into `answered`, with the post operation
// holding `marker`: its use count shows who still holds the operation (a request made with it
// does not).
inline PageOperations countedOperations(PageOperations ops, std::shared_ptr<int> marker,
                                        std::shared_ptr<int> answered)
{
    ops.post = [post = ops.post, marker, answered](QString path, JsonObject body) {
        return countingAnswers(post(std::move(path), std::move(body)), answered);
    };
    ops.upload = [upload = ops.upload, answered](QByteArray method, QString path, JsonObject body,
                                                 UploadProgress* progress) {
        return countingAnswers(
            upload(std::move(method), std::move(path), std::move(body), progress), answered);
    };
    return ops;
}

// The "id" of each message (or row) in order, to compare lists with one line.
template<typename List>
QStringList idsOf(const List& messages)
{
    QStringList out;
    for (const JsonObject& message : messages)
        out << textValue(field(message, "id"));
    return out;
}

template<typename List>
QStringList idsOf(const List* messages)
{
    return messages ? idsOf(*messages) : QStringList();
}

inline QString stateFilePath(const QString& name)
{
    return QDir(qEnvironmentVariable("APPDATA")).filePath(QStringLiteral("TaliroNative/") + name);
}

inline QByteArray readStateFile(const QString& name)
{
    QFile file(stateFilePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeStateFile(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(stateFilePath(name)).absolutePath());
    QFile file(stateFilePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the state file fixture");
    file.write(bytes);
}

inline void removeStateFile(const QString& name)
{
    QFile::remove(stateFilePath(name));
}

}  // namespace taliro::testing
