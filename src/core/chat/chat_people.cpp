/*
 * Gathers pointers to the person maps, then reads each one's id into a parallel list and a hash
 * from id to row. Both ways of filling it call index() once the pointers are in place, and m_owner
 * shares ownership of the data they point into, so copies of the object stay valid together.
 */
#include "core/chat/chat_people.h"

#include "core/json/lenient.h"

#include <array>

namespace taliro {

namespace {

// A static that needs no owner; it stands in for entries that are not maps, so the pointers are
// never null and the row numbers still match the source list.
const JsonObject& emptyPerson()
{
    static const JsonObject kEmpty;
    return kEmpty;
}

}  // namespace

ChatPeople::ChatPeople(std::vector<JsonObject> people)
{
    // Moved to its shared place before addresses are taken, so they hold when this object is
    // copied or moved.
    auto owned = std::make_shared<const std::vector<JsonObject>>(std::move(people));
    m_people.reserve(owned->size());
    for (const JsonObject& person : *owned)
        m_people.push_back(&person);
    m_owner = std::move(owned);
    index();
}

ChatPeople ChatPeople::of(const WorkspaceDocument& document)
{
    ChatPeople people;
    if (!document)
        return people;
    // Only the two lists are kept alive, not the rest of the document they came in.
    auto lists = std::make_shared<const std::array<SectionPtr, 2>>(
        std::array<SectionPtr, 2>{document->section("users"), document->section("contactUsers")});
    for (const SectionPtr& list : *lists) {
        if (list)
            people.add(list->value());
    }
    people.m_owner = std::move(lists);
    people.index();
    return people;
}

void ChatPeople::add(const JsonValue& list)
{
    if (const JsonArray* array = list.if_array()) {
        m_people.reserve(m_people.size() + array->size());
        for (const JsonValue& entry : *array) {
            const JsonObject* person = entry.if_object();
            m_people.push_back(person ? person : &emptyPerson());
        }
    }
}

void ChatPeople::index()
{
    m_ids.reserve(m_people.size());
    m_first.reserve(qsizetype(m_people.size()));
    for (std::size_t i = 0; i < m_people.size(); ++i) {
        m_ids.push_back(textValue(field(*m_people[i], "id")));
        // The first holder of an id wins: with "7" at rows 0 and 4, byId() gives row 0, and
        // "users" go before "contactUsers".
        if (!m_first.contains(m_ids.back()))
            m_first.insert(m_ids.back(), i);
    }
}

const JsonObject* ChatPeople::byId(const QString& id) const
{
    const auto found = m_first.constFind(id);
    return found == m_first.cend() ? nullptr : m_people[*found];
}

std::vector<JsonObject> ChatPeople::copies() const
{
    std::vector<JsonObject> out;
    out.reserve(m_people.size());
    for (const JsonObject* person : m_people)
        out.push_back(*person);
    return out;
}

}  // namespace taliro
