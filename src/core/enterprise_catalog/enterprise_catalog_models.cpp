/*
 * Turns the packaged catalog's JSON into records and checks the result against the manifest. Text
 * is parsed first by decodeCatalogObject or decodeCatalogItems, and each resulting object then
 * goes to a record's fromJson, which replaces absent optional values with defaults instead of
 * failing. Structural problems are reported as exceptions: text that does not parse, a root that
 * is not an object, or counts that disagree. The matches methods serve the searches and expect a
 * query that is already normalised. validateManifestCounts makes sense only after the manifest and
 * the record maps of a snapshot have been filled.
 */
#include "core/enterprise_catalog/enterprise_catalog_models.h"

#include "core/enterprise_catalog/enterprise_value_readers.h"
#include "core/json/lenient.h"

namespace taliro {

namespace {

using enterprise::isTrue;
using enterprise::notFalse;
using enterprise::text;
using enterprise::textForm;

// Every element's text form, nothing dropped or trimmed; a value that is not a list reads empty.
QStringList texts(const JsonObject& map, std::string_view key)
{
    QStringList out;
    if (const auto* list = field(map, key).if_array()) {
        out.reserve(static_cast<qsizetype>(list->size()));
        for (const auto& element : *list)
            out.append(textForm(element));
    }
    return out;
}

// Lower-cases only the stored values, so a query holding a capital letter can never match: "hr" is
// found in the alias "HRBP", "HR" is not.
bool anyContains(const QStringList& values, const QString& query)
{
    for (const QString& value : values) {
        if (value.toLower().contains(query))
            return true;
    }
    return false;
}

JsonValue decodeJson(std::string_view text)
{
    std::string error;
    auto value = tryParseJson(text, &error);
    // The parser's own message is appended, so the exception tells what is wrong with the text but
    // not which file it came from.
    if (!value)
        throw EnterpriseFormatException(QStringLiteral("企业架构词典文件不是有效的 JSON：")
                                        + QString::fromStdString(error));
    // The explicit move takes the parsed tree out of its holder; returning *value alone would copy
    // the whole document.
    return std::move(*value);
}

}  // namespace

EnterpriseCatalogManifest EnterpriseCatalogManifest::fromJson(const JsonObject& map)
{
    EnterpriseCatalogManifest manifest;
    manifest.catalog_version = text(map, "catalog_version");
    for (const auto& entry : map) {
        const std::string_view key = entry.key();
        // A count written as a string, such as "role_count": "12", is left out here, and
        // validateManifestCounts then treats it as absent and does not compare it.
        if (key.ends_with("_count") && enterprise::isNumber(entry.value())) {
            manifest.counts.insert(toQString(entry.key()), intValue(entry.value()));
        }
    }
    return manifest;
}

EnterpriseRoleDefinition EnterpriseRoleDefinition::fromJson(const JsonObject& map)
{
    EnterpriseRoleDefinition role;
    role.id = text(map, "id");
    role.family_id = text(map, "family_id");
    role.family_name = text(map, "family_name");
    role.name = text(map, "name");
    role.default_department = text(map, "default_department");
    role.default_level = text(map, "default_level");
    role.aliases = texts(map, "aliases");
    role.industry_tags = texts(map, "industry_tags");
    role.responsibilities = texts(map, "responsibilities");
    role.enabled = notFalse(map, "enabled");
    return role;
}

bool EnterpriseRoleDefinition::matches(const QString& query) const
{
    if (query.isEmpty())
        return true;
    // Pointers keep the list from copying five strings per role. Level, industry tags and
    // responsibilities are not searched; a new searchable text field has to be added here.
    for (const QString* value : {&id, &family_id, &family_name, &name, &default_department}) {
        if (value->toLower().contains(query))
            return true;
    }
    return anyContains(aliases, query);
}

EnterpriseChannelDefinition EnterpriseChannelDefinition::fromJson(const JsonObject& map)
{
    EnterpriseChannelDefinition channel;
    channel.id = text(map, "id");
    channel.category_id = text(map, "category_id");
    channel.name = text(map, "name");
    // channel.name serves as the fallback, so it has to be read before this line.
    channel.display_name = text(map, "display_name", channel.name);
    channel.description = text(map, "description");
    channel.aliases = texts(map, "aliases");
    // searchCatalogChannels returns only channels that list "position" among both the source and
    // the target types, so a channel without these lists loads and can be found by id but never
    // turns up in a search.
    channel.source_entity_types = texts(map, "source_entity_types");
    channel.target_entity_types = texts(map, "target_entity_types");
    channel.recommended_source_ports = texts(map, "recommended_source_ports");
    channel.recommended_target_ports = texts(map, "recommended_target_ports");
    channel.default_arrow = text(map, "default_arrow", QStringLiteral("forward"));
    channel.requires_response = isTrue(map, "requires_response");
    // Kept as free text; it becomes minutes only when EnterpriseChannelInstance::fromDefinition
    // makes a channel from this definition.
    channel.default_sla = text(map, "default_sla");
    channel.risk_level = text(map, "risk_level", QStringLiteral("normal"));
    channel.capabilities = texts(map, "capabilities");
    channel.payload_types = texts(map, "payload_types");
    channel.industry_tags = texts(map, "industry_tags");
    channel.enabled = notFalse(map, "enabled");
    return channel;
}

bool EnterpriseChannelDefinition::matches(const QString& query) const
{
    if (query.isEmpty())
        return true;
    for (const QString* value : {&id, &category_id, &name, &display_name, &description}) {
        if (value->toLower().contains(query))
            return true;
    }
    return anyContains(aliases, query);
}

EnterpriseActionDefinition EnterpriseActionDefinition::fromJson(const JsonObject& map)
{
    EnterpriseActionDefinition action;
    action.id = text(map, "id");
    action.risk_level = text(map, "risk_level", QStringLiteral("normal"));
    action.confirmation = text(map, "confirmation", QStringLiteral("none"));
    // Anything but an object leaves the schema as the empty object, so readers need no null check.
    if (const auto* schema = field(map, "parameters_schema").if_object())
        action.parameters_schema = *schema;
    return action;
}

EnterpriseIndustryPack EnterpriseIndustryPack::fromJson(const JsonObject& map)
{
    EnterpriseIndustryPack pack;
    pack.id = text(map, "id");
    pack.name = text(map, "name");
    return pack;
}

void EnterpriseCatalogSnapshot::validateManifestCounts() const
{
    // Industry packs have no entry, so their number is never compared. A further check needs only
    // a row here, provided its key ends in "_count", since the manifest keeps no others.
    const struct
    {
        const char* key;
        const char* prefix;
        std::size_t actual;
    } checks[] = {
        {"role_count", "岗位词典数量不一致：manifest=", roles.size()},
        {"channel_count", "通道词典数量不一致：manifest=", channels.size()},
        {"action_count", "动作词典数量不一致：manifest=", actions.size()},
    };
    for (const auto& check : checks) {
        const auto it = manifest.counts.constFind(QString::fromLatin1(check.key));
        if (it == manifest.counts.cend())
            continue;
        // The sign is tested before the cast because a negative count would turn into a huge
        // unsigned number. With role_count 120 and 118 roles loaded, the message ends in
        // "manifest=120 actual=118".
        if (it.value() < 0 || static_cast<std::size_t>(it.value()) != check.actual) {
            throw EnterpriseCatalogStateException(
                QString::fromUtf8(check.prefix) + QString::number(it.value())
                + QStringLiteral(" actual=") + QString::number(check.actual));
        }
    }
}

JsonObject decodeCatalogObject(std::string_view text)
{
    JsonValue value = decodeJson(text);
    if (!value.is_object())
        throw EnterpriseFormatException(QStringLiteral("企业架构词典文件必须是 JSON 对象"));
    // get_object relies on the is_object check above; the value is local, so its content can be
    // moved out.
    return std::move(value.get_object());
}

// Skipped elements do not count as records: a list of two objects and one string yields two items,
// and a manifest count of 3 would then fail in validateManifestCounts.
std::vector<JsonObject> decodeCatalogItems(std::string_view text)
{
    const JsonObject object = decodeCatalogObject(text);
    return enterprise::objectsOf(
        enterprise::optionalList(object, "items", QStringLiteral("企业架构词典文件的 ")));
}

}  // namespace taliro
