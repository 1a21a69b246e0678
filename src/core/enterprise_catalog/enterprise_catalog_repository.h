#pragma once

#include "core/enterprise_catalog/enterprise_catalog_models.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace taliro {

// Reads one packaged data file, such as "assets/enterprise_catalog/manifest.json", as UTF-8
// bytes. Fails (throws an AppException) when the file is missing or unreadable.
class EnterpriseCatalogAssetReader
{
public:
    virtual ~EnterpriseCatalogAssetReader() = default;
    virtual QCoro::Task<QByteArray> readText(QString path) = 0;
};

// The application's own packaged files, compiled in as Qt resources (":/" + path).
class ResourceCatalogAssetReader : public EnterpriseCatalogAssetReader
{
public:
    ResourceCatalogAssetReader();
    QCoro::Task<QByteArray> readText(QString path) override;
};

// The texts of the five data files.
struct EnterpriseCatalogTexts
{
    QByteArray manifest;  // manifest.json
    QByteArray roles;  // role_catalog.json
    QByteArray channels;  // channel_catalog.json
    QByteArray actions;  // action_vocabulary.json
    QByteArray industryPacks;  // industry_packs.json
};

// The catalog the five files hold. Throws EnterpriseFormatException for a file that is not the
// JSON it must be and EnterpriseCatalogStateException for an empty or repeated id or counts that
// differ from the manifest's.
EnterpriseCatalogSnapshot readCatalog(const EnterpriseCatalogTexts& texts);

// Optional filters of EnterpriseCatalogRepository::searchChannels; none means no filter.
struct EnterpriseChannelSearchFilter
{
    std::optional<QString> industryTag;
    std::optional<QString> sourcePort;
    std::optional<QString> targetPort;
};

// The searches of EnterpriseCatalogRepository over a given catalog.
std::vector<EnterpriseRoleDefinition>
searchCatalogRoles(const EnterpriseCatalogSnapshot& catalog, const QString& query, int limit,
                   const std::optional<QString>& industryTag = std::nullopt);
std::vector<EnterpriseChannelDefinition>
searchCatalogChannels(const EnterpriseCatalogSnapshot& catalog, const QString& query, int limit,
                      const EnterpriseChannelSearchFilter& filter = {});

// The one read-only catalog of the process. load() reads the five data files once; callers that
// ask while a load runs share it, and a failed load leaves nothing behind, so the next call reads
// the files again.
class EnterpriseCatalogRepository
{
public:
    explicit EnterpriseCatalogRepository(std::shared_ptr<EnterpriseCatalogAssetReader> reader);
    ~EnterpriseCatalogRepository();
    EnterpriseCatalogRepository(const EnterpriseCatalogRepository&) = delete;
    EnterpriseCatalogRepository& operator=(const EnterpriseCatalogRepository&) = delete;

    // The repository of the process, over the packaged files.
    static EnterpriseCatalogRepository& instance();

    QCoro::Task<EnterpriseCatalogSnapshot> load();

    bool isLoaded() const;
    // The loaded catalog; throws EnterpriseCatalogStateException("企业架构词典尚未加载") before.
    const EnterpriseCatalogSnapshot& snapshot() const;

    // Enabled roles in file order that carry `industryTag` (or "all") and match the query
    // (trimmed, case-insensitive); at most `limit`.
    std::vector<EnterpriseRoleDefinition> searchRoles(const QString& query, int limit,
                                                      const std::optional<QString>& industryTag
                                                      = std::nullopt) const;
    // Enabled channels between positions, in file order, that pass the filters and match the
    // query; at most `limit`.
    std::vector<EnterpriseChannelDefinition>
    searchChannels(const QString& query, int limit,
                   const EnterpriseChannelSearchFilter& filter = {}) const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace taliro
