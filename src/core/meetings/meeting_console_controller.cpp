/*
 * Keeps the state of a meeting console and carries out its meeting and recording requests. Each
 * new document from setInputs() is turned into selector items, and the selections are then fitted
 * to them; the record rows are read from the document on demand. An action goes through run(),
 * which lets one through at a time, and perform(), which posts or puts a JSON body, keeps the
 * answer as the current meeting or recording, and then awaits the refresh. Listeners learn of new
 * state through changed(). The object may be destroyed while a request is pending, so the
 * coroutines test a QPointer after an await before they touch members again.
 */
#include "core/meetings/meeting_console_controller.h"

#include "core/app_exception.h"
#include "core/json/lenient.h"
#include "core/meetings/meeting_entry.h"
#include "core/workspace_pages/workspace_reading.h"

#include <algorithm>

namespace taliro {

using workspace_pages::isTrue;
using workspace_pages::mapOf;
using workspace_pages::valueForm;

namespace {

// The result refers into the object, so it must not be used once the optional is reset or assigned
// anew.
const JsonValue& valueOf(const std::optional<JsonObject>& object, std::string_view key)
{
    return object ? field(*object, key) : jsonNull();
}

// A key whose value is null counts as not held, just like an absent object; an empty string counts
// as held.
bool holds(const std::optional<JsonObject>& object, std::string_view key)
{
    return !valueOf(object, key).is_null();
}

JsonValue textOrNull(const std::optional<QString>& text)
{
    return text ? jsonText(*text) : JsonValue(nullptr);
}

// Anything but an array gives no items. Items keep the list's order, which matters because
// keepSelectionsShown() falls back to the first one. With a suffix key, a studentName of "Li" and
// a grade of "7" become "Li · 7".
std::vector<MeetingConsoleController::Item> itemsOf(const JsonValue& list,
                                                    std::string_view labelKey,
                                                    const QString& fallbackLabel,
                                                    std::string_view suffixKey)
{
    std::vector<MeetingConsoleController::Item> items;
    const JsonArray* array = arrayOrNull(list);
    if (!array)
        return items;
    items.reserve(array->size());
    for (const JsonValue& element : *array) {
        const JsonObject& entry = mapOf(element);
        QString label = valueForm(entry, {labelKey}, fallbackLabel);
        if (!suffixKey.empty())
            label += QStringLiteral(" · ") + valueForm(entry, {suffixKey});
        items.push_back({textValue(field(entry, "id")), label});
    }
    return items;
}

bool shows(const std::vector<MeetingConsoleController::Item>& items, const QString& value)
{
    return std::any_of(items.begin(), items.end(),
                       [&](const auto& item) { return item.value == value; });
}

}  // namespace

QString MeetingConsoleController::initialStatus()
{
    return QStringLiteral("请选择学生档案后进入会议。同一个学生档案默认会拿到同一个会议房间。");
}

// Starts with an empty document rather than a null pointer, so the readers can dereference
// m_document unchecked; setInputs() keeps this up by replacing a null document.
MeetingConsoleController::MeetingConsoleController(QObject* parent)
    : QObject(parent), m_document(std::make_shared<const SectionedDocument>()),
      m_statusText(initialStatus())
{ }

// The order matters: the items are built from the new document, and the selections are then
// checked against the new items. The current meeting, recording, entry text and status stay as
// they are.
void MeetingConsoleController::setInputs(Inputs inputs)
{
    m_operations = std::move(inputs.operations);
    m_refresh = std::move(inputs.refresh);
    if (!inputs.document)
        inputs.document = std::make_shared<const SectionedDocument>();
    m_document = std::move(inputs.document);
    rebuildItems();
    keepSelectionsShown();
    Q_EMIT changed();
}

void MeetingConsoleController::rebuildItems()
{
    auto plans
        = itemsOf(field(*m_document, "plans"), "studentName", QStringLiteral("学生"), "grade");
    auto groups
        = itemsOf(field(*m_document, "serviceGroups"), "name", QStringLiteral("服务群"), {});
    // Equal lists leave the revision alone, so a refetch that brings the same plans and groups
    // does not look like a change of items.
    if (plans == m_planItems && groups == m_groupItems)
        return;
    m_planItems = std::move(plans);
    m_groupItems = std::move(groups);
    ++m_itemRevision;
}

void MeetingConsoleController::keepSelectionsShown()
{
    // A selection the selectors no longer show falls back to their first item, so no request
    // names an entry the person cannot see.
    const auto keep = [](std::optional<QString>& selected, const std::vector<Item>& items) {
        if (selected && shows(items, *selected))
            return;
        // With items a and c, a selected b becomes a; with no items the selection is cleared.
        // After this a selection is empty only if its list is.
        selected = items.empty() ? std::nullopt : std::optional<QString>(items.front().value);
    };
    keep(m_selectedPlanId, m_planItems);
    keep(m_selectedGroupId, m_groupItems);
}

void MeetingConsoleController::selectPlan(const QString& id)
{
    // An id that is not among the items is ignored, which keeps the rule that a selection is one
    // of the shown items.
    if (!shows(m_planItems, id) || m_selectedPlanId == id)
        return;
    m_selectedPlanId = id;
    Q_EMIT changed();
}

void MeetingConsoleController::selectGroup(const QString& id)
{
    if (!shows(m_groupItems, id) || m_selectedGroupId == id)
        return;
    m_selectedGroupId = id;
    Q_EMIT changed();
}

void MeetingConsoleController::setEntryIdText(const QString& text)
{
    if (m_entryIdText == text)
        return;
    m_entryIdText = text;
    Q_EMIT changed();
}

MeetingConsoleController::Buttons MeetingConsoleController::buttons() const
{
    const bool idle = !m_busy;
    const bool meeting = m_meeting.has_value();
    Buttons buttons;
    // Needs no selection here; perform() itself sends nothing for a create without a selected
    // plan.
    buttons.create = idle;
    buttons.join = idle && !m_entryIdText.trimmed().isEmpty();
    buttons.publish = idle && meeting && m_selectedGroupId.has_value();
    buttons.leave = idle && meeting;
    buttons.startRecording = idle && meeting && !m_recording;
    // Does not ask for a meeting: a recording outlasts leaving the meeting and can still be
    // stopped.
    buttons.stopRecording = idle && m_recording.has_value();
    return buttons;
}

std::vector<MeetingConsoleController::InfoLine> MeetingConsoleController::meetingInfo() const
{
    if (!m_meeting)
        return {};
    const JsonObject& meeting = *m_meeting;
    return {
        {QStringLiteral("房间号"), textValue(field(meeting, "roomId"))},
        {QStringLiteral("会议入口ID"), textValue(field(meeting, "meetingEntryId"))},
        {QStringLiteral("会议ID"), textValue(field(meeting, "meetingId"))},
        {QStringLiteral("录制状态"),
         isTrue(field(meeting, "recordingReady"))
             ? QStringLiteral("录制已配置，可启动")
             : QStringLiteral("录制未就绪：请检查后台 TRTC 云 API SecretId/SecretKey 与录制开关")},
    };
}

std::vector<MeetingConsoleController::RecordRow> MeetingConsoleController::recordRows() const
{
    std::vector<RecordRow> rows;
    const JsonArray* records = arrayOrNull(field(*m_document, "meetingRecords"));
    if (!records)
        return rows;
    // Takes the leading records in the document's order, at most kRecordsShown of them; nothing is
    // sorted here.
    const std::size_t shown = std::min(records->size(), kRecordsShown);
    rows.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i) {
        const JsonObject& record = mapOf((*records)[i]);
        RecordRow row;
        row.recording = textValue(field(record, "type")) == QLatin1String("cloud_recording");
        row.title = QStringLiteral("房间 ") + valueForm(record, {"roomId"}, QStringLiteral("-"))
            + QStringLiteral(" · ") + valueForm(record, {"status"}, QStringLiteral("unknown"));
        row.subtitle = valueForm(record, {"startedByName", "userName"}) + QLatin1Char(' ')
            + valueForm(record, {"startedAt", "createdAt"});
        row.trailing = valueForm(record, {"taskId", "meetingId"});
        rows.push_back(std::move(row));
    }
    return rows;
}

// A selected group wins over a selected plan. conversationKind() must test the same member, or a
// request would pair a group's id with the kind "plan".
std::optional<QString> MeetingConsoleController::conversationId() const
{
    return m_selectedGroupId ? m_selectedGroupId : m_selectedPlanId;
}

QString MeetingConsoleController::conversationKind() const
{
    return m_selectedGroupId ? QStringLiteral("group") : QStringLiteral("plan");
}

// The busy flag is set before the first suspension, so a second call made meanwhile returns at
// once. It stays set through the refresh too, since perform() awaits that.
QCoro::Task<void> MeetingConsoleController::run(Action action)
{
    if (m_busy)
        co_return;
    QPointer<MeetingConsoleController> self(this);
    m_busy = true;
    Q_EMIT changed();

    std::exception_ptr failure;
    try {
        co_await perform(action, self);
    } catch (...) {
        // Held until the check of self below, because writing the status text touches a member of
        // an object that may be gone.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        m_statusText
            = failureText(failure, FailureWording::message, QStringLiteral("Unknown error"));
    m_busy = false;
    Q_EMIT changed();
}

// Returns false when something the action needs is missing or the object has gone, true once the
// action is done. Failures leave as exceptions, which run() turns into the status text.
QCoro::Task<bool> MeetingConsoleController::perform(Action action,
                                                    QPointer<MeetingConsoleController> self)
{
    // The operations of the moment the action starts.
    const PageOperations operations = m_operations;
    // The returned reference points into the local copy, so the callable stays alive during the
    // await even if setInputs() replaces the operations or the object is destroyed.
    const auto post = [&operations]() -> const PostOp& {
        if (!operations.post)
            throw StateError(QStringLiteral("没有可用的服务器连接。"));
        return operations.post;
    };
    const auto put = [&operations]() -> const PutOp& {
        if (!operations.put)
            throw StateError(QStringLiteral("没有可用的服务器连接。"));
        return operations.put;
    };

    switch (action) {
    case Action::create: {
        if (!m_selectedPlanId)
            co_return false;
        // The dereference holds because a plan is selected: conversationId() falls back to it when
        // there is no group.
        const JsonObject body = buildCreateMeetingTokenRequest(
            *conversationId(), conversationKind(), m_selectedPlanId);
        JsonObject answer = co_await post()(QString::fromLatin1(kMeetingTokenPath), body);
        if (!self)
            co_return false;
        m_entryIdText = textValue(field(answer, "meetingEntryId"));
        m_statusText = QStringLiteral("已取得 TRTC 入会凭证，房间 ")
            + textValue(field(answer, "roomId"))
            + QStringLiteral("。原生 SDK 开启后会直接进入音视频房间。");
        // Moved last, since the lines above still read fields from the answer.
        m_meeting = std::move(answer);
        break;
    }
    case Action::join: {
        const JsonObject body
            = buildJoinMeetingTokenRequest(conversationId(), conversationKind(), m_entryIdText);
        JsonObject answer = co_await post()(QString::fromLatin1(kMeetingTokenPath), body);
        if (!self)
            co_return false;
        m_statusText = QStringLiteral("已加入现有会议入口 ")
            + textValue(field(answer, "meetingEntryId")) + QStringLiteral("，房间 ")
            + textValue(field(answer, "roomId")) + QStringLiteral("。");
        m_meeting = std::move(answer);
        break;
    }
    case Action::publish: {
        if (!m_meeting || !m_selectedGroupId)
            co_return false;
        const QString entryId = textValue(field(*m_meeting, "meetingEntryId"));
        if (entryId.isEmpty())
            throw StateError(QStringLiteral("当前会议缺少 meetingEntryId，不能发布。"));
        // Refers into m_meeting, so it is used only before the await; the status text afterwards
        // uses the copied roomText.
        const JsonValue& roomId = field(*m_meeting, "roomId");
        const QString roomText = textValue(roomId);
        JsonObject card;
        card["groupId"] = fromQString(*m_selectedGroupId);
        card["kind"] = "meeting";
        // The room id goes out with its original JSON type; the text form serves only the wording.
        card["meetingRoomId"] = roomId;
        card["meetingEntryId"] = fromQString(entryId);
        card["meetingId"] = field(*m_meeting, "meetingId");
        card["meetingScopeKey"] = fromQString(m_selectedPlanId.value_or(QString()));
        card["text"] = fromQString(QStringLiteral("发起了视频会议 · 房间 ") + roomText);
        co_await post()(QString::fromLatin1(kGroupMessagesPath), card);
        if (!self)
            co_return false;
        m_statusText = QStringLiteral("已发布会议卡片到服务群。群成员点击/输入房间 ") + roomText
            + QStringLiteral(" 即可加入同一个会议，不会重新开房间。");
        break;
    }
    case Action::leave: {
        // No usable meeting id (missing, null, blank, "." or ".."): nothing to update.
        const auto path = meetingSessionPath(valueOf(m_meeting, "meetingId"));
        if (!m_meeting || !path)
            co_return false;
        JsonObject body;
        body["status"] = "left";
        co_await put()(*path, body);
        if (!self)
            co_return false;
        m_statusText = QStringLiteral("已离开会议并更新后台会议记录。");
        // Reached only when the request succeeded: a failed one throws, and the meeting stays so
        // that leaving can be tried again. m_recording is left alone.
        m_meeting.reset();
        break;
    }
    case Action::startRecording: {
        if (!m_meeting || !m_selectedPlanId)
            co_return false;
        JsonObject body;
        body["planId"] = fromQString(*m_selectedPlanId);
        body["roomId"] = field(*m_meeting, "roomId");
        JsonObject answer = co_await post()(QString::fromLatin1(kMeetingRecordingStartPath), body);
        if (!self)
            co_return false;
        m_statusText = QStringLiteral("云端录制已启动，TaskId：")
            + textValue(field(answer, "taskId")) + QStringLiteral("。录制记录已写入后台。");
        // Kept whole, because stopping reads the taskId from it and, if need be, the roomId.
        m_recording = std::move(answer);
        break;
    }
    case Action::stopRecording: {
        if (!holds(m_recording, "taskId"))
            co_return false;
        JsonObject body;
        body["planId"] = textOrNull(m_selectedPlanId);
        // The current meeting's room comes first; after a leave m_meeting is empty, and the room
        // from the recording's start answer is sent instead.
        body["roomId"] = holds(m_meeting, "roomId") ? valueOf(m_meeting, "roomId")
                                                    : valueOf(m_recording, "roomId");
        body["taskId"] = valueOf(m_recording, "taskId");
        const JsonObject answer
            = co_await post()(QString::fromLatin1(kMeetingRecordingStopPath), body);
        if (!self)
            co_return false;
        QString status = textValue(field(answer, "status"));
        if (status.isEmpty())
            status = QStringLiteral("stopped");
        m_statusText = QStringLiteral("云端录制已停止，状态：") + status + QStringLiteral("。");
        m_recording.reset();
        break;
    }
    }

    // The action is done; the root refetches the document (it reports its own failures).
    Q_EMIT changed();
    // A copy of its own, as setInputs() may replace m_refresh while the refresh is still running.
    RefreshOp refresh = m_refresh;
    if (refresh) {
        // A failure is swallowed here, otherwise run() would overwrite the status of an action
        // that succeeded. No member is touched after the await, so self needs no check.
        try {
            co_await refresh();
        } catch (...) { }
    }
    co_return true;
}

}  // namespace taliro
