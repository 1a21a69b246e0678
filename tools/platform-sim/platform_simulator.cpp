/*
 * Serves the demo workspace over HTTP from one JSON document in memory and tells connected clients
 * about changes through server-sent events. Requests without a route of their own go through
 * respondTo to dispatch, which checks the session, offers the request to the page handlers in a
 * fixed order and then tries its own routes. A write changes m_document, then calls
 * documentChanged(), then publishEvent(), so a client that refetches on the event finds the new
 * state. A timer adds demo entries by the same steps. Sessions, read marks, drafts and
 * architecture versions live in members beside the document.
 */
#include "platform_simulator.h"

#include "chat_files_demo.h"

#include "classroom_demo.h"
#include "subject_planning_demo.h"
#include "architecture_editing_sim.h"
#include "demo_architecture.h"
#include "student_plans_demo.h"
#include "resource_library_demo.h"
#include "group_tools_demo.h"
#include "tutoring_records_demo.h"

#include "core/json/lenient.h"

#include <QHttpServerRequest>
#include <QRandomGenerator>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <array>
#include <ctime>

namespace taliro::platformsim {

using testing::FakeResponse;
using testing::FakeStream;
using testing::RecordedRequest;

namespace {

FakeResponse errorAnswer(int status, const QString& message)
{
    return FakeResponse::json(status, JsonObject{{"error", fromQString(message)}});
}

FakeResponse okAnswer()
{
    return FakeResponse::json(200, JsonObject{{"ok", true}});
}

// Compares two texts in a time that does not depend on where they differ.
bool sameSecret(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // A difference in length is recorded first, since the loop covers only the common part: "ab"
    // and "abc" agree in both compared bytes and still differ. Differences are collected with OR,
    // and the loop has no early exit.
    unsigned char diff = x.size() == y.size() ? 0 : 1;
    const qsizetype n = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

QString newSessionId()
{
    // Six 32-bit words are 24 random bytes, written as 48 hex digits. Plain hex needs no escaping
    // in the cookie, and sessionIdOf can compare it as it stands.
    std::array<quint32, 6> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toHex());
}

// "2026-12-15 09:30": the way the demo data writes display times.
QString displayNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// ISO 8601 with the local offset, as chat messages carry it.
QString isoNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The explicit offset is needed because Qt writes a plain local time in ISO format without
    // one.
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
}

// Tells entries made while running from those the workspace came with, by the "sim-" at the start
// of the id. keepGenerated relies on it, so code that adds entries to a trimmed list must keep to
// that prefix.
bool hasGeneratedId(const JsonValue& entry)
{
    const JsonObject* object = entry.if_object();
    return object && textValue(field(*object, "id")).startsWith(QLatin1String("sim-"));
}

// Gives null for a value that is not an array, so a missing list and a missing entry look the same
// to callers. `key` names the field to compare; channel tasks are found by "runId". The result
// points into the list and lasts only as long as the list is not changed.
JsonObject* findById(JsonValue& list, const QString& id, const char* key = "id")
{
    if (JsonArray* array = list.if_array()) {
        for (JsonValue& entry : *array) {
            if (JsonObject* object = entry.if_object();
                object && textValue(field(*object, key)) == id)
                return object;
        }
    }
    return nullptr;
}

const JsonObject* findById(const JsonValue& list, const QString& id)
{
    // The search changes nothing; the mutable overload serves both.
    return findById(const_cast<JsonValue&>(list), id);
}

JsonArray textList(const QStringList& texts)
{
    JsonArray out;
    for (const QString& text : texts)
        out.emplace_back(fromQString(text));
    return out;
}

// One row of the table below: the action asked for, the status and label the task gets, and the
// actions allowed afterwards. An empty `next` ends the task's course.
struct ChannelStep
{
    const char* action;
    const char* status;
    const char* statusLabel;
    std::initializer_list<const char*> next;
};

// What each channel action does to a task.
const ChannelStep* channelStep(const QString& action)
{
    // The usual course is acknowledge, complete, review, final_confirm, ending in "done". From
    // "review" the task can also be rejected, which ends it, and an escalated task comes back
    // through acknowledge. The table does not check the task's present status; channelAction does
    // that with the task's own allowedActions.
    static const std::array<ChannelStep, 6> kSteps{{
        {"acknowledge", "in_progress", "处理中", {"complete", "escalate"}},
        {"reject", "rejected", "已退回", {}},
        {"complete", "review", "待复核", {"review", "reject"}},
        {"review", "final_confirm_pending", "待最终确认", {"final_confirm"}},
        {"final_confirm", "done", "已完成", {}},
        {"escalate", "escalated", "已升级", {"acknowledge"}},
    }};
    for (const ChannelStep& step : kSteps) {
        if (action == QLatin1String(step.action))
            return &step;
    }
    return nullptr;
}

bool isDownloadPath(const QString& path)
{
    // The trailing slash is part of each prefix, so "/uploads" alone or "/uploads-old/x" is not a
    // download. These paths lie outside /api/, yet dispatch still asks for a session.
    static const std::array<QLatin1String, 4> kPrefixes{
        QLatin1String("/uploads/"), QLatin1String("/archive-preview/"),
        QLatin1String("/group-uploads/"), QLatin1String("/direct-uploads/")};
    return std::any_of(kPrefixes.begin(), kPrefixes.end(),
                       [&](QLatin1String prefix) { return path.startsWith(prefix); });
}

}  // namespace

PlatformSimulator::PlatformSimulator(DemoWorkspace workspace, quint16 port, QObject* parent)
    : FakePlatformServer(port, parent), m_document(std::move(workspace.document)),
      m_accounts(std::move(workspace.accounts)), m_files(std::move(workspace.files))
{
    // The steps of the constructor depend on their order. The demo additions must be in the
    // document before the architecture versions are derived from it, and the document is turned
    // into bytes last so that those bytes contain every addition made here.
    addAiGateway();
    on("GET", QStringLiteral("/api/events")).stream();
    fallback().respond([this](const RecordedRequest& request) { return respondTo(request); });
    connect(this, &FakePlatformServer::streamOpened, this, &PlatformSimulator::onStreamOpened);
    connect(&m_eventTimer, &QTimer::timeout, this, &PlatformSimulator::publishDemoChange);
    // The meeting service gets the document and two ways back into the simulator: one announces a
    // meeting change, the other stores a meeting card as a group message of the given user. The
    // card goes through storeMessage, so it gets its own id, time and "message.created" event.
    m_meetings = std::make_unique<SimulatedMeetingService>(
        m_document,
        SimulatedMeetingService::Hooks{[this](const QString& eventType, const QString& businessId) {
                                           documentChanged();
                                           publishEvent(QStringLiteral("meetings"), eventType,
                                                        businessId, {QStringLiteral("meetings")});
                                       },
                                       [this](const QString& userId, const JsonObject& card) {
                                           return storeMessage(userId, true, card);
                                       }});
    addDemoArchitecture(m_document);
    addStudentPlanProfiles(m_document);
    addArchitectureEditingDemo(m_document);
    // The listed versions: the current one is the document itself; older ones hold fewer
    // channels, as the tenant built them up.
    const JsonObject current = asMap(field(m_document, "enterpriseArchitecture"));
    const qint64 currentVersion = intValue(field(current, "version"));
    for (const JsonObject& entry : listOfMaps(field(m_document, "architectureVersions"))) {
        JsonObject kept = current;
        const qint64 version = intValue(field(entry, "version"));
        kept["version"] = version;
        if (JsonArray* edges = kept["edges"].if_array()) {
            // Each version step back costs eight edges, taken from the end of the list. With the
            // current version at 5, version 3 loses (5 - 3) * 8 = 16 edges; if there are only 10,
            // the minimum empties the list instead of running past its start. A version number at
            // or above the current one loses none.
            const auto drop = std::min<std::size_t>(
                edges->size(),
                static_cast<std::size_t>(std::max<qint64>(0, currentVersion - version) * 8));
            edges->erase(edges->end() - static_cast<std::ptrdiff_t>(drop), edges->end());
        }
        // Kept under the id of the listed entry, which is the id rollbackArchitecture receives in
        // its path.
        m_architectureVersions.insert(textValue(field(entry, "id")), std::move(kept));
    }
    // Written once up front, so even the first fetch of a large document costs only the transfer.
    m_bootstrapBytes = QByteArray::fromStdString(toJsonText(m_document));
}

PlatformSimulator::~PlatformSimulator() = default;

// ---- The agent platform ----

void PlatformSimulator::addAiGateway()
{
    m_aiGateway = std::make_unique<DemoAiGateway>();
    // The AI workspace exchanges its session at the platform for a gateway token.
    if (!m_document.contains("kestrovaIntegration"))
        m_document["kestrovaIntegration"] = JsonObject{{"tokenExchangePath", kAiTokenExchangePath}};
}

FakeResponse PlatformSimulator::aiTokenExchange()
{
    // Each call asks the gateway for a token and sends it with the gateway's address, so the
    // client needs no setting of its own for it. The expiry told to the client is one hour ahead,
    // in UTC.
    return FakeResponse::json(
        200,
        JsonObject{
            {"accessToken", fromQString(m_aiGateway->issueToken())},
            {"expiresAt",
             fromQString(QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate))},
            {"gatewayBaseUrl", fromQString(m_aiGateway->baseUrl())}});
}

void PlatformSimulator::setEventInterval(int milliseconds)
{
    // Negative values count as 0. The timer is stopped first in every case, so 0 switches the demo
    // changes off and a new value starts a fresh full interval.
    m_eventInterval = std::max(0, milliseconds);
    m_eventTimer.stop();
    if (m_eventInterval > 0)
        m_eventTimer.start(m_eventInterval);
}

int PlatformSimulator::openStreamCount() const
{
    // m_streams is cleared of closed streams only when another one opens, so its size would count
    // too many.
    return static_cast<int>(
        std::count_if(m_streams.begin(), m_streams.end(),
                      [](const OpenStream& open) { return open.stream && open.stream->isOpen(); }));
}

namespace {

// Milliseconds on CLOCK_MONOTONIC, the clock every process of the machine reads alike (the
// verbose log's times line up with a client's own).
double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds are both brought to milliseconds: 12 s and 345600000 ns give
    // 12345.6.
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

bool PlatformSimulator::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Taken before any other work, so the duration printed by timesText includes the session check
    // and the answer. There is one such field, overwritten by the next request.
    m_requestArrivedMs = monotonicMs();
    // The event stream is held open by the fake server; refuse it here without a session.
    if (request.method() == QHttpServerRequest::Method::Get
        && request.url().path(QUrl::FullyEncoded) == QLatin1String("/api/events")) {
        QByteArray cookie;
        // Header names are compared without regard to case, as HTTP requires. This runs before the
        // request has been recorded, so the cookie is read from the Qt request and not through
        // RecordedRequest as elsewhere.
        for (const auto& [name, value] : request.headers()) {
            if (name.compare("Cookie", Qt::CaseInsensitive) == 0)
                cookie = value;
        }
        // The refusal must be set on the route before the base class handles the request, since
        // the constructor has registered that route as a stream. Requests for other paths have
        // their session checked in dispatch.
        if (sessionIdOf(cookie).isEmpty()) {
            on("GET", QStringLiteral("/api/events"))
                .then(errorAnswer(401, QStringLiteral("未登录或登录已过期")));
            if (m_verbose)
                QTextStream(stderr) << "GET /api/events -> 401" << timesText() << '\n';
        } else if (m_verbose) {
            QTextStream(stderr) << "GET /api/events -> stream" << timesText() << '\n';
        }
    }
    const bool handled = FakePlatformServer::handleRequest(request, socket);
    // A simulator runs for hours: keep no request log.
    clearRequests();
    return handled;
}

QString PlatformSimulator::timesText() const
{
    // When the request arrived and how long it took to answer, for reading a client's timeline.
    return QStringLiteral(" [at %1 ms, %2 ms]")
        .arg(m_requestArrivedMs, 0, 'f', 1)
        .arg(monotonicMs() - m_requestArrivedMs, 0, 'f', 1);
}

QString PlatformSimulator::sessionIdOf(const QByteArray& cookieHeader) const
{
    // The "=" belongs to the prefix, so a cookie whose name merely begins the same way does not
    // match. Parts are trimmed because browsers separate cookies with "; ".
    const QByteArray prefix = QByteArray(kSessionCookieName) + '=';
    for (const QByteArray& part : cookieHeader.split(';')) {
        const QByteArray pair = part.trimmed();
        if (pair.startsWith(prefix)) {
            const QString id = QString::fromLatin1(pair.mid(prefix.size()));
            // Only ids of living sessions are returned. Callers can take an empty result as "not
            // signed in" without a second lookup, and a stale cookie beside a valid one does no
            // harm.
            if (m_sessions.contains(id))
                return id;
        }
    }
    return {};
}

JsonObject PlatformSimulator::userById(const QString& userId) const
{
    // Looks at the document's currentUser first, then at the users list. If neither knows the id,
    // the answer is an object with the id as its name, so callers always have something to show as
    // the sender.
    const JsonObject current = asMap(field(m_document, "currentUser"));
    if (!current.empty() && textValue(field(current, "id")) == userId)
        return current;
    if (const JsonObject* user = findById(field(m_document, "users"), userId))
        return *user;
    return JsonObject{{"id", fromQString(userId)}, {"name", fromQString(userId)}};
}

JsonArray& PlatformSimulator::listIn(const char* key)
{
    // Creates or replaces the value when it is not a list, so a workspace that lacks, say,
    // "approvals" can still receive generated entries.
    JsonValue& value = m_document[key];
    if (!value.is_array())
        value = JsonArray();
    return value.get_array();
}

void PlatformSimulator::keepGenerated(const char* key)
{
    // Counts generated entries from the front and erases those beyond kGeneratedEntriesKept. The
    // newest survive only because callers insert at the front before calling this. Entries that
    // came with the workspace are neither counted nor removed, wherever they stand.
    JsonArray& list = listIn(key);
    int kept = 0;
    for (auto it = list.begin(); it != list.end();) {
        if (hasGeneratedId(*it) && ++kept > kGeneratedEntriesKept)
            it = list.erase(it);
        else
            ++it;
    }
}

// Wraps dispatch so that each of its many return paths gets the same treatment: the index is
// dropped after a write and the request is logged with its final status.
FakeResponse PlatformSimulator::respondTo(const RecordedRequest& request)
{
    FakeResponse response = dispatch(request);
    // A write may have moved the messages the index points at, whether or not it was announced.
    if (request.method != "GET")
        m_conversationIndex.reset();
    if (m_verbose)
        QTextStream(stderr) << request.method << ' ' << request.path << " -> " << response.status
                            << timesText() << '\n';
    return response;
}

FakeResponse PlatformSimulator::dispatch(const RecordedRequest& request)
{
    // The decoded path is good for comparing fixed routes. Where an id is a single segment,
    // request.path must be split before decoding, because an encoded "/" inside the id would look
    // like a separator here.
    const QString path = QUrl::fromPercentEncoding(request.path.toUtf8());
    const QByteArray& method = request.method;
    // Login and logout stand before the session check: the first has no session yet, and the
    // second answers the same whether or not the session still exists.
    if (path == QLatin1String("/api/login"))
        return method == "POST" ? login(request)
                                : errorAnswer(405, QStringLiteral("请使用 POST 登录"));
    if (path == QLatin1String("/api/logout") && method == "POST")
        return logout(request);

    const bool api = path.startsWith(QLatin1String("/api/"));
    const bool file = isDownloadPath(path);
    if (!api && !file)
        return errorAnswer(404, QStringLiteral("未找到：") + path);
    const QString sessionId = sessionIdOf(request.header("Cookie"));
    if (sessionId.isEmpty())
        return errorAnswer(401, QStringLiteral("未登录或登录已过期"));
    const QString userId = m_sessions.value(sessionId);
    const JsonObject body = request.json();
    // QUrl needs a whole address to parse, so a host is put in front of the raw path. Only the
    // query part is used.
    const QUrlQuery query(QUrl(QStringLiteral("http://127.0.0.1") + request.rawPath).query());

    if (file)
        return method == "GET" ? download(path) : errorAnswer(405, QStringLiteral("文件只能下载"));

    // The subject-planning workbench's writes route on the encoded path themselves.
    std::optional<SubjectPlanningChange> tutoringChange;
    // From here on the first handler that gives an answer wins, so the order of these blocks
    // decides who gets a path that two of them know. An answer that comes without a change is
    // returned without an event, and clients then have nothing to refetch.
    if (auto answer = subjectPlanningWrite(m_document, m_files, request, &tutoringChange)) {
        if (tutoringChange) {
            documentChanged();
            publishEvent(tutoringChange->businessType, tutoringChange->eventType,
                         tutoringChange->businessId, {QStringLiteral("plans")});
        }
        return *answer;
    }
    // The chat's group tools: member requests and the feedback written from the chat.
    const GroupToolsHooks groupTools{[this](const QString& businessType, const QString& eventType,
                                            const QString& businessId, const QStringList& scopes) {
                                         documentChanged();
                                         publishEvent(businessType, eventType, businessId, scopes);
                                     },
                                     [this](const QString& senderId, const JsonObject& message) {
                                         return storeMessage(senderId, true, message);
                                     }};
    // Must come before the classroom's handler, since both serve lesson feedback. The group tools
    // take only forms with a lesson number and records with the source "chat", and leave the rest
    // to the next block.
    if (auto answer = groupToolsWrite(m_document, request, userById(userId), groupTools))
        return *answer;
    // The classroom's assignments and lesson feedback.
    if (auto answer = classroomWrite(m_document, m_files, request, &tutoringChange)) {
        if (tutoringChange) {
            documentChanged();
            publishEvent(tutoringChange->businessType, tutoringChange->eventType,
                         tutoringChange->businessId,
                         {QStringLiteral("plans"), QStringLiteral("lessonFeedbacks")});
            // Once the classroom's feedback is marked as sent, its text also goes into the service
            // group. That makes a second event, "message.created", after the one for the feedback.
            if (tutoringChange->eventType == QLatin1String("lesson_feedback.sent"))
                postFeedbackToGroup(userId, tutoringChange->businessId);
        }
        return *answer;
    }
    // The student plans page: a new trial plan, a saved form.
    if (auto answer = studentPlansWrite(m_document, request, &tutoringChange)) {
        if (tutoringChange) {
            documentChanged();
            publishEvent(tutoringChange->businessType, tutoringChange->eventType,
                         tutoringChange->businessId, {QStringLiteral("plans")});
        }
        return *answer;
    }
    // The training and announcements pages' writes, likewise.
    std::optional<TutoringRecordChange> recordChange;
    if (auto answer = tutoringRecordsWrite(m_document, request, &recordChange)) {
        if (recordChange) {
            documentChanged();
            publishEvent(recordChange->businessType, recordChange->eventType,
                         recordChange->businessId, {recordChange->scope});
        }
        return *answer;
    }

    // The resource library's and the plan archive's writes.
    std::optional<ResourceLibraryChange> libraryChange;
    if (auto answer
        = resourceLibraryWrite(m_document, m_files, request,
                               textValue(field(userById(userId), "name")), &libraryChange)) {
        if (libraryChange) {
            documentChanged();
            publishEvent(libraryChange->businessType, libraryChange->eventType,
                         libraryChange->businessId, {libraryChange->scope});
        }
        return *answer;
    }

    // The GET routes are closed off by a 404, so nothing below this block sees a GET. The page
    // handlers above do see them and have to let foreign paths pass.
    if (method == "GET") {
        if (path == QLatin1String("/api/session"))
            return FakeResponse::json(200, JsonObject{{"user", userById(userId)}});
        if (path == QLatin1String("/api/bootstrap"))
            return bootstrap(userId);
        if (path == QLatin1String("/api/chat/conversations"))
            return conversations(userId, query);
        if (path == QLatin1String("/api/chat/messages"))
            return messages(userId, query);
        if (path == QLatin1String("/api/chat/context"))
            return groupContext(query);
        return errorAnswer(404, QStringLiteral("接口不存在：") + path);
    }

    if (auto answer = m_meetings->handle(request, userById(userId)))
        return *answer;
    // Channel runs, identity names and member tenure of the architecture canvas.
    std::optional<ArchitectureEditingChange> editingChange;
    if (auto answer = architectureEditingWrite(m_document, request, &editingChange)) {
        if (editingChange) {
            documentChanged();
            publishEvent(editingChange->businessType, editingChange->eventType,
                         editingChange->businessId, editingChange->scopes);
        }
        return *answer;
    }
    if (method == "PUT" && path == QLatin1String("/api/architecture"))
        return saveArchitecture(body);
    // The version id is one segment of the raw path: split first, then decode.
    if (const QStringList segments = request.path.split(u'/'); method == "POST"
        && segments.size() == 5 && segments[1] == QLatin1String("api")
        && segments[2] == QLatin1String("architecture-versions")
        && segments[4] == QLatin1String("rollback"))
        return rollbackArchitecture(QUrl::fromPercentEncoding(segments[3].toUtf8()), body);
    if (auto answer = architecturePlanRoute(method, request.path, body))
        return *answer;

    // The id is the rest of the decoded path after the prefix, so it may itself contain a "/". The
    // size check leaves a path without an id to the routes below.
    static const QString kNotifications = QStringLiteral("/api/notifications/");
    if (method == "PUT" && path.startsWith(kNotifications) && path.size() > kNotifications.size())
        return markNotification(path.mid(kNotifications.size()), body);
    static const QString kChannelRuns = QStringLiteral("/api/architecture-channel-runs/");
    if (method == "POST" && path.startsWith(kChannelRuns)
        && path.endsWith(QLatin1String("/actions"))) {
        const QString runId = path.mid(kChannelRuns.size()).chopped(int(sizeof("/actions") - 1));
        if (!runId.isEmpty() && !runId.contains(u'/'))
            return channelAction(runId, body);
    }
    if (method == "POST"
        && (path == QLatin1String("/api/group-messages")
            || path == QLatin1String("/api/direct-messages"))) {
        const bool group = path == QLatin1String("/api/group-messages");
        if (!group) {
            // Only direct messages are checked for a departed contact. The check comes before
            // storing, so a refused message leaves no entry and no event.
            if (auto refused = refuseDepartedContact(body))
                return *refused;
        }
        FakeResponse stored = storeMessage(userId, group, body);
        // A reply is scheduled only for a message that was really stored, and only here. Messages
        // stored through the hooks of the meeting service or the group tools call storeMessage
        // directly and get none.
        if (stored.status == 200)
            scheduleChatReply(userId, group,
                              textValue(field(body, group ? "groupId" : "toUserId")));
        return stored;
    }
    if (method == "POST" && path == QLatin1String("/api/chat-message-actions"))
        return chatMessageAction(userId, body);
    if (method == "POST" && path == QLatin1String("/api/chat/read"))
        return markConversationRead(userId, body);
    if (method == "POST" && path == QLatin1String(kAiTokenExchangePath))
        return aiTokenExchange();
    // Writes that no route knows are answered with ok and change nothing. An unknown GET gets 404
    // instead, because its caller expects data.
    if (method == "POST" || method == "PUT" || method == "DELETE" || method == "PATCH")
        return okAnswer();
    return errorAnswer(405, QStringLiteral("不支持的请求方法"));
}

FakeResponse PlatformSimulator::login(const RecordedRequest& request)
{
    const JsonObject body = request.json();
    const QString account = textValue(field(body, "account"));
    const JsonValue& passwordValue = field(body, "password");
    // Only a JSON string counts as a password. A number or a missing field becomes empty and is
    // answered with 400 like an empty form.
    const QString password
        = passwordValue.is_string() ? toQString(passwordValue.get_string()) : QString();
    if (account.isEmpty() || password.isEmpty())
        return errorAnswer(400, QStringLiteral("请输入账号和密码。"));
    const auto match
        = std::find_if(m_accounts.begin(), m_accounts.end(),
                       [&](const DemoAccount& candidate) { return candidate.account == account; });
    // The password is compared even for an unknown account, so both fail alike.
    const bool passwordOk
        = sameSecret(password, match == m_accounts.end() ? QString() : match->password);
    if (match == m_accounts.end() || !passwordOk)
        return errorAnswer(401, QStringLiteral("账号或密码不正确"));

    const QString sessionId = newSessionId();
    // Each login adds a session and leaves earlier ones alone, so an account can be signed in
    // several times, and logging out ends just the session of that cookie.
    m_sessions.insert(sessionId, match->userId);
    FakeResponse response
        = FakeResponse::json(200, JsonObject{{"ok", true}, {"user", userById(match->userId)}});
    // The session lasts as long as its entry in m_sessions. Path=/ is needed because the downloads
    // lie outside /api/ and ask for the same cookie.
    response.headers.emplace_back("Set-Cookie",
                                  QByteArray(kSessionCookieName) + '=' + sessionId.toLatin1()
                                      + "; Path=/; HttpOnly");
    return response;
}

FakeResponse PlatformSimulator::logout(const RecordedRequest& request)
{
    const QString sessionId = sessionIdOf(request.header("Cookie"));
    if (!sessionId.isEmpty()) {
        m_sessions.remove(sessionId);
        // The session's event streams end with it.
        for (OpenStream& open : m_streams) {
            // The entry itself stays in m_streams and is cleared away when the next stream opens.
            // The stream may already be gone, hence the test of the pointer.
            if (open.sessionId == sessionId && open.stream)
                open.stream->close();
        }
    }
    return okAnswer();
}

FakeResponse PlatformSimulator::bootstrap(const QString& userId)
{
    // Another demo account (a teacher, a student) sees the same workspace as itself.
    const JsonObject owner = asMap(field(m_document, "user"));
    if (!userId.isEmpty() && findById(field(m_document, "users"), userId)
        && textValue(field(owner, "id")) != userId) {
        // The copy differs only in "user" and is written out afresh for each such request. It must
        // not go into m_bootstrapBytes, which holds the document as its own user sees it.
        JsonObject document = m_document;
        document["user"] = userById(userId);
        return FakeResponse{200,
                            {{"Content-Type", "application/json; charset=utf-8"}},
                            QByteArray::fromStdString(toJsonText(document))};
    }
    // The bytes are written once and reused until they are emptied. Code that changes m_document
    // must see to it that they are renewed, or clients go on receiving the old workspace.
    if (m_bootstrapBytes.isEmpty())
        m_bootstrapBytes = QByteArray::fromStdString(toJsonText(m_document));
    return FakeResponse{
        200, {{"Content-Type", "application/json; charset=utf-8"}}, m_bootstrapBytes};
}

FakeResponse PlatformSimulator::download(const QString& path) const
{
    // dispatch has decoded the path once. A name that was encoded twice needs another round:
    // "a%2520b.pdf" arrives here as "a%20b.pdf" and becomes "a b.pdf". The direct lookup goes
    // first, so a stored name that really contains "%20" is still found.
    auto it = m_files.constFind(path);
    if (it == m_files.constEnd()) {
        // Stored names are compared segment by segment in their decoded form.
        QStringList segments = path.split(u'/');
        for (QString& segment : segments)
            segment = QUrl::fromPercentEncoding(segment.toUtf8());
        it = m_files.constFind(segments.join(u'/'));
    }
    if (it == m_files.constEnd())
        return errorAnswer(404, QStringLiteral("文件不存在"));
    return FakeResponse{200, {{"Content-Type", it->contentType}}, it->bytes};
}

FakeResponse PlatformSimulator::markNotification(const QString& id, const JsonObject& body)
{
    // Notifications live in two lists, and the second is searched only if the first has no match.
    // A list missing from the document is created as null by the lookup, which findById treats as
    // empty.
    JsonObject* entry = findById(m_document["notifications"], id);
    if (!entry)
        entry = findById(m_document["architectureNotifications"], id);
    if (!entry)
        return errorAnswer(404, QStringLiteral("通知不存在"));
    // A body without a boolean "read" leaves the flag as it was, but the client still gets the
    // entry and the event still goes out.
    if (const JsonValue& read = field(body, "read"); read.is_bool())
        (*entry)["read"] = read.get_bool();
    const JsonObject answer = *entry;
    documentChanged();
    publishEvent(QStringLiteral("notifications"), QStringLiteral("notification.read"), id,
                 {QStringLiteral("notifications")});
    return FakeResponse::json(200, JsonObject{{"ok", true}, {"notification", answer}});
}

FakeResponse PlatformSimulator::channelAction(const QString& runId, const JsonObject& body)
{
    JsonObject* task = findById(m_document["architectureTasks"], runId, "runId");
    if (!task)
        return errorAnswer(404, QStringLiteral("通道任务不存在"));
    const QString action = textValue(field(body, "action"));
    // An action has to pass twice: the task must list it in allowedActions, and the step table
    // must know it. Either failing gives 400 and leaves the task unchanged.
    bool allowed = false;
    if (const JsonArray* actions = field(*task, "allowedActions").if_array()) {
        allowed = std::any_of(actions->begin(), actions->end(),
                              [&](const JsonValue& value) { return textValue(value) == action; });
    }
    const ChannelStep* step = channelStep(action);
    if (!allowed || !step)
        return errorAnswer(400, QStringLiteral("当前状态不允许该操作"));
    // Guards against acting on an outdated view. After one client has moved a task from version 3
    // to 4, another that still sends 3 gets 409. A task without a version is not checked, but gets
    // one from the step below.
    const JsonValue& version = field(*task, "version");
    if (!version.is_null() && textValue(field(body, "expectedVersion")) != textValue(version))
        return errorAnswer(409, QStringLiteral("任务已被更新，请刷新后重试。"));

    (*task)["version"] = intValue(version) + 1;
    (*task)["status"] = step->status;
    (*task)["statusLabel"] = step->statusLabel;
    (*task)["overdue"] = false;
    // The allowed actions are replaced, not extended. After "acknowledge" the task offers complete
    // and escalate only, so sending "acknowledge" again is refused.
    JsonArray next;
    for (const char* code : step->next)
        next.emplace_back(code);
    (*task)["allowedActions"] = std::move(next);
    const JsonObject answer = *task;
    documentChanged();
    publishEvent(QStringLiteral("tasks"), QStringLiteral("task.updated"), runId,
                 {QStringLiteral("tasks")});
    return FakeResponse::json(200, JsonObject{{"ok", true}, {"task", answer}});
}

FakeResponse PlatformSimulator::storeMessage(const QString& userId, bool group,
                                             const JsonObject& body)
{
    // The receiver's field depends on the kind of message: groupId or toUserId. A group must exist
    // in the document; the receiver of a direct message is only checked for being named.
    const QString target = textValue(field(body, group ? "groupId" : "toUserId"));
    if (target.isEmpty())
        return errorAnswer(400,
                           group ? QStringLiteral("请选择服务群") : QStringLiteral("请选择联系人"));
    if (group && !findById(field(m_document, "serviceGroups"), target))
        return errorAnswer(404, QStringLiteral("服务群不存在"));
    // A message needs a text or a file name, so a file can be sent without words.
    if (textValue(field(body, "text")).isEmpty()
        && textValue(field(body, "fileOriginalName")).isEmpty())
        return errorAnswer(400, QStringLiteral("消息内容不能为空"));

    const JsonObject me = userById(userId);
    JsonObject message;
    // Group and direct messages draw from the same counter, which also numbers demo entries,
    // drafts and versions: "sim-gm-12" may be followed by "sim-dm-13". The "sim-" lets
    // keepGenerated find them.
    message["id"]
        = fromQString(QStringLiteral("sim-%1-%2").arg(group ? "gm" : "dm").arg(++m_generated));
    // The body is copied first and the fields set by the server are written over it afterwards, so
    // the sender's name, role and times in a request have no effect. A client's own id is dropped,
    // since the server has already given one.
    for (const auto& entry : body) {
        // The file travels separately: kept below as a download of the message.
        if (entry.key() != "fileDataUrl" && entry.key() != "id")
            message[entry.key()] = entry.value();
    }
    // Gets the original body as well, because the file's data was just left out of the message.
    keepSentChatFile(m_files, m_sentChatFiles, message, body, group);
    if (group) {
        message["userId"] = fromQString(userId);
    } else {
        message["fromUserId"] = fromQString(userId);
        message["fromName"] = fromQString(displayName(me));
    }
    message["by"] = fromQString(displayName(me));
    message["role"] = fromQString(textValue(field(me, "role")));
    // Only a missing kind is filled in. Meeting cards and lesson feedback come with their own, and
    // it must survive.
    if (field(message, "kind").is_null())
        message["kind"] = "message";
    message["createdAt"] = fromQString(isoNow());
    message["at"] = fromQString(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm")));

    JsonArray& list = listIn(group ? "groupMessages" : "directMessages");
    // The front is the newest place. keepGenerated, called next, depends on that when it decides
    // which generated messages to drop.
    list.insert(list.begin(), message);
    keepGenerated(group ? "groupMessages" : "directMessages");
    documentChanged();
    publishEvent(group ? QStringLiteral("group-messages") : QStringLiteral("direct-messages"),
                 QStringLiteral("message.created"), target, {QStringLiteral("chat")});
    return FakeResponse::json(200, message);
}

void PlatformSimulator::postFeedbackToGroup(const QString& userId, const QString& recordId)
{
    const JsonObject* record = findById(field(m_document, "lessonFeedbacks"), recordId);
    if (!record)
        return;
    const QString planId = textValue(field(*record, "planId"));
    const QString draft = textValue(field(*record, "aiDraft"));
    // Nothing is posted when there is no plan or no text. The feedback itself has been saved and
    // answered for by then, so this ends quietly without an error.
    if (planId.isEmpty() || draft.isEmpty())
        return;
    for (const JsonObject& group : listOfMaps(field(m_document, "serviceGroups"))) {
        if (textValue(field(group, "planId")) != planId)
            continue;
        JsonObject message;
        message["groupId"] = field(group, "id");
        message["kind"] = "message";
        message["text"] = fromQString(draft);
        // Posts into the first group of the plan and returns at once, so the text appears in one
        // group only, even if several share the plan. The loop must not go on after the document
        // has changed.
        storeMessage(userId, true, message);
        return;
    }
}

FakeResponse PlatformSimulator::markConversationRead(const QString& userId, const JsonObject& body)
{
    const QString kind = textValue(field(body, "kind"));
    const QString id = textValue(field(body, "conversationId"));
    if (kind.isEmpty() || id.isEmpty())
        return errorAnswer(400, QStringLiteral("缺少会话"));
    // The key joins user, kind and id, as in "u-1002 group:g-1001"; conversations() builds the
    // same text to find the mark, so both must change together. Marks are kept per user, and a
    // later call replaces the time. Reading publishes no event.
    m_readMarks.insert(userId + u' ' + kind + u':' + id, QDateTime::currentDateTimeUtc());
    return okAnswer();
}

const SimulatedConversationIndex& PlatformSimulator::conversationIndex() const
{
    // Built on first use and then shared by the conversation list and the message pages. It points
    // at messages inside m_document, which is why respondTo throws it away after a write.
    if (!m_conversationIndex)
        m_conversationIndex = std::make_unique<SimulatedConversationIndex>(m_document);
    return *m_conversationIndex;
}

const SimulatedConversationIndex::Conversation*
PlatformSimulator::conversationOf(const QString& userId, const QString& kind,
                                  const QString& id) const
{
    const SimulatedConversationIndex& index = conversationIndex();
    // Any kind other than "group" is taken as a direct conversation. That one depends on the
    // signed-in user too, since the same contact id means a different exchange for each user.
    return kind == QLatin1String("group") ? index.group(id) : index.direct(userId, id);
}

namespace {

// One page of a list: `limit` entries (`fallback` when missing, at most `maximum`) from the
// index `cursor`.
std::pair<qint64, qint64> pageWindow(const QUrlQuery& query, qint64 fallback, qint64 maximum)
{
    bool ok = false;
    // With a maximum of 500, limit=1000 gives 500, while limit=0, a negative number or text gives
    // the fallback. A bad cursor starts at 0; one beyond the end is kept and leads to an empty
    // page.
    qint64 limit = query.queryItemValue(QStringLiteral("limit")).toLongLong(&ok);
    if (!ok || limit <= 0)
        limit = fallback;
    limit = std::min<qint64>(limit, maximum);
    qint64 cursor = query.queryItemValue(QStringLiteral("cursor")).toLongLong(&ok);
    if (!ok || cursor < 0)
        cursor = 0;
    return {cursor, limit};
}

FakeResponse pageAnswer(JsonArray page, qint64 cursor, qint64 limit, qint64 total)
{
    JsonValue next = nullptr;
    // The next cursor is the index after this page, or null at the end. With cursor 80 and limit
    // 40, a total of 120 gives null, because nothing is left, and a total of 121 gives 120.
    if (cursor + limit < total)
        next = cursor + limit;
    return FakeResponse::json(200, JsonObject{{"items", std::move(page)}, {"nextCursor", next}});
}

}  // namespace

FakeResponse PlatformSimulator::conversations(const QString& userId, const QUrlQuery& query) const
{
    const SimulatedConversationIndex& index = conversationIndex();
    const auto [cursor, limit] = pageWindow(query, 100, 500);
    const qint64 total = index.entryCount(userId);
    JsonArray page;
    for (qint64 i = cursor; i < total && i < cursor + limit; ++i) {
        const SimulatedConversationIndex::Entry entry = index.entry(userId, i);
        static const JsonObject kEmpty;
        // An entry may come without a map; the shared empty object then stands in for it, and its
        // fields read as missing.
        const JsonObject& map = entry.map ? *entry.map : kEmpty;
        const QString kind = entry.group ? QStringLiteral("group") : QStringLiteral("direct");
        const QString id = textValue(field(map, "id"));
        JsonObject item;
        item["id"] = fromQString(id);
        item["kind"] = fromQString(kind);
        if (entry.group) {
            const JsonArray* members = field(map, "memberUserIds").if_array();
            item["title"] = fromQString(textValue(field(map, "name")));
            item["subtitle"] = fromQString(QStringLiteral("服务群"));
            item["memberCount"] = members ? static_cast<qint64>(members->size()) : 0;
        } else {
            item["title"] = fromQString(displayName(map));
            item["subtitle"] = fromQString(roleName(textValue(field(map, "role"))));
            // A direct conversation is between two people, so its count is fixed. For a group it
            // comes from memberUserIds, and a group without that list counts 0.
            item["memberCount"] = 2;
        }
        const SimulatedConversationIndex::Conversation* conversation
            = entry.group ? index.group(id) : index.direct(userId, id);
        qint64 unread = 0;
        if (conversation) {
            const auto mark = m_readMarks.constFind(userId + u' ' + kind + u':' + id);
            // Without a read mark the count gets no time to start from. The user is passed along
            // because the same messages count differently for each reader.
            unread = SimulatedConversationIndex::unreadCount(
                *conversation, userId, entry.group,
                mark == m_readMarks.constEnd() ? std::nullopt : std::optional<QDateTime>(*mark));
        }
        item["unreadCount"] = unread;
        // The first message is the newest one. A conversation without messages has neither
        // updatedAt nor lastMessage, so clients must cope with both being absent.
        if (conversation && !conversation->messages.empty()) {
            const JsonObject& newest = *conversation->messages.front();
            item["updatedAt"] = field(newest, "createdAt");
            item["lastMessage"] = JsonObject{{"text", field(newest, "text")}};
        }
        page.emplace_back(std::move(item));
    }
    return pageAnswer(std::move(page), cursor, limit, total);
}

FakeResponse PlatformSimulator::messages(const QString& userId, const QUrlQuery& query) const
{
    const QString kind = query.queryItemValue(QStringLiteral("kind"), QUrl::FullyDecoded);
    const QString id = query.queryItemValue(QStringLiteral("conversationId"), QUrl::FullyDecoded);
    const auto [cursor, limit] = pageWindow(query, 40, 200);
    const SimulatedConversationIndex::Conversation* conversation = conversationOf(userId, kind, id);
    // An unknown conversation counts as empty: the client gets an empty page with a null cursor,
    // not an error. Pages follow the index's order, so cursor 0 is the newest message.
    const qint64 total = conversation ? static_cast<qint64>(conversation->messages.size()) : 0;
    JsonArray page;
    for (qint64 i = cursor; i < total && i < cursor + limit; ++i)
        page.emplace_back(*conversation->messages[static_cast<std::size_t>(i)]);
    return pageAnswer(std::move(page), cursor, limit, total);
}

FakeResponse PlatformSimulator::groupContext(const QUrlQuery& query) const
{
    const QString id = query.queryItemValue(QStringLiteral("conversationId"), QUrl::FullyDecoded);
    const QString tab = query.queryItemValue(QStringLiteral("tab"));
    const JsonObject* group = findById(field(m_document, "serviceGroups"), id);
    if (!group)
        return errorAnswer(404, QStringLiteral("服务群不存在"));
    const QString planId = textValue(field(*group, "planId"));
    if (tab == QLatin1String("members")) {
        JsonArray members;
        if (const JsonArray* ids = field(*group, "memberUserIds").if_array()) {
            for (const JsonValue& memberId : *ids) {
                // Ids without an entry in "users" are skipped, so this list can be shorter than
                // memberUserIds.
                if (const JsonObject* user
                    = findById(field(m_document, "users"), textValue(memberId)))
                    members.emplace_back(*user);
            }
        }
        JsonArray requests;
        for (const JsonObject& request : listOfMaps(field(m_document, "groupMemberRequests"))) {
            // Requests of this group are returned whatever their status, so ones already reviewed
            // appear as well.
            if (textValue(field(request, "groupId")) == id)
                requests.emplace_back(request);
        }
        return FakeResponse::json(200,
                                  JsonObject{{"group", *group},
                                             {"members", std::move(members)},
                                             {"memberRequests", std::move(requests)}});
    }
    if (tab == QLatin1String("student")) {
        // A group without a plan is answered with an empty plan object and no feedback, not with
        // an error. The empty planId is tested both times so that feedback lacking a plan is not
        // shown for such a group.
        const JsonObject* plan
            = planId.isEmpty() ? nullptr : findById(field(m_document, "plans"), planId);
        JsonArray feedbacks;
        for (const JsonObject& feedback : listOfMaps(field(m_document, "lessonFeedbacks"))) {
            if (!planId.isEmpty() && textValue(field(feedback, "planId")) == planId)
                feedbacks.emplace_back(feedback);
        }
        return FakeResponse::json(
            200,
            JsonObject{{"plan", plan ? JsonValue(*plan) : JsonValue(JsonObject())},
                       {"feedbacks", std::move(feedbacks)}});
    }
    if (tab == QLatin1String("materials")) {
        return FakeResponse::json(200, chatMaterialsContext(m_document, id, planId));
    }
    return errorAnswer(400, QStringLiteral("未知的资料类型"));
}

void PlatformSimulator::keepArchitectureVersion(const QString& summary)
{
    // Must be called after the new architecture is in the document: it reads the version back from
    // there and stores that state under a new id. With version 8 just saved the id is, for
    // example, "sim-arch-v8-31"; the counter at the end keeps it unique.
    const JsonObject stored = asMap(field(m_document, "enterpriseArchitecture"));
    const qint64 version = intValue(field(stored, "version"));
    const QString id = QStringLiteral("sim-arch-v%1-%2").arg(version).arg(++m_generated);
    m_architectureVersions.insert(id, stored);
    JsonArray& versions = listIn("architectureVersions");
    // The newest version goes first in the list. The list holds only the description, and the
    // content for a rollback is kept in m_architectureVersions under the same id.
    versions.insert(versions.begin(),
                    JsonObject{{"id", fromQString(id)},
                               {"version", version},
                               {"summary", fromQString(summary)},
                               {"createdAt", fromQString(displayNow())}});
    documentChanged();
    publishEvent(QStringLiteral("architecture"), QStringLiteral("architecture.updated"), id,
                 {QStringLiteral("organization")});
}

FakeResponse PlatformSimulator::saveArchitecture(const JsonObject& body)
{
    const JsonObject stored = asMap(field(m_document, "enterpriseArchitecture"));
    const qint64 version = stored.contains("version") ? intValue(field(stored, "version")) : 1;
    const JsonValue& expected = field(body, "expectedVersion");
    // A save counts only if it was made on the present version. If two clients load version 7, the
    // first save makes it 8 and the second, still sending 7, gets 409 and has to reload. A stored
    // architecture without a version counts as 1, and a missing or non-numeric expectedVersion is
    // refused as well.
    if (!expected.is_number() || intValue(expected) != version)
        return errorAnswer(
            409,
            QStringLiteral("企业架构已被其他人更新（当前版本 %1），请刷新后再保存").arg(version));
    // All four lists must be there before anything is stored, because the save replaces the whole
    // architecture; a missing list would otherwise wipe that part.
    for (const char* key : {"departments", "nodes", "edges", "auditTrail"}) {
        if (!field(body, key).is_array())
            return errorAnswer(400,
                               QStringLiteral("架构文档缺少列表：") + QString::fromLatin1(key));
    }
    // Only these five fields are taken over. Anything else in the body or in the former
    // architecture is gone after the save.
    JsonObject next{{"version", version + 1},
                    {"departments", field(body, "departments")},
                    {"nodes", field(body, "nodes")},
                    {"edges", field(body, "edges")},
                    {"auditTrail", field(body, "auditTrail")}};
    m_document["enterpriseArchitecture"] = next;
    keepArchitectureVersion(QStringLiteral("保存企业架构"));
    return FakeResponse::json(
        200, JsonObject{{"version", version + 1}, {"auditTrail", next["auditTrail"]}});
}

FakeResponse PlatformSimulator::rollbackArchitecture(const QString& versionId,
                                                     const JsonObject& body)
{
    const JsonObject stored = asMap(field(m_document, "enterpriseArchitecture"));
    const qint64 version = stored.contains("version") ? intValue(field(stored, "version")) : 1;
    const JsonValue& expected = field(body, "expectedVersion");
    if (!expected.is_number() || intValue(expected) != version)
        return errorAnswer(
            409,
            QStringLiteral("企业架构已被其他人更新（当前版本 %1），请刷新后再回滚").arg(version));
    const auto kept = m_architectureVersions.constFind(versionId);
    if (kept == m_architectureVersions.cend())
        return errorAnswer(404, QStringLiteral("架构版本不存在"));
    // Works on a copy, so the kept version stays as it was and can be restored again.
    JsonObject next = kept.value();
    const qint64 from = intValue(field(next, "version"));
    // A rollback moves forward in numbers. Going from 9 back to the content of version 4 stores it
    // as 10, so clients still holding 9 are noticed as outdated. The old number is read into
    // `from` before it is overwritten, for the summary.
    next["version"] = version + 1;
    m_document["enterpriseArchitecture"] = next;
    keepArchitectureVersion(QStringLiteral("回滚到版本 %1").arg(from));
    return FakeResponse::json(200, next);
}

// ---- AI architecture drafts --------------------------------------------------------------------

std::optional<FakeResponse> PlatformSimulator::architecturePlanRoute(const QByteArray& method,
                                                                     const QString& rawPath,
                                                                     const JsonObject& body)
{
    static const QString kPlans = QStringLiteral("/api/architecture-plans");
    if (method != "POST" || !rawPath.startsWith(kPlans))
        return std::nullopt;
    // Creating a draft needs only a proposed architecture; the current one stays untouched until
    // the draft is confirmed. The reply carries just the id, which the client puts into the path
    // of the later confirm or discard.
    if (rawPath == kPlans) {
        if (!field(body, "proposedArchitecture").is_object())
            return errorAnswer(400, QStringLiteral("草案缺少 proposedArchitecture"));
        const QString id = QStringLiteral("sim-plan-%1").arg(++m_generated);
        JsonObject draft{{"id", fromQString(id)},
                         {"status", "draft"},
                         {"baseVersion", field(body, "baseVersion")},
                         {"summary", field(body, "summary")},
                         {"plan", field(body, "plan")},
                         {"proposedArchitecture", field(body, "proposedArchitecture")},
                         {"createdAt", fromQString(displayNow())}};
        m_architecturePlans.insert(id, std::move(draft));
        return FakeResponse::json(200, JsonObject{{"id", fromQString(id)}});
    }
    // "/api/architecture-plans/<id>/<action>": the id is one segment of the raw path.
    const QStringList segments = rawPath.split(u'/');
    if (segments.size() != 5 || segments[2] != QLatin1String("architecture-plans"))
        return std::nullopt;
    const QString id = QUrl::fromPercentEncoding(segments[3].toUtf8());
    const QString action = segments[4];
    // Unknown actions give the empty result and not an error, so dispatch goes on to its later
    // routes with them.
    if (action != QLatin1String("confirm") && action != QLatin1String("discard"))
        return std::nullopt;
    const auto found = m_architecturePlans.find(id);
    if (found == m_architecturePlans.end())
        return errorAnswer(404, QStringLiteral("草案不存在"));
    JsonObject& draft = found.value();
    const QString status = textValue(field(draft, "status"));
    // A draft can be discarded repeatedly with the same answer, but not once it has been applied.
    // Confirming works a single time, and a discarded draft cannot be revived.
    if (action == QLatin1String("discard")) {
        if (status == QLatin1String("confirmed"))
            return errorAnswer(409, QStringLiteral("草案已应用，不能放弃"));
        draft["status"] = "discarded";
        return FakeResponse::json(200,
                                  JsonObject{{"id", fromQString(id)}, {"status", "discarded"}});
    }
    if (status == QLatin1String("discarded"))
        return errorAnswer(409, QStringLiteral("草案已放弃，请重新生成"));
    if (status == QLatin1String("confirmed"))
        return errorAnswer(409, QStringLiteral("草案已应用"));
    const JsonObject stored = asMap(field(m_document, "enterpriseArchitecture"));
    const qint64 version = stored.contains("version") ? intValue(field(stored, "version")) : 1;
    const JsonValue& expected = field(body, "expectedVersion");
    // The version sent with the confirmation decides, not the baseVersion stored in the draft. A
    // refusal here leaves the draft's status alone, so it can be confirmed later with the right
    // version.
    if (!expected.is_number() || intValue(expected) != version)
        return errorAnswer(
            409,
            QStringLiteral("企业架构已被其他人更新（当前版本 %1），请重新生成草案").arg(version));
    const JsonObject proposed = asMap(field(draft, "proposedArchitecture"));
    JsonObject next{{"version", version + 1}};
    for (const char* key : {"departments", "nodes", "edges", "auditTrail"}) {
        // A list missing from the draft becomes an empty one, where saveArchitecture would refuse
        // the request. The stored architecture thus has all four lists in either case.
        const JsonValue& list = field(proposed, key);
        next[key] = list.is_array() ? list : JsonValue(JsonArray());
    }
    // Order matters: the document gets the new architecture first, because keepArchitectureVersion
    // reads it from there for the version list.
    m_document["enterpriseArchitecture"] = next;
    draft["status"] = "confirmed";
    const QString summary = textValue(field(draft, "summary"));
    keepArchitectureVersion(summary.isEmpty() ? QStringLiteral("应用 AI 架构草案") : summary);
    return FakeResponse::json(200, JsonObject{{"architecture", next}});
}

void PlatformSimulator::onStreamOpened(FakeStream* stream)
{
    // Closed streams are removed here, whenever a new one opens, so the list does not grow with
    // every reconnect.
    m_streams.erase(std::remove_if(m_streams.begin(), m_streams.end(),
                                   [](const OpenStream& open) {
                                       return !open.stream || !open.stream->isOpen();
                                   }),
                    m_streams.end());
    const RecordedRequest& request = stream->request();
    // The session is remembered with the stream so that logout can close exactly the streams
    // opened under it.
    m_streams.push_back({stream, sessionIdOf(request.header("Cookie"))});

    // Browsers send the Last-Event-ID header when they reconnect by themselves. The query
    // parameter serves clients that open a new connection and cannot set the header.
    QByteArray resume = request.header("Last-Event-ID");
    if (resume.isEmpty()) {
        const QUrlQuery query(QUrl(QStringLiteral("http://127.0.0.1") + request.rawPath).query());
        resume = query.queryItemValue(QStringLiteral("lastEventId"), QUrl::FullyDecoded).toUtf8();
    }
    // A line that starts with a colon is a comment in the event stream format. Clients ignore it,
    // but it gets the first bytes moving at once, before there is any event.
    stream->send(": connected\n\n");
    bool ok = false;
    const qint64 after = resume.trimmed().toLongLong(&ok);
    if (!ok)
        return;
    // A client that saw ids of an earlier run gets the new ones above them.
    m_lastEventId = std::max(m_lastEventId, after);
    // Sends what the client missed: with 41 as its last id and 40 to 43 in the history, it gets 42
    // and 43. Events already pushed out of the history are not made up for. A client without a
    // usable id has returned above and starts with the next event.
    for (const SentEvent& event : m_history) {
        if (event.id > after)
            stream->send(event.block);
    }
}

qint64 PlatformSimulator::publishEvent(const QString& businessType, const QString& eventType,
                                       const QString& businessId, const QStringList& refreshScopes)
{
    // Ids only rise, which the replay in onStreamOpened relies on. The same number goes out twice,
    // as the stream's id line and as text in the data.
    const qint64 id = ++m_lastEventId;
    const QByteArray idText = QByteArray::number(id);
    const JsonObject data{
        {"eventId", idText.toStdString()},           {"eventType", fromQString(eventType)},
        {"businessType", fromQString(businessType)}, {"businessId", fromQString(businessId)},
        {"refreshScopes", textList(refreshScopes)},  {"createdAt", fromQString(isoNow())}};
    // The blank line at the end completes the event; without it clients would go on waiting. The
    // data has to stay on one line, since a line break would end the field.
    const QByteArray block = "id: " + idText
        + "\nevent: business-update\ndata: " + QByteArray::fromStdString(toJsonText(data)) + "\n\n";
    // Events are recorded even when no stream is open, so a client that reconnects can catch up.
    // The oldest fall out beyond kEventHistory.
    m_history.push_back({id, block});
    while (m_history.size() > static_cast<size_t>(kEventHistory))
        m_history.pop_front();
    for (const OpenStream& open : m_streams) {
        if (open.stream && open.stream->isOpen())
            open.stream->send(block);
    }
    return id;
}

void PlatformSimulator::publishDemoChange()
{
    struct Line
    {
        const char* title;
        const char* detail;
    };
    static const std::array<Line, 4> kNotices{{
        {"新客户线索分配", "市场部为您分配了 1 条新的客户线索，请及时跟进。"},
        {"家长留言待回复", "有家长在服务群中留言，请班主任尽快回复。"},
        {"资料库有新文件", "教学部上传了新的讲义，可在文件中查看。"},
        {"课程即将开始", "今晚 19:00 的伴学课将在 30 分钟后开始。"},
    }};
    static const std::array<Line, 4> kTasks{{
        {"回访新签约家长", "了解首周学习体验"},
        {"确认下周排课", "与伴学老师核对时间"},
        {"整理本周教研纪要", "上传到资料库"},
        {"审核试听课反馈", "推送给家长前复核"},
    }};
    static const std::array<Line, 4> kApprovals{{
        {"教研活动场地租赁", "费用报销"},
        {"调课申请", "请假申请"},
        {"教学用书采购", "采购申请"},
        {"外出拜访客户", "费用报销"},
    }};
    static const std::array<const char*, 4> kChat{{
        "今天的作业已经完成了，请老师查收。",
        "好的，收到，我们按计划推进。",
        "下次课前我会把错题整理好。",
        "谢谢老师的耐心讲解！",
    }};

    const qint64 n = ++m_generated;
    // Moves to the next text after every four numbers: n = 13 gives 13 / 4 = 3, the fourth entry,
    // and n = 16 gives 4 % 4 = 0, the first again. The counter is shared with messages and drafts,
    // so their use shifts the sequence.
    const auto pick
        = [n](const auto& pool) { return pool[static_cast<size_t>(n / 4) % pool.size()]; };
    const QString id = QStringLiteral("sim-%1").arg(n);
    // Takes turns independently of the shared counter: a notice, a task, a group message, an
    // approval, then from the start.
    const int step = m_demoStep++ % 4;

    if (step == 2) {
        // A group message from someone other than the signed-in user, in the first service group.
        const std::vector<JsonObject> groups = listOfMaps(field(m_document, "serviceGroups"));
        const JsonObject group = groups.empty() ? JsonObject() : groups.front();
        const QString me = textValue(field(asMap(field(m_document, "currentUser")), "id"));
        QString senderId;
        if (const JsonArray* members = field(group, "memberUserIds").if_array()) {
            for (const JsonValue& member : *members) {
                // The first member who is not the current user speaks. If there is no group or no
                // such member, senderId stays empty and the step falls through to a notice, so
                // each tick still brings a change.
                if (textValue(member) != me) {
                    senderId = textValue(member);
                    break;
                }
            }
        }
        if (!senderId.isEmpty()) {
            const JsonObject sender = userById(senderId);
            const QString groupId = textValue(field(group, "id"));
            JsonObject message{
                {"id", fromQString(id)},
                {"groupId", fromQString(groupId)},
                {"userId", fromQString(senderId)},
                {"by", fromQString(displayName(sender))},
                {"role", fromQString(textValue(field(sender, "role")))},
                {"kind", "message"},
                {"text", pick(kChat)},
                {"createdAt", fromQString(isoNow())},
                {"at",
                 fromQString(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm")))}};
            JsonArray& list = listIn("groupMessages");
            list.insert(list.begin(), std::move(message));
            keepGenerated("groupMessages");
            documentChanged();
            publishEvent(QStringLiteral("group-messages"), QStringLiteral("message.created"),
                         groupId, {QStringLiteral("chat")});
            // Without this return the branch below would add a notice as well, since it also
            // covers step 2.
            return;
        }
    }
    if (step == 0 || step == 2) {
        const Line line = pick(kNotices);
        JsonObject notice{{"id", fromQString(id)},
                          {"kind", "system"},
                          {"title", line.title},
                          {"content", line.detail},
                          {"createdAt", fromQString(displayNow())},
                          {"read", false}};
        JsonArray& list = listIn("notifications");
        list.insert(list.begin(), std::move(notice));
        keepGenerated("notifications");
        documentChanged();
        publishEvent(QStringLiteral("notifications"), QStringLiteral("notification.created"), id,
                     {QStringLiteral("notifications")});
    } else if (step == 1) {
        const Line line = pick(kTasks);
        // Due tomorrow at 18:00: the digits in the format are not date codes, so Qt copies them as
        // they stand.
        JsonObject task{{"id", fromQString(id)},
                        {"title", line.title},
                        {"status", "pending"},
                        {"statusLabel", "待处理"},
                        {"overdue", false},
                        {"summary", line.detail},
                        {"dueAt",
                         fromQString(QDateTime::currentDateTime().addDays(1).toString(
                             QStringLiteral("yyyy-MM-dd 18:00")))}};
        JsonArray& list = listIn("tasks");
        list.insert(list.begin(), std::move(task));
        keepGenerated("tasks");
        documentChanged();
        publishEvent(QStringLiteral("tasks"), QStringLiteral("task.created"), id,
                     {QStringLiteral("tasks")});
    } else {
        const Line line = pick(kApprovals);
        // Requested by one of the colleagues, in turn.
        const std::vector<JsonObject> colleagues = listOfMaps(field(m_document, "contactUsers"));
        // The remainder keeps the index inside the list: n = 14 with five colleagues picks index
        // 4. Without colleagues the requester stays empty, and a general label is used as the
        // name.
        const JsonObject requester = colleagues.empty()
            ? JsonObject()
            : colleagues[static_cast<size_t>(n) % colleagues.size()];
        JsonObject approval{
            {"id", fromQString(id)},
            {"title", line.title},
            {"scene", line.detail},
            {"requesterName",
             fromQString(requester.empty() ? QStringLiteral("员工") : displayName(requester))},
            {"statusLabel", "待审批"},
            {"status", "pending"},
            {"createdAt", fromQString(displayNow())}};
        JsonArray& list = listIn("approvals");
        // Like the other demo entries it goes in at the front and only then are older generated
        // ones trimmed; the reverse order would leave one too many.
        list.insert(list.begin(), std::move(approval));
        keepGenerated("approvals");
        documentChanged();
        publishEvent(QStringLiteral("approvals"), QStringLiteral("approval.created"), id,
                     {QStringLiteral("approvals")});
    }
}

}  // namespace taliro::platformsim
