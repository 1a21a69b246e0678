#pragma once

// The enterprise catalog: the fixed vocabulary of standard roles, channel types, plan actions and
// industry packs, read from the packaged data files. Every record is built once and then only read.

#include "core/app_exception.h"
#include "core/json/json.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace taliro {

// A catalog (or a record read against it) is in a state that does not allow the operation:
// empty or repeated ids, counts that disagree with the manifest, a search before the load.
class EnterpriseCatalogStateException : public TextException
{
public:
    using TextException::TextException;
};

// A value of the wrong shape where the engine cannot fall back to a default (JSON text that is not
// an object, an "items" value or a list key that is not a list, a confidence that is not a number).
class EnterpriseFormatException : public TextException
{
public:
    using TextException::TextException;
};

struct EnterpriseCatalogManifest
{
    QString catalog_version;
    // Every "..._count" key whose value is a number; reals are truncated.
    QMap<QString, qint64> counts;

    static EnterpriseCatalogManifest fromJson(const JsonObject& map);
};

struct EnterpriseRoleDefinition
{
    QString id;
    QString family_id;
    QString family_name;
    QString name;
    QString default_department;
    QString default_level;
    QStringList aliases;
    QStringList industry_tags;
    QStringList responsibilities;
    bool enabled = true;

    static EnterpriseRoleDefinition fromJson(const JsonObject& map);
    // `query` must already be trimmed and lower-cased; an empty query matches every role.
    bool matches(const QString& query) const;
};

struct EnterpriseChannelDefinition
{
    QString id;
    QString category_id;
    QString name;
    QString display_name;
    QString description;
    QStringList aliases;
    QStringList source_entity_types;
    QStringList target_entity_types;
    QStringList recommended_source_ports;
    QStringList recommended_target_ports;
    QString default_arrow = QStringLiteral("forward");
    bool requires_response = false;
    QString default_sla;
    QString risk_level = QStringLiteral("normal");
    QStringList capabilities;
    QStringList payload_types;
    QStringList industry_tags;
    bool enabled = true;

    static EnterpriseChannelDefinition fromJson(const JsonObject& map);
    // `query` must already be trimmed and lower-cased; an empty query matches every channel.
    bool matches(const QString& query) const;
};

struct EnterpriseActionDefinition
{
    QString id;
    QString risk_level = QStringLiteral("normal");
    QString confirmation = QStringLiteral("none");
    JsonObject parameters_schema;

    static EnterpriseActionDefinition fromJson(const JsonObject& map);
};

struct EnterpriseIndustryPack
{
    QString id;
    QString name;

    static EnterpriseIndustryPack fromJson(const JsonObject& map);
};

// An unmodifiable map from id to record that keeps the order of its file. Copies share the one
// immutable store, so handing a snapshot around costs nothing.
template<typename Record>
class EnterpriseCatalogMap
{
public:
    EnterpriseCatalogMap() : m_data(std::make_shared<const Data>()) { }
    // Copies share the store; there are no separate moves, so a map is never left empty-handed
    // (QCoro 0.8 moves from values handed to co_return).
    EnterpriseCatalogMap(const EnterpriseCatalogMap&) = default;
    EnterpriseCatalogMap& operator=(const EnterpriseCatalogMap&) = default;

    // Builds a map from records in file order. Nothing when an id is empty or repeated; that id
    // is then put into `offendingId`.
    static std::optional<EnterpriseCatalogMap> build(std::vector<Record> records,
                                                     QString* offendingId)
    {
        auto data = std::make_shared<Data>();
        data->records = std::move(records);
        data->index.reserve(static_cast<qsizetype>(data->records.size()));
        for (std::size_t i = 0; i < data->records.size(); ++i) {
            const QString& id = data->records[i].id;
            if (id.isEmpty() || data->index.contains(id)) {
                if (offendingId)
                    *offendingId = id;
                return std::nullopt;
            }
            data->index.insert(id, i);
        }
        EnterpriseCatalogMap map;
        map.m_data = std::move(data);
        return map;
    }

    // The record with this id, or nullptr.
    const Record* find(const QString& id) const
    {
        const auto it = m_data->index.constFind(id);
        return it == m_data->index.cend() ? nullptr : &m_data->records[it.value()];
    }
    bool contains(const QString& id) const { return m_data->index.contains(id); }
    std::size_t size() const { return m_data->records.size(); }
    bool isEmpty() const { return m_data->records.empty(); }
    // The records in file order.
    const std::vector<Record>& values() const { return m_data->records; }

private:
    struct Data
    {
        std::vector<Record> records;
        QHash<QString, std::size_t> index;
    };
    std::shared_ptr<const Data> m_data;
};

struct EnterpriseCatalogSnapshot
{
    EnterpriseCatalogManifest manifest;
    EnterpriseCatalogMap<EnterpriseRoleDefinition> roles;
    EnterpriseCatalogMap<EnterpriseChannelDefinition> channels;
    EnterpriseCatalogMap<EnterpriseActionDefinition> actions;
    EnterpriseCatalogMap<EnterpriseIndustryPack> industryPacks;

    // Compares "role_count", "channel_count" and "action_count" of the manifest, when present,
    // with what was loaded; throws EnterpriseCatalogStateException at the first difference.
    void validateManifestCounts() const;
};

// Decodes JSON text that must be an object. Throws EnterpriseFormatException otherwise.
JsonObject decodeCatalogObject(std::string_view text);
// Decodes the object and returns the objects of its "items" list (other elements skipped). An
// absent or null "items" gives an empty list; any other non-list value throws.
std::vector<JsonObject> decodeCatalogItems(std::string_view text);

}  // namespace taliro
