#pragma once

// Channel runs as the canvas reads and sends them: status labels and the actions a run
// offers, the trigger request, the action request and its path, the short local date and
// time, and how replies enter the run list.

#include "core/enterprise_canvas/canvas_geometry.h"
#include "core/json/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace taliro::canvas {

// Trimmed texts of a list, empty ones dropped; anything else empty.
QStringList stringList(const JsonValue& value);

// A run's status: "status" as text, "in_progress" when missing.
QString runStatus(const JsonObject& run);
QString channelRunStatusLabel(const QString& status);

struct RunAction
{
    QString action;
    QString text;
    friend bool operator==(const RunAction&, const RunAction&) = default;
};
// The buttons of a run card in order: the main action, then "升级" and "退回" when offered;
// none for a run without an id.
std::vector<RunAction> runActions(const JsonObject& run);

// Month-day hour:minute in local time of an ISO 8601 date-time; other texts unchanged.
QString shortDateTime(const QString& text);
// "接收：n 人", with " · 完成时限 " and the short deadline when there is one.
QString runReceiversLine(const JsonObject& run);

// The distinct required-field names of a channel, in order.
QStringList requiredFieldNames(const JsonObject& edge);
// True when the trimmed business number and every required value are non-empty.
bool canSubmitTrigger(const QString& businessId,
                      const std::vector<std::pair<QString, QString>>& fields);
// The trigger body: "businessId", "businessType", "summary", "payload", "channelInstanceId",
// "idempotencyKey" (channel id, business number and the time in microseconds).
JsonObject triggerBody(const QString& businessId, const QString& summary,
                       const std::vector<std::pair<QString, QString>>& fields,
                       const QString& channelId, qint64 microseconds);
// "/api/architecture-channel-runs/<id>/actions" with the id as one encoded segment; nothing for
// an empty, "." or ".." id.
std::optional<QString> runActionPath(const QString& runId);
// "action" and the run's "version" as "expectedVersion".
JsonObject runActionBody(const QString& action, const JsonObject& run);

// The runs of each channel, by their "channelInstanceId" (its text form when it is no text), in
// list order: built once for a run list, it answers what a scan of the list would.
class ChannelRunIndex
{
public:
    ChannelRunIndex() = default;
    explicit ChannelRunIndex(const Records& runs);
    // Indices of the first `limit` runs of a channel.
    std::vector<int> runsOf(const QString& channelId, int limit = 3) const;
    std::size_t runCount() const { return m_runCount; }

private:
    QHash<QString, std::vector<int>> m_runs;
    std::size_t m_runCount = 0;
};

// A trigger reply first, without earlier runs of its id.
void putRunFirst(Records& runs, const JsonObject& reply);
// An action reply in place of the run with its id; nothing when none matches.
bool replaceRun(Records& runs, const JsonObject& reply);

}  // namespace taliro::canvas
