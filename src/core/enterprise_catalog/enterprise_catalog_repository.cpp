/*
 * Loads the five catalog files once, keeps the resulting snapshot and searches it. The first
 * load() starts runLoad, which reads the texts through the asset reader, has readCatalog decode
 * and check them, and stores the snapshot in the shared State. Calls arriving meanwhile wait on
 * the same LoadFlight and receive its snapshot or its exception. No lock guards State or the
 * flight, so load() and the reader's resumptions belong on one thread. snapshot() and the member
 * searches throw until a load has succeeded, while the free search functions work on whatever
 * catalog they are given.
 */
#include "core/enterprise_catalog/enterprise_catalog_repository.h"

#include <QFile>

#include <coroutine>

// Qt resources of a static library are registered by hand; this must stay outside any namespace.
static void initEnterpriseCatalogResources()
{
    Q_INIT_RESOURCE(enterprise_catalog);
}

namespace taliro {

namespace {

const QString kCatalogFolder = QStringLiteral("assets/enterprise_catalog/");

// One load of the five files, shared by every caller of load() that arrives while it runs.
struct LoadFlight
{
    // Once this is true, either snapshot or error is set, and nobody suspends on the flight any
    // more.
    bool done = false;
    std::optional<EnterpriseCatalogSnapshot> snapshot;
    std::exception_ptr error;
    // Handles of suspended load() calls. They are not owned here, only resumed once each by
    // finish().
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        // Set before the first resume, so a coroutine that awaits this flight from now on goes
        // straight through instead of joining a list nobody will visit again.
        done = true;
        // Resumed callers run inside resume() and may execute arbitrary code, so the loop walks a
        // local list that they cannot reach.
        auto resumable = std::move(waiters);
        waiters.clear();
        for (auto handle : resumable)
            handle.resume();
    }
};

// Suspends a load() call until the flight ends. It shares ownership of the flight and returns no
// value; the caller reads snapshot or error from the flight afterwards.
struct FlightAwaiter
{
    std::shared_ptr<LoadFlight> flight;

    bool await_ready() const noexcept { return flight->done; }
    void await_suspend(std::coroutine_handle<> handle) { flight->waiters.push_back(handle); }
    void await_resume() const noexcept { }
};

// No requested tag lets everything pass. Otherwise the item needs "all" or exactly the requested
// tag, case included, so an item without tags is refused as soon as a tag is asked for.
bool hasTag(const QStringList& tags, const std::optional<QString>& industryTag)
{
    return !industryTag || tags.contains(QStringLiteral("all")) || tags.contains(*industryTag);
}

// Decodes one file's items into records and indexes them by id. The first empty or repeated id
// aborts the whole file; for an empty one the message ends after its prefix, as there is no id to
// show.
template<typename Record>
EnterpriseCatalogMap<Record> buildMap(const QByteArray& text, const char* duplicateMessage)
{
    const auto items = decodeCatalogItems(std::string_view(text.constData(), text.size()));
    std::vector<Record> records;
    records.reserve(items.size());
    for (const auto& item : items)
        records.push_back(Record::fromJson(item));
    QString offendingId;
    auto map = EnterpriseCatalogMap<Record>::build(std::move(records), &offendingId);
    if (!map)
        throw EnterpriseCatalogStateException(QString::fromUtf8(duplicateMessage) + offendingId);
    return std::move(*map);
}

// The reader is taken by value so that the coroutine frame keeps it alive across the waits. Files
// are read one after another and decoded only when all five texts are there, so a failed read ends
// the load before any parsing.
QCoro::Task<EnterpriseCatalogSnapshot>
loadAssets(std::shared_ptr<EnterpriseCatalogAssetReader> reader)
{
    EnterpriseCatalogTexts texts;
    texts.manifest = co_await reader->readText(kCatalogFolder + QStringLiteral("manifest.json"));
    texts.roles = co_await reader->readText(kCatalogFolder + QStringLiteral("role_catalog.json"));
    texts.channels
        = co_await reader->readText(kCatalogFolder + QStringLiteral("channel_catalog.json"));
    texts.actions
        = co_await reader->readText(kCatalogFolder + QStringLiteral("action_vocabulary.json"));
    texts.industryPacks
        = co_await reader->readText(kCatalogFolder + QStringLiteral("industry_packs.json"));
    co_return readCatalog(texts);
}

}  // namespace

EnterpriseCatalogSnapshot readCatalog(const EnterpriseCatalogTexts& texts)
{
    EnterpriseCatalogSnapshot snapshot;
    snapshot.manifest = EnterpriseCatalogManifest::fromJson(
        decodeCatalogObject(std::string_view(texts.manifest.constData(), texts.manifest.size())));
    snapshot.roles = buildMap<EnterpriseRoleDefinition>(texts.roles, "岗位词典存在空ID或重复ID：");
    snapshot.channels
        = buildMap<EnterpriseChannelDefinition>(texts.channels, "通道词典存在空ID或重复ID：");
    snapshot.actions
        = buildMap<EnterpriseActionDefinition>(texts.actions, "动作词典存在空ID或重复ID：");
    snapshot.industryPacks
        = buildMap<EnterpriseIndustryPack>(texts.industryPacks, "行业模板存在空ID或重复ID：");
    // Comes last because it compares the manifest with the sizes of the maps filled above. A throw
    // anywhere in this function discards the local snapshot, so no partly filled catalog gets out.
    snapshot.validateManifestCounts();
    return snapshot;
}

// Held by shared pointer, apart from the repository, so that runLoad can keep it. Once snapshot is
// set it is not replaced, because load() then returns early; references given out by snapshot()
// stay valid as long as this state lives.
struct EnterpriseCatalogRepository::State
{
    std::shared_ptr<EnterpriseCatalogAssetReader> reader;
    std::optional<EnterpriseCatalogSnapshot> snapshot;
    // Null when no load is running.
    std::shared_ptr<LoadFlight> inFlight;
};

namespace {

// Runs one load to its end. It holds the repository's state, so the load finishes safely even if
// the repository is gone meanwhile; it never throws (the failure goes to the waiters).
QCoro::Task<> runLoad(std::shared_ptr<EnterpriseCatalogRepository::State> state,
                      std::shared_ptr<LoadFlight> flight)
{
    try {
        flight->snapshot = co_await loadAssets(state->reader);
    } catch (...) {
        // Nobody awaits runLoad's task, so an exception leaving it would reach no caller and the
        // waiters would never be resumed.
        flight->error = std::current_exception();
    }
    // The state is brought up to date before finish() wakes anyone: a resumed caller finds the
    // catalog loaded or, after a failure, can call load() again and get a fresh flight instead of
    // this ended one.
    if (flight->snapshot)
        state->snapshot = flight->snapshot;
    if (state->inFlight == flight)
        state->inFlight.reset();
    flight->finish();
}

}  // namespace

ResourceCatalogAssetReader::ResourceCatalogAssetReader()
{
    // Has to run before the first readText, which looks the files up among the registered
    // resources.
    initEnterpriseCatalogResources();
}

// Contains no wait, so with this reader a whole load completes inside the first load() call.
QCoro::Task<QByteArray> ResourceCatalogAssetReader::readText(QString path)
{
    QFile file(QStringLiteral(":/") + path);
    if (!file.open(QIODevice::ReadOnly))
        throw TextException(QStringLiteral("企业架构词典文件不存在：") + path);
    co_return file.readAll();
}

EnterpriseCatalogRepository::EnterpriseCatalogRepository(
    std::shared_ptr<EnterpriseCatalogAssetReader> reader)
    : m_state(std::make_shared<State>())
{
    m_state->reader = std::move(reader);
}

// Dropping m_state does not stop a running load, since runLoad holds its own reference.
EnterpriseCatalogRepository::~EnterpriseCatalogRepository() = default;

EnterpriseCatalogRepository& EnterpriseCatalogRepository::instance()
{
    static EnterpriseCatalogRepository repository(std::make_shared<ResourceCatalogAssetReader>());
    return repository;
}

QCoro::Task<EnterpriseCatalogSnapshot> EnterpriseCatalogRepository::load()
{
    // QCoro 0.8 moves from a non-const lvalue given to co_return, so the shared snapshots are
    // always handed out as explicit copies.
    const std::shared_ptr<State> state = m_state;
    if (state->snapshot) {
        EnterpriseCatalogSnapshot cached = *state->snapshot;
        co_return cached;
    }
    std::shared_ptr<LoadFlight> flight = state->inFlight;
    if (!flight) {
        flight = std::make_shared<LoadFlight>();
        // Must precede runLoad, which may finish before it returns. Set afterwards, the ended
        // flight would stay registered, and after a failure every later load() would rethrow its
        // old error.
        state->inFlight = flight;
        // Runs until its first wait (or to its end when the reads complete at once).
        runLoad(state, flight);
    }
    FlightAwaiter awaiter{flight};
    co_await awaiter;
    // Every caller that shared the flight gets the same exception.
    if (flight->error)
        std::rethrow_exception(flight->error);
    EnterpriseCatalogSnapshot loaded = *flight->snapshot;
    co_return loaded;
}

bool EnterpriseCatalogRepository::isLoaded() const
{
    return m_state->snapshot.has_value();
}

// Returns a reference into the shared state, not a copy, so it must not be kept longer than the
// repository.
const EnterpriseCatalogSnapshot& EnterpriseCatalogRepository::snapshot() const
{
    if (!m_state->snapshot)
        throw EnterpriseCatalogStateException(QStringLiteral("企业架构词典尚未加载"));
    return *m_state->snapshot;
}

std::vector<EnterpriseRoleDefinition>
EnterpriseCatalogRepository::searchRoles(const QString& query, int limit,
                                         const std::optional<QString>& industryTag) const
{
    return searchCatalogRoles(snapshot(), query, limit, industryTag);
}

std::vector<EnterpriseChannelDefinition>
EnterpriseCatalogRepository::searchChannels(const QString& query, int limit,
                                            const EnterpriseChannelSearchFilter& filter) const
{
    return searchCatalogChannels(snapshot(), query, limit, filter);
}

std::vector<EnterpriseRoleDefinition> searchCatalogRoles(const EnterpriseCatalogSnapshot& catalog,
                                                         const QString& query, int limit,
                                                         const std::optional<QString>& industryTag)
{
    // Normalised once for all roles, as matches() requires: "  HR " becomes "hr", and a query of
    // blanks becomes empty and matches every role.
    const QString q = query.trimmed().toLower();
    std::vector<EnterpriseRoleDefinition> out;
    for (const auto& role : catalog.roles.values()) {
        // Tested before each role, so a limit of 0 or less gives an empty result. Only accepted
        // roles count towards it.
        if (static_cast<int>(out.size()) >= limit)
            break;
        if (role.enabled && hasTag(role.industry_tags, industryTag) && role.matches(q))
            out.push_back(role);
    }
    return out;
}

std::vector<EnterpriseChannelDefinition>
searchCatalogChannels(const EnterpriseCatalogSnapshot& catalog, const QString& query, int limit,
                      const EnterpriseChannelSearchFilter& filter)
{
    const QString q = query.trimmed().toLower();
    const QString position = QStringLiteral("position");
    std::vector<EnterpriseChannelDefinition> out;
    for (const auto& channel : catalog.channels.values()) {
        if (static_cast<int>(out.size()) >= limit)
            break;
        if (!channel.enabled || !channel.source_entity_types.contains(position)
            || !channel.target_entity_types.contains(position))
            continue;
        // Ports have no wildcard like the "all" tag: with a port filter set, a channel that
        // recommends no ports is left out.
        if (filter.sourcePort && !channel.recommended_source_ports.contains(*filter.sourcePort))
            continue;
        if (filter.targetPort && !channel.recommended_target_ports.contains(*filter.targetPort))
            continue;
        if (hasTag(channel.industry_tags, filter.industryTag) && channel.matches(q))
            out.push_back(channel);
    }
    return out;
}

}  // namespace taliro
