#pragma once

// The people the chat names senders and members by: the document's "users" followed by its
// "contactUsers" (no duplicates removed; an entry that is not a map reads as an empty one), each
// with its id read once (the trimmed text), so a person is found by id with a hash lookup and the
// member filter compares ready ids. Made once per document and shared (the message list's rows
// read it while they paint); it points into the document, which it keeps alive, and copies no
// person.

#include "core/json/json.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace taliro {

class ChatPeople
{
public:
    ChatPeople() = default;
    // People of a list of their own (tests, benchmarks).
    explicit ChatPeople(std::vector<JsonObject> people);
    // "users" followed by "contactUsers" of the document (none without one).
    static ChatPeople of(const WorkspaceDocument& document);

    std::size_t size() const { return m_people.size(); }
    bool empty() const { return m_people.empty(); }
    const JsonObject& operator[](std::size_t i) const { return *m_people[i]; }
    // The trimmed text of the "id" of person `i`.
    const QString& idAt(std::size_t i) const { return m_ids[i]; }
    // The first person with that id, or null.
    const JsonObject* byId(const QString& id) const;
    // Copies of every person, in order.
    std::vector<JsonObject> copies() const;

private:
    void add(const JsonValue& list);
    void index();

    std::shared_ptr<const void> m_owner;  // the sections or the list the people live in
    std::vector<const JsonObject*> m_people;
    std::vector<QString> m_ids;
    QHash<QString, std::size_t> m_first;  // id -> its first person
};

}  // namespace taliro
