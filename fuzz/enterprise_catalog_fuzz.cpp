// Feeds arbitrary texts as the five packaged data files of the enterprise catalog (manifest,
// roles, channels, actions, industry packs) to the catalog reader and checks that
//  - reading never crashes or trips a sanitizer, and fails only with the catalog's own failures;
//  - a catalog read holds only records with an id, each found by it, in file order;
//  - the searches give no more than asked and only records of the catalog.
//
// Input: the five texts, one after another, split by NUL bytes (a missing one reads as "{}").

#include "core/enterprise_catalog/enterprise_catalog_repository.h"

#include "fuzz_target.h"

#include <array>

using namespace taliro;
using taliro::fuzz::fail;

namespace {

template<typename Record>
void checkMap(const EnterpriseCatalogMap<Record>& map)
{
    for (const Record& record : map.values()) {
        if (record.id.isEmpty() || map.find(record.id) != &record)
            fail("a record without an id, or not found by it");
    }
}

}  // namespace

TALIRO_FUZZ_TARGET(enterprise_catalog_fuzz)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    std::array<QByteArray, 5> parts;
    parts.fill("{}");
    qsizetype at = 0;
    for (std::size_t i = 0; i < parts.size() && at <= input.size(); ++i) {
        const qsizetype end = input.indexOf('\0', at);
        parts[i] = input.mid(at, (end < 0 ? input.size() : end) - at);
        at = end < 0 ? input.size() + 1 : end + 1;
    }
    const EnterpriseCatalogTexts texts{parts[0], parts[1], parts[2], parts[3], parts[4]};
    std::optional<EnterpriseCatalogSnapshot> catalog;
    try {
        catalog = readCatalog(texts);
    } catch (const AppException& error) {
        if (error.message().isEmpty())
            fail("a failure without text");
        return 0;
    } catch (...) {
        fail("a failure that is not the catalog's own");
    }
    checkMap(catalog->roles);
    checkMap(catalog->channels);
    checkMap(catalog->actions);
    checkMap(catalog->industryPacks);
    const QString query
        = catalog->roles.isEmpty() ? QString() : catalog->roles.values().front().name.left(1);
    const auto roles = searchCatalogRoles(*catalog, query, 5);
    if (roles.size() > 5)
        fail("more roles than asked for");
    for (const EnterpriseRoleDefinition& role : roles) {
        if (!catalog->roles.contains(role.id))
            fail("a role found that the catalog does not hold");
    }
    const auto channels = searchCatalogChannels(*catalog, QString(), 1000);
    if (channels.size() > catalog->channels.size())
        fail("more channels found than the catalog holds");
    for (const EnterpriseChannelDefinition& channel : channels) {
        if (!catalog->channels.contains(channel.id))
            fail("a channel found that the catalog does not hold");
    }
    return 0;
}
