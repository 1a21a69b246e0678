#include "core/json/sectioned_document.h"

#include "core/json/small_block_resource.h"

#include <functional>

namespace taliro {

SectionPrint SectionPrint::of(std::string_view text)
{
    // Length and a 64-bit hash: two texts of one length alike in all 64 bits by chance are not a
    // case to plan for, and the server gains nothing by making them (it sends the values anyway).
    return SectionPrint{text.size(), std::hash<std::string_view>{}(text)};
}

SectionPtr makeSection(const JsonValue& value)
{
    return std::make_shared<const DocumentSection>(
        JsonValue(value, SmallBlockResource::forAnswer()));
}

SectionPtr adoptSection(JsonValue value, SectionPrint print)
{
    return std::make_shared<const DocumentSection>(std::move(value), print);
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
