#pragma once

// A platform backend answering a page's writes from a script, for controller tests: every post
// and put is recorded, then answered in order by the next scripted reply (an empty object when
// none is left) or refused with the scripted text. With `hold` set the answers wait until
// release(); the reply a call gets is taken when it is made. A refresh is counted, then runs
// `onRefresh` (what the root would do with the new document).

#include "core/api/page_operations.h"
#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <variant>
#include <vector>

namespace taliro::testing {

class ScriptedBackend : public QObject
{
    Q_OBJECT
public:
    using Reply = std::variant<JsonObject, QString>;  // a JSON answer or a refusal with that text

    struct Call
    {
        QString method;
        QString path;
        JsonObject body;
    };

    std::vector<Call> calls;
    std::deque<Reply> replies;
    bool hold = false;
    int refreshes = 0;
    QStringList notices;
    std::function<void()> onRefresh;

    QCoro::Task<JsonObject> reply(QString method, QString path, JsonObject body);
    QCoro::Task<void> refresh();

    PostOp postOp();
    PutOp putOp();
    RefreshOp refreshOp();
    // Keeps every notice a page shows in `notices`.
    std::function<void(const QString&)> noticeSink();

    // "METHOD path" of every call so far.
    QStringList paths() const;

    // Lets every held answer go.
    void release();

Q_SIGNALS:
    void released();
};

}  // namespace taliro::testing
