#pragma once

// The three contexts the chat loads per service group (its members, its student and plan, its
// materials), normalised and kept by group id. Loads are single-flight per tab and group with one
// rerun (one asked for while one runs runs once more when it ends); a failed load is silent and
// keeps the previous context: a context is replaced only by a successful load and never dropped.

#include "core/api/page_operations.h"
#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>

#include <array>
#include <vector>

namespace taliro {

enum class ChatContextTab { members, student, materials };

class ChatGroupContexts : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The client's read operation; without one nothing loads.
    void setGet(GetOp get) { m_get = std::move(get); }

    void load(ChatContextTab tab, const QString& groupId);
    // All three tabs of the group.
    void loadAll(const QString& groupId);
    // The group's context of `tab`, or null while none has loaded.
    const JsonObject* context(ChatContextTab tab, const QString& groupId) const;
    // Every group's context of `tab` loaded so far.
    std::vector<const JsonObject*> loaded(ChatContextTab tab) const;
    // Whether a load of any tab of any group runs.
    bool isLoading() const;

    // Empty again (another user); loads still running drop their results.
    void reset();

Q_SIGNALS:
    // A context of the group arrived.
    void changed(taliro::ChatContextTab tab, const QString& groupId);

private:
    struct Slot
    {
        QHash<QString, JsonObject> contexts;
        QSet<QString> loading;
        QSet<QString> reloads;
    };

    Slot& slot(ChatContextTab tab) { return m_slots[std::size_t(tab)]; }
    QCoro::Task<void> run(ChatContextTab tab, QString groupId, quint64 generation);

    GetOp m_get;
    std::array<Slot, 3> m_slots;
    quint64 m_generation = 0;
};

}  // namespace taliro
