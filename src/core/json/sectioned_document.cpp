#include "core/json/sectioned_document.h"

#include "core/json/small_block_resource.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <deque>
#include <functional>

namespace taliro {

SectionPrint SectionPrint::of(std::string_view text)
{
    // Length and a 64-bit hash: two texts of one length alike in all 64 bits by chance are not a
    // case to plan for, and the server gains nothing by making them (it sends the values anyway).
    return SectionPrint{text.size(), std::hash<std::string_view>{}(text)};
}

// Destroys the sections let go of: a small one at once; one of many values (a list of ten
// thousand records takes some milliseconds to take apart) a share of its values per turn of the
// event loop, the last ones first.
class SectionRelease
{
public:
    static constexpr std::size_t kValuesAtOnce = 2000;

    static void release(const DocumentSection* section)
    {
        // Made by makeSection or adoptSection, never const itself.
        std::unique_ptr<DocumentSection> owned(const_cast<DocumentSection*>(section));
        const QCoreApplication* application = QCoreApplication::instance();
        if (!application || QThread::currentThread() != application->thread()
            || valuesIn(owned->m_value) <= kValuesAtOnce)
            return;
        waiting().push_back(std::move(owned));
        schedule();
    }

private:
    static std::size_t valuesIn(const JsonValue& value)
    {
        if (const JsonArray* array = value.if_array())
            return array->size();
        if (const JsonObject* object = value.if_object())
            return object->size();
        return 0;
    }

    static std::deque<std::unique_ptr<DocumentSection>>& waiting()
    {
        static std::deque<std::unique_ptr<DocumentSection>> sections;
        return sections;
    }

    static void schedule()
    {
        // The application the step is queued on: a step queued on one that has gone since (a
        // process making a second application object) never runs, and is queued again.
        static QPointer<QCoreApplication> scheduledOn;
        QCoreApplication* application = QCoreApplication::instance();
        if (scheduledOn == application)
            return;
        scheduledOn = application;
        QMetaObject::invokeMethod(
            application,
            [] {
                scheduledOn = nullptr;
                step();
            },
            Qt::QueuedConnection);
    }

    static void step()
    {
        std::size_t budget = kValuesAtOnce;
        auto& sections = waiting();
        while (budget > 0 && !sections.empty()) {
            JsonValue& value = sections.front()->m_value;
            if (JsonArray* array = value.if_array(); array && !array->empty()) {
                const std::size_t taken = std::min(budget, array->size());
                array->erase(array->end() - std::ptrdiff_t(taken), array->end());
                budget -= taken;
            } else if (JsonObject* object = value.if_object(); object && !object->empty()) {
                for (; budget > 0 && !object->empty(); --budget)
                    object->erase(std::prev(object->end()));
            } else {
                sections.pop_front();
            }
        }
        if (!sections.empty())
            schedule();
    }
};

SectionPtr makeSection(const JsonValue& value)
{
    return adoptSection(JsonValue(value, SmallBlockResource::forAnswer()));
}

SectionPtr adoptSection(JsonValue value, SectionPrint print)
{
    return SectionPtr(new DocumentSection(std::move(value), print), &SectionRelease::release);
}

SectionedDocument::SectionedDocument(const JsonObject& object)
{
    m_entries.reserve(object.size());
    for (const auto& member : object)
        m_entries.push_back(Entry{std::string(member.key()), makeSection(member.value())});
}

int SectionedDocument::index(std::string_view key) const
{
    // A document has a few dozen sections and a page's share of it a handful: a scan of their
    // names is as quick as any index would be.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].key == key)
            return static_cast<int>(i);
    }
    return -1;
}

const JsonValue& SectionedDocument::field(std::string_view key) const
{
    const int at = index(key);
    return at < 0 ? jsonNull() : m_entries[static_cast<std::size_t>(at)].section->value();
}

const SectionPtr& SectionedDocument::section(std::string_view key) const
{
    static const SectionPtr kNone;
    const int at = index(key);
    return at < 0 ? kNone : m_entries[static_cast<std::size_t>(at)].section;
}

void SectionedDocument::set(std::string_view key, SectionPtr section)
{
    if (!section)
        section = adoptSection(JsonValue());
    const int at = index(key);
    if (at >= 0)
        m_entries[static_cast<std::size_t>(at)].section = std::move(section);
    else
        m_entries.push_back(Entry{std::string(key), std::move(section)});
}

void SectionedDocument::erase(std::string_view key)
{
    const int at = index(key);
    if (at >= 0)
        m_entries.erase(m_entries.begin() + at);
}

SectionedDocument SectionedDocument::only(const std::vector<std::string_view>& keys) const
{
    SectionedDocument out;
    out.m_entries.reserve(keys.size());
    for (const Entry& entry : m_entries) {
        for (const std::string_view key : keys) {
            if (entry.key == key) {
                out.m_entries.push_back(entry);
                break;
            }
        }
    }
    return out;
}

SectionedDocument SectionedDocument::withSectionsOf(const SectionedDocument& changes) const
{
    SectionedDocument out = *this;
    for (const Entry& entry : changes.m_entries)
        out.set(entry.key, entry.section);
    return out;
}

JsonObject SectionedDocument::toObject() const
{
    JsonObject out;
    out.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        out[entry.key] = entry.section->value();
    return out;
}

bool SectionStamp::matches(const SectionedDocument& document) const
{
    if (!m_stamped)
        return false;
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        const SectionPtr& now = document.section(m_keys[i]);
        const std::weak_ptr<const DocumentSection>& then = m_sections[i];
        if (then.owner_before(now) || now.owner_before(then))
            return false;
    }
    return true;
}

void SectionStamp::stamp(const SectionedDocument& document)
{
    m_sections.clear();
    m_sections.reserve(m_keys.size());
    for (const std::string_view key : m_keys)
        m_sections.emplace_back(document.section(key));
    m_stamped = true;
}

WorkspaceDocument makeWorkspaceDocument(const JsonObject& object)
{
    return std::make_shared<const SectionedDocument>(object);
}

}  // namespace taliro
