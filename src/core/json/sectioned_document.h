#pragma once

// A JSON object kept by its top-level values. Each value (a section: "users", "notifications",
// "groupMessages" ...) lives in storage of its own and is shared between documents, so a document
// made from another (a refetch whose answer left most sections as they were, a page that replaced
// one list) holds every section it did not change as the very same value. Whoever reads a few
// sections can tell from their identity alone whether anything it shows changed, and a new
// document costs only the sections that are new.
//
//     const JsonValue& plans = field(*document, "plans");       // null when missing
//     if (document->section("plans") != before->section("plans")) ...   // changed
//     SectionedDocument next = *document;                      // shares every section
//     next.set("plans", std::move(newPlans));                  // one new section

#include "core/json/json_value.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace taliro {

// What tells a section's JSON text from another without keeping it: its length and a hash of
// its bytes. Unknown (zero length) for a section that was not read from text.
struct SectionPrint
{
    std::uint64_t bytes = 0;
    std::uint64_t hash = 0;

    bool known() const { return bytes != 0; }
    static SectionPrint of(std::string_view text);
    friend bool operator==(const SectionPrint&, const SectionPrint&) = default;
};

// One top-level value in storage of its own (the storage lives as long as the value). A large
// section let go of is destroyed a part at a time, between turns of the event loop, so letting
// go of a replaced document never holds the thread long.
class DocumentSection
{
public:
    // `value` keeps its storage when it has one of its own; a value of the default storage is
    // moved as it is.
    explicit DocumentSection(JsonValue value, SectionPrint print = {})
        : m_value(std::move(value)), m_print(print)
    { }
    const JsonValue& value() const { return m_value; }
    const SectionPrint& print() const { return m_print; }

private:
    friend class SectionRelease;
    JsonValue m_value;
    SectionPrint m_print;
};

using SectionPtr = std::shared_ptr<const DocumentSection>;

// A value copied into storage of its own, as a section.
SectionPtr makeSection(const JsonValue& value);
// A value that already lies in storage of its own (an answer's, a section's), moved in.
SectionPtr adoptSection(JsonValue value, SectionPrint print = {});

class SectionedDocument
{
public:
    struct Entry
    {
        std::string key;
        SectionPtr section;
    };

    SectionedDocument() = default;
    // Each value of `object` copied into a section of its own (documents built by tests and
    // fixtures; a reader of the bootstrap answer makes its sections directly).
    explicit SectionedDocument(const JsonObject& object);

    // The value under `key`, or a null value when the key is missing.
    const JsonValue& field(std::string_view key) const;
    // The section under `key`, or null.
    const SectionPtr& section(std::string_view key) const;
    bool contains(std::string_view key) const { return index(key) >= 0; }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    // In the order the document had them (a new key goes last).
    const std::vector<Entry>& entries() const { return m_entries; }

    // Replaces (in its place) or adds the section under `key`.
    void set(std::string_view key, SectionPtr section);
    void set(std::string_view key, const JsonValue& value) { set(key, makeSection(value)); }
    void erase(std::string_view key);

    // A document of the sections of `keys` this one holds (the very same sections).
    SectionedDocument only(const std::vector<std::string_view>& keys) const;
    // This document with every section `changes` holds put in (replaced or added).
    SectionedDocument withSectionsOf(const SectionedDocument& changes) const;

    // The whole document as one object (a deep copy: writers and tests).
    JsonObject toObject() const;

private:
    int index(std::string_view key) const;

    std::vector<Entry> m_entries;
};

inline const JsonValue& field(const SectionedDocument& document, std::string_view key)
{
    return document.field(key);
}

// Which sections of a document something was read from, without keeping them alive: whether a
// later document still holds the very same sections under those keys (a missing key counts as
// one state of its own). What reads a few sections of the workspace document keeps one beside
// what it made of them, and makes it again only when the stamp no longer matches.
class SectionStamp
{
public:
    // `keys` outlive the stamp (literals, tables).
    explicit SectionStamp(std::vector<std::string_view> keys) : m_keys(std::move(keys)) { }

    // Whether `document` holds the sections stamped last (never before the first stamp).
    bool matches(const SectionedDocument& document) const;
    // Remembers the sections `document` now holds under the keys.
    void stamp(const SectionedDocument& document);
    void clear()
    {
        m_stamped = false;
        m_sections.clear();
    }
    const std::vector<std::string_view>& keys() const { return m_keys; }

private:
    std::vector<std::string_view> m_keys;
    // Compared by owner: a freed section whose memory a new one reuses is never taken for it.
    std::vector<std::weak_ptr<const DocumentSection>> m_sections;
    bool m_stamped = false;
};

// The normalised workspace document, shared by every page and never deep-copied per page. A new
// document is a new pointer; each of its sections that did not change is the very same section
// as in the document before, so a page compares the sections it reads to know whether anything it
// shows changed.
using WorkspaceDocument = std::shared_ptr<const SectionedDocument>;

// The document made of `object`, shared.
WorkspaceDocument makeWorkspaceDocument(const JsonObject& object);

}  // namespace taliro
