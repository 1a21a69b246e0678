#pragma once

// The state and actions of the meeting console: for a chosen student plan (and service group)
// it obtains meeting credentials for a new meeting or an existing entry, publishes the meeting
// card into the group, marks the session left, starts and stops cloud recording, and derives
// what the console shows (selector items, button states, the meeting's ids, the latest meeting
// and recording records). It carries no audio or video.
//
// Inputs: setInputs({operations, document, refresh}) on every refresh; the state (selections,
// typed entry id, held meeting and recording, status) survives them. Every change emits changed().
// One action runs at a time: while it runs the controller is busy and every further action is
// ignored. A successful action waits for the refresh; a failed one shows the failure's own text.

#include "core/api/page_operations.h"
#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace taliro {

class MeetingConsoleController : public QObject
{
    Q_OBJECT
public:
    enum class Action { create, join, publish, leave, startRecording, stopRecording };

    // Records the console lists, newest first as the server keeps them.
    static constexpr std::size_t kRecordsShown = 12;

    struct Item
    {
        QString value;
        QString label;
        friend bool operator==(const Item&, const Item&) = default;
    };

    struct Buttons
    {
        bool create = false;
        bool join = false;
        bool publish = false;
        bool leave = false;
        bool startRecording = false;
        bool stopRecording = false;
        friend bool operator==(const Buttons&, const Buttons&) = default;
    };

    struct InfoLine
    {
        QString label;
        QString value;
    };

    struct RecordRow
    {
        bool recording = false;  // a cloud recording, else a meeting
        QString title;
        QString subtitle;
        QString trailing;
    };

    static QString initialStatus();

    explicit MeetingConsoleController(QObject* parent = nullptr);

    // What the root hands the console on every change. Requests go through the post and put
    // of `operations`.
    struct Inputs
    {
        PageOperations operations;
        WorkspaceDocument document;
        RefreshOp refresh;
    };

    void setInputs(Inputs inputs);
    const WorkspaceDocument& document() const { return m_document; }

    // Selections: a value the selector does not show is ignored.
    std::optional<QString> selectedPlanId() const { return m_selectedPlanId; }
    std::optional<QString> selectedGroupId() const { return m_selectedGroupId; }
    void selectPlan(const QString& id);
    void selectGroup(const QString& id);

    QString entryIdText() const { return m_entryIdText; }
    void setEntryIdText(const QString& text);

    bool isBusy() const { return m_busy; }
    const std::optional<JsonObject>& meeting() const { return m_meeting; }
    const std::optional<JsonObject>& recording() const { return m_recording; }
    QString statusText() const { return m_statusText; }

    // What the console shows.
    const std::vector<Item>& planItems() const { return m_planItems; }
    const std::vector<Item>& groupItems() const { return m_groupItems; }
    // How often the selector items were rebuilt (a refresh with the same plans and groups keeps
    // them).
    int itemRevision() const { return m_itemRevision; }
    Buttons buttons() const;
    // The four lines of the held meeting; none without one.
    std::vector<InfoLine> meetingInfo() const;
    // The first kRecordsShown of "meetingRecords".
    std::vector<RecordRow> recordRows() const;

    // Runs one action under the busy flag; completes when it and the refresh after it are done.
    QCoro::Task<void> run(Action action);
    QCoro::Task<void> createMeeting() { return run(Action::create); }
    QCoro::Task<void> joinMeeting() { return run(Action::join); }
    QCoro::Task<void> publishMeetingToGroup() { return run(Action::publish); }
    QCoro::Task<void> leaveMeeting() { return run(Action::leave); }
    QCoro::Task<void> startRecording() { return run(Action::startRecording); }
    QCoro::Task<void> stopRecording() { return run(Action::stopRecording); }

Q_SIGNALS:
    void changed();

private:
    // The conversation a meeting of this console belongs to: the group, else the plan.
    std::optional<QString> conversationId() const;
    QString conversationKind() const;
    void rebuildItems();
    void keepSelectionsShown();

    // Each gives false when it had nothing to do (no request, no refresh), true after its
    // request succeeded; throws the request's failure.
    QCoro::Task<bool> perform(Action action, QPointer<MeetingConsoleController> self);

    PageOperations m_operations;
    WorkspaceDocument m_document;
    RefreshOp m_refresh;

    std::optional<QString> m_selectedPlanId;
    std::optional<QString> m_selectedGroupId;
    QString m_entryIdText;
    bool m_busy = false;
    std::optional<JsonObject> m_meeting;
    std::optional<JsonObject> m_recording;
    QString m_statusText;

    std::vector<Item> m_planItems;
    std::vector<Item> m_groupItems;
    int m_itemRevision = 0;
};

}  // namespace taliro
