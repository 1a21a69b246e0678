/*
 * Exercises the enterprise catalog from JSON decoding through loading and caching to searching.
 * Most loading and search tests use a fresh repository over a fake reader: a test changes the
 * reader's files or gate first, starts load(), and then compares ids, messages or the recorded
 * reads. Table-driven tests take their rows from the slot of the same name ending in _data.
 * Snapshots and searches need a finished load, so the search tests wait for one before they query.
 * The last test leaves the fake aside and checks the catalog behind the shared instance().
 */
#include "enterprise_test_support.h"

#include "core/enterprise_catalog/enterprise_catalog_models.h"
#include "core/enterprise_catalog/enterprise_catalog_repository.h"

#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Keeps the order of the list, so a single comparison of ids checks both which roles came back and
// how they were ordered.
QStringList roleIds(const std::vector<EnterpriseRoleDefinition>& roles)
{
    QStringList ids;
    for (const auto& role : roles)
        ids.append(role.id);
    return ids;
}

// Same reduction for channels; the order of the result is part of what the tests compare.
QStringList channelIds(const std::vector<EnterpriseChannelDefinition>& channels)
{
    QStringList ids;
    for (const auto& channel : channels)
        ids.append(channel.id);
    return ids;
}

// The message of the failure a load ends with, or an empty text when it succeeds.
QString loadFailure(EnterpriseCatalogRepository& repository)
{
    // Only AppException becomes text. Any other exception leaves the helper and fails the calling
    // test, so a wrong exception type cannot pass as an expected message.
    try {
        waitForTask(repository.load());
    } catch (const AppException& error) {
        return error.message();
    }
    return {};
}

// Wraps a bare list in the object shape of a catalog file: [{"id": ""}] becomes {"items": [{"id":
// ""}]}. The list is pasted in unchecked, so it must itself be valid JSON.
QByteArray items(const QByteArray& list)
{
    return "{\"items\": " + list + "}";
}

}  // namespace

class EnterpriseCatalogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this by name before every test function and again before every data row, so no
    // row sees the cache or the altered files of the row before.
    void init();

    void recordsReadByTheirRules();
    void manifestKeepsNumericCountsOnly();
    void decodeCatalogItemsShapes_data();
    void decodeCatalogItemsShapes();

    void loadsTheTestCatalog();
    void badFilesFailTheLoad_data();
    void badFilesFailTheLoad();
    void concurrentLoadsShareOneRead();
    void failedLoadCachesNothingAndRetries();
    void snapshotAndSearchBeforeLoadFail();

    void searchRoles_data();
    void searchRoles();
    void searchChannels_data();
    void searchChannels();

    void packagedCatalogIsComplete();

private:
    // Shared with the repository, so changes made here to the files or the gate reach its reads,
    // and the reads it makes can be inspected here.
    std::shared_ptr<FakeCatalogReader> m_reader;
    // Replaced rather than reset between tests, which is what guarantees that each one starts
    // unloaded.
    std::unique_ptr<EnterpriseCatalogRepository> m_repository;
};

void EnterpriseCatalogTest::init()
{
    m_reader = std::make_shared<FakeCatalogReader>();
    // Every test starts from a complete, valid set of files; a failure test then spoils one entry,
    // so the failure can be traced to that entry.
    m_reader->files = testCatalogFiles();
    m_repository = std::make_unique<EnterpriseCatalogRepository>(m_reader);
}

void EnterpriseCatalogTest::recordsReadByTheirRules()
{
    // Each field breaks its expected type in some way, because reading a record is meant to
    // convert or fall back rather than throw.
    const auto role = EnterpriseRoleDefinition::fromJson(parseObject(
        R"({"id": 12, "name": " 带空格 ", "aliases": ["a", null, 3, " b "], "industry_tags": "all",
                        "enabled": 0})"));
    QCOMPARE(role.id, QStringLiteral("12"));
    QCOMPARE(role.name, QStringLiteral(" 带空格 "));  // catalog texts are not trimmed
    // Entries are turned into text one by one: null stays as the word "null", 3 becomes "3", and
    // the blanks around b survive.
    QCOMPARE(role.aliases, (QStringList{"a", "null", "3", " b "}));
    // A plain text where a list is expected gives an empty list; it is not taken as a list of one.
    QVERIFY(role.industry_tags.isEmpty());
    QVERIFY(role.enabled);  // only the boolean false disables
    QVERIFY(role.family_id.isEmpty());

    // An absent display_name takes the name, and the other absent fields take their defaults.
    const auto plain
        = EnterpriseChannelDefinition::fromJson(parseObject(R"({"id": "c", "name": "名称"})"));
    QCOMPARE(plain.display_name, QStringLiteral("名称"));
    QCOMPARE(plain.default_arrow, QStringLiteral("forward"));
    QCOMPARE(plain.risk_level, QStringLiteral("normal"));
    QVERIFY(!plain.requires_response);
    QVERIFY(plain.enabled);

    // A null display_name differs from an absent one: it stays empty here. A null risk_level still
    // gets its default, and the text "true" does not count as the boolean.
    const auto nulls = EnterpriseChannelDefinition::fromJson(parseObject(
        R"({"id": "c", "display_name": null, "risk_level": null, "requires_response": "true",
                        "default_sla": 30, "enabled": false})"));
    QCOMPARE(nulls.display_name, QString());
    QCOMPARE(nulls.risk_level, QStringLiteral("normal"));
    QVERIFY(!nulls.requires_response);
    QCOMPARE(nulls.default_sla, QStringLiteral("30"));
    QVERIFY(!nulls.enabled);

    // A list in place of the schema object reads as an empty schema, so callers can look up keys
    // without checking the type first.
    const auto action = EnterpriseActionDefinition::fromJson(
        parseObject(R"({"id": "a", "parameters_schema": [1]})"));
    QCOMPARE(action.risk_level, QStringLiteral("normal"));
    QCOMPARE(action.confirmation, QStringLiteral("none"));
    QVERIFY(action.parameters_schema.empty());
}

void EnterpriseCatalogTest::manifestKeepsNumericCountsOnly()
{
    // Kept entries need both a name ending in _count and a numeric value: "channel_count" is
    // dropped for holding text, "count" for its name. The expected keys are in alphabetical order,
    // not in the order of the JSON.
    const auto manifest = EnterpriseCatalogManifest::fromJson(
        parseObject(R"({"catalog_version": 3, "role_count": 4.9, "channel_count": "5", "count": 1,
                        "action_count": 1e300})"));
    QCOMPARE(manifest.catalog_version, QStringLiteral("3"));
    QCOMPARE(manifest.counts.keys(), (QList<QString>{"action_count", "role_count"}));
    // Fractions are cut off, not rounded, so 4.9 gives 4.
    QCOMPARE(manifest.counts.value("role_count"), 4);
    // A value beyond 64 bits is held at the largest integer, since converting 1e300 directly would
    // be undefined behaviour in C++.
    QCOMPARE(manifest.counts.value("action_count"), std::numeric_limits<qint64>::max());
}

void EnterpriseCatalogTest::decodeCatalogItemsShapes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");  // -1: fails
    // Entries that are not objects are skipped without an error: six entries go in and two records
    // come out.
    QTest::newRow("objects only") << QByteArray(
        R"({"items": [{"id": "a"}, 1, "x", null, [], {"id": "b"}]})")
                                  << 2;
    // A missing or null list counts as an empty catalog, while a value of another type fails, as
    // the rows below show.
    QTest::newRow("items absent") << QByteArray(R"({"version": 1})") << 0;
    QTest::newRow("items null") << QByteArray(R"({"items": null})") << 0;
    QTest::newRow("items not a list") << QByteArray(R"({"items": {"id": "a"}})") << -1;
    // The root must be an object even when the list inside it would be usable by itself.
    QTest::newRow("not an object") << QByteArray(R"([{"id": "a"}])") << -1;
    QTest::newRow("not JSON") << QByteArray(R"({"items": [)") << -1;
}

void EnterpriseCatalogTest::decodeCatalogItemsShapes()
{
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    // The return keeps a failing row from reaching the size comparison, where decoding would throw
    // a second time outside the check.
    if (count < 0) {
        QVERIFY_THROWS_EXCEPTION(EnterpriseFormatException, decodeCatalogItems(text.toStdString()));
        return;
    }
    QCOMPARE(static_cast<int>(decodeCatalogItems(text.toStdString()).size()), count);
}

void EnterpriseCatalogTest::loadsTheTestCatalog()
{
    const auto catalog = waitForTask(m_repository->load());
    // The reader records each path in the order it was asked for, so this fixes the sequence of
    // reads, with the manifest first, as well as their number.
    QCOMPARE(m_reader->reads,
             (QStringList{"assets/enterprise_catalog/manifest.json",
                          "assets/enterprise_catalog/role_catalog.json",
                          "assets/enterprise_catalog/channel_catalog.json",
                          "assets/enterprise_catalog/action_vocabulary.json",
                          "assets/enterprise_catalog/industry_packs.json"}));
    QCOMPARE(catalog.manifest.catalog_version, QStringLiteral("test-1"));
    // File order is kept; the numeric id 7 is stored as "7"; the text "not an object" is skipped.
    QCOMPARE(roleIds(catalog.roles.values()),
             (QStringList{"r_teacher", "r_manager", "r_untagged", "r_disabled", "7", "r_sales"}));
    // Checked before the next line follows the result, so a missing entry ends the test with a
    // message instead of a null dereference.
    QVERIFY(catalog.roles.find("7"));
    QCOMPARE(catalog.roles.find("7")->name, QStringLiteral("数字编号岗位"));
    // Disabled entries stay resolvable by id.
    QVERIFY(!catalog.roles.find("r_disabled")->enabled);
    QVERIFY(!catalog.channels.find("c_disabled")->enabled);
    QCOMPARE(catalog.channels.size(), std::size_t(7));
    QCOMPARE(catalog.actions.find("entity.archive")->risk_level, QStringLiteral("high"));
    QCOMPARE(catalog.actions.find("member.assign")->confirmation, QStringLiteral("explicit"));
    QCOMPARE(catalog.industryPacks.values().front().id, QStringLiteral("general_service"));
    // Later loads are served from the cache, which stays whole.
    for (int n = 0; n < 2; ++n)
        QCOMPARE(waitForTask(m_repository->load()).roles.size(), std::size_t(6));
    // Three loads have run by now, yet the count is still the five reads of the first one.
    QCOMPARE(m_reader->reads.size(), 5);
    QCOMPARE(m_repository->snapshot().roles.size(), std::size_t(6));
    // Comparing addresses shows that snapshot() hands out a reference to one stored catalog and
    // does not build a new one for each call.
    QCOMPARE(&m_repository->snapshot(), &m_repository->snapshot());
}

void EnterpriseCatalogTest::badFilesFailTheLoad_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");

    // The message ends with the offending id, here the "a" that comes back after "b".
    QTest::newRow("repeated role id")
        << "role_catalog.json" << items(R"([{"id": "a"}, {"id": "b"}, {"id": "a"}])")
        << "岗位词典存在空ID或重复ID：a";
    // A missing id reads as empty text, so nothing follows the colon in the expected message.
    QTest::newRow("role without id")
        << "role_catalog.json" << items(R"([{"id": "a"}, {"name": "无ID"}])")
        << "岗位词典存在空ID或重复ID：";
    // Ids are compared after conversion to text, so the number 7 and the text "7" are duplicates.
    QTest::newRow("numeric and text ids collide")
        << "role_catalog.json" << items(R"([{"id": 7}, {"id": "7"}])")
        << "岗位词典存在空ID或重复ID：7";
    QTest::newRow("empty channel id")
        << "channel_catalog.json" << items(R"([{"id": ""}])") << "通道词典存在空ID或重复ID：";
    QTest::newRow("repeated action id")
        << "action_vocabulary.json" << items(R"([{"id": "x.y"}, {"id": "x.y"}])")
        << "动作词典存在空ID或重复ID：x.y";
    QTest::newRow("repeated pack id")
        << "industry_packs.json" << items(R"([{"id": "k12"}, {"id": "k12"}])")
        << "行业模板存在空ID或重复ID：k12";
    // The replaced manifest claims 855 roles while the untouched role file still holds six, so the
    // mismatch comes from the manifest alone.
    QTest::newRow("role count") << "manifest.json"
                                << QByteArray(R"({"catalog_version": "v", "role_count": 855})")
                                << "岗位词典数量不一致：manifest=855 actual=6";
    // Fixes the order of the checks: role_count 6 is right, channel_count 8 is reported against 7,
    // and action_count 0, which is wrong too, is not reached.
    QTest::newRow("channel count")
        << "manifest.json"
        << QByteArray(R"({"role_count": 6, "channel_count": 8, "action_count": 0})")
        << "通道词典数量不一致：manifest=8 actual=7";
    // Absent role and channel counts are not compared, otherwise they would fail first. The real
    // 5.0 appears in the message as 5.
    QTest::newRow("action count") << "manifest.json" << QByteArray(R"({"action_count": 5.0})")
                                  << "动作词典数量不一致：manifest=5 actual=6";
    // The manifest here is valid JSON, so this reaches the check of the root type and not the
    // syntax error.
    QTest::newRow("manifest not an object")
        << "manifest.json" << QByteArray("[]") << "企业架构词典文件必须是 JSON 对象";
    QTest::newRow("items not a list") << "industry_packs.json" << QByteArray(R"({"items": "k12"})")
                                      << "企业架构词典文件的 items 必须是列表";
}

void EnterpriseCatalogTest::badFilesFailTheLoad()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    // Replaces the good text of one file; the key is the bare file name, although the reader
    // records full asset paths.
    m_reader->files.insert(file, text);
    QCOMPARE(loadFailure(*m_repository), message);
    // A load that fails during validation must leave the repository unloaded, even though files
    // were already read.
    QVERIFY(!m_repository->isLoaded());
}

void EnterpriseCatalogTest::concurrentLoadsShareOneRead()
{
    ReadGate gate;
    // Has to be set before the first load(), so that the manifest read is still pending when the
    // second load begins.
    m_reader->gate = &gate;
    auto first = m_repository->load();
    auto second = m_repository->load();
    QCOMPARE(m_reader->reads.size(), 1);  // both wait on the one manifest read
    QVERIFY(!m_repository->isLoaded());

    gate.open();
    // Each task is moved into the wait and consumed there; both callers must still receive a
    // complete catalog from the one shared read.
    const auto a = waitForTask(std::move(first));
    const auto b = waitForTask(std::move(second));
    // Two loads that each read for themselves would give ten.
    QCOMPARE(m_reader->reads.size(), 5);
    QCOMPARE(a.roles.size(), std::size_t(6));
    QCOMPARE(b.roles.size(), std::size_t(6));
    QVERIFY(m_repository->isLoaded());
    QCOMPARE(m_repository->snapshot().channels.size(), std::size_t(7));
}

void EnterpriseCatalogTest::failedLoadCachesNothingAndRetries()
{
    ReadGate gate;
    m_reader->gate = &gate;
    // Saved so that the retry below runs on the original text.
    const QByteArray goodManifest = m_reader->files.value("manifest.json");
    // Removed before either load starts, so the very first read fails and both callers share that
    // failure.
    m_reader->files.remove("manifest.json");
    auto first = m_repository->load();
    auto second = m_repository->load();
    gate.open();
    // Joining a failed load must report its error to every waiter, not just to the one that
    // started it.
    for (auto* task : {&first, &second}) {
        try {
            waitForTask(std::move(*task));
            QFAIL("a load without its manifest must fail");
        } catch (const AppException& error) {
            QCOMPARE(error.message(),
                     QStringLiteral("missing file: assets/enterprise_catalog/manifest.json"));
        }
    }
    // The load stops at the failed manifest, and the second caller does not start a read of its
    // own.
    QCOMPARE(m_reader->reads.size(), 1);
    QVERIFY(!m_repository->isLoaded());

    m_reader->files.insert("manifest.json", goodManifest);
    const auto catalog = waitForTask(m_repository->load());
    // One failed manifest read plus five reads of the full retry make six; a remembered failure
    // would have left the count at one.
    QCOMPARE(m_reader->reads.size(), 6);  // the files are read again
    QCOMPARE(catalog.manifest.catalog_version, QStringLiteral("test-1"));
}

void EnterpriseCatalogTest::snapshotAndSearchBeforeLoadFail()
{
    // Snapshot and search share this text, so callers see one error for the unloaded state
    // whichever they try first.
    const QString expected = QStringLiteral("企业架构词典尚未加载");
    try {
        m_repository->snapshot();
        QFAIL("snapshot before load");
    } catch (const EnterpriseCatalogStateException& error) {
        QCOMPARE(error.message(), expected);
    }
    try {
        m_repository->searchRoles({}, 5);
        QFAIL("search before load");
    } catch (const EnterpriseCatalogStateException& error) {
        QCOMPARE(error.message(), expected);
    }
    // Only the exception type is checked here, not the message.
    QVERIFY_THROWS_EXCEPTION(EnterpriseCatalogStateException, m_repository->searchChannels({}, 5));
}

void EnterpriseCatalogTest::searchRoles_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("tag");  // "-": no tag
    QTest::addColumn<QStringList>("expected");

    // Five of the six roles are expected; the one left out is r_disabled, which find() can still
    // resolve.
    QTest::newRow("empty query, file order, disabled hidden")
        << "" << 10 << "-" << QStringList{"r_teacher", "r_manager", "r_untagged", "7", "r_sales"};
    // The limit cuts the matches in file order, so the first two stay.
    QTest::newRow("limit") << "" << 2 << "-" << QStringList{"r_teacher", "r_manager"};
    QTest::newRow("zero limit") << "" << 0 << "-" << QStringList{};
    // The blanks around the query are dropped and case is ignored, so "  MATH " finds what "math"
    // would.
    QTest::newRow("trimmed and lower-cased") << "  MATH " << 10 << "-" << QStringList{"r_teacher"};
    QTest::newRow("alias") << "cc" << 10 << "-" << QStringList{"r_sales"};
    QTest::newRow("family name") << "招生" << 10 << "-" << QStringList{"7", "r_sales"};
    QTest::newRow("department") << "总经办" << 10 << "-" << QStringList{"r_manager"};
    QTest::newRow("disabled never found") << "停用" << 10 << "-" << QStringList{};
    // A tag lets through roles that carry it and roles marked for all industries. r_untagged
    // appears without a tag but drops out once one is given, so having no tags does not mean
    // fitting everywhere.
    QTest::newRow("tag keeps own and all")
        << "" << 10 << "k12" << QStringList{"r_teacher", "r_manager", "7"};
    QTest::newRow("unknown tag keeps all only") << "" << 10 << "art" << QStringList{"r_manager"};
}

void EnterpriseCatalogTest::searchRoles()
{
    QFETCH(QString, query);
    QFETCH(int, limit);
    QFETCH(QString, tag);
    QFETCH(QStringList, expected);
    // Searching an unloaded repository throws, so each row loads first; init() has discarded the
    // previous row's repository.
    waitForTask(m_repository->load());
    // The marker becomes an absent optional, which keeps "no filter" distinct from a tag that is
    // an empty text.
    const std::optional<QString> industryTag
        = tag == "-" ? std::nullopt : std::optional<QString>(tag);
    QCOMPARE(roleIds(m_repository->searchRoles(query, limit, industryTag)), expected);
}

void EnterpriseCatalogTest::searchChannels_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("sourcePort");
    QTest::addColumn<QString>("targetPort");
    QTest::addColumn<QStringList>("expected");

    // Five of the seven channels remain: c_disabled is hidden, and so is the channel whose target
    // is a department.
    QTest::newRow("position channels only, disabled hidden")
        << ""
        << "-"
        << "-"
        << "-"
        << QStringList{"c_report", "c_handoff", "c_finance_approval", "c_data_report", "c_mgmt"};
    // Searching for its own name must not bring the department channel back, so the exclusion
    // holds for any query and not just for the empty one.
    QTest::newRow("department target never found") << "部门同步"
                                                   << "-"
                                                   << "-"
                                                   << "-" << QStringList{};
    QTest::newRow("disabled never found") << "停用"
                                          << "-"
                                          << "-"
                                          << "-" << QStringList{};
    QTest::newRow("display name and alias") << " daily"
                                            << "-"
                                            << "-"
                                            << "-" << QStringList{"c_report"};
    // The query is matched against the category id as well, ignoring case, so both reporting
    // channels are found.
    QTest::newRow("category id") << "REPORT"
                                 << "-"
                                 << "-"
                                 << "-" << QStringList{"c_report", "c_data_report"};
    QTest::newRow("source port") << ""
                                 << "-"
                                 << "right"
                                 << "-" << QStringList{"c_handoff", "c_finance_approval"};
    // Both port filters have to hold at once; a channel matching just one of them is left out.
    QTest::newRow("both ports") << ""
                                << "-"
                                << "bottom"
                                << "top" << QStringList{"c_mgmt"};
    QTest::newRow("ports nobody offers") << ""
                                         << "-"
                                         << "left"
                                         << "-" << QStringList{};
    QTest::newRow("tag") << ""
                         << "k12"
                         << "-"
                         << "-" << QStringList{"c_report", "c_data_report"};
}

void EnterpriseCatalogTest::searchChannels()
{
    QFETCH(QString, query);
    QFETCH(QString, tag);
    QFETCH(QString, sourcePort);
    QFETCH(QString, targetPort);
    QFETCH(QStringList, expected);
    waitForTask(m_repository->load());
    // Gives the three optional filters the same "-" convention, since an empty text would count as
    // a filter that is present.
    const auto optional = [](const QString& value) {
        return value == "-" ? std::nullopt : std::optional<QString>(value);
    };
    // The limit of 10 is above the seven channels of the test catalog, so a missing id points to a
    // filter and not to the cut.
    const auto found = m_repository->searchChannels(query, 10,
                                                    {.industryTag = optional(tag),
                                                     .sourcePort = optional(sourcePort),
                                                     .targetPort = optional(targetPort)});
    QCOMPARE(channelIds(found), expected);
}

void EnterpriseCatalogTest::packagedCatalogIsComplete()
{
    // Uses the shared instance instead of the fake reader, so the counts below come from the
    // catalog itself and the limits are lower bounds, not exact numbers.
    auto& repository = EnterpriseCatalogRepository::instance();
    const auto catalog = waitForTask(repository.load());
    QVERIFY(!catalog.manifest.catalog_version.isEmpty());
    // value() gives 0 for a key that is missing, so a manifest without this count fails here
    // unless the catalog has no roles.
    QCOMPARE(catalog.manifest.counts.value("role_count"), qint64(catalog.roles.size()));
    QCOMPARE(catalog.manifest.counts.value("channel_count"), qint64(catalog.channels.size()));
    QCOMPARE(catalog.manifest.counts.value("action_count"), qint64(catalog.actions.size()));
    // Nothing is returned to compare; a mismatch would show as an exception that fails the test.
    catalog.validateManifestCounts();

    QVERIFY(catalog.industryPacks.contains("general_service"));
    QVERIFY(repository.searchRoles({}, 1000, QStringLiteral("general_service")).size() >= 5);
    // The high limit keeps the search from cutting the result below the expected minimum.
    QVERIFY(repository.searchChannels({}, 1000).size() >= 6);

    // Plain C strings, because QVERIFY2 takes its message as one and then names the missing
    // action.
    for (const char* id : {"entity.create", "relation.create"}) {
        const auto* action = catalog.actions.find(id);
        QVERIFY2(action, id);
        const JsonObject& schema = action->parameters_schema;
        QVERIFY(field(schema, "required").is_array());
        QVERIFY(field(schema, "properties").is_object());
        // In JSON Schema, false here closes the object: parameters not listed under properties are
        // refused.
        QVERIFY(field(schema, "additionalProperties") == JsonValue(false));
    }
    // Becomes true as soon as one action other than the two checked above exists, so the
    // vocabulary must hold more than those.
    bool hasNonExecutable = false;
    for (const auto& action : catalog.actions.values())
        hasNonExecutable |= action.id != "entity.create" && action.id != "relation.create";
    QVERIFY(hasNonExecutable);

    // A set, so that several channels of one category count once towards the minimum of six
    // categories.
    QSet<QString> visual;
    bool rightToLeft = false;
    bool managementBottomUp = false;
    for (const auto& channel : repository.searchChannels({}, 1000)) {
        // Both ports must be recommended by the same channel, but it may recommend others besides
        // them.
        rightToLeft |= channel.recommended_source_ports.contains("right")
            && channel.recommended_target_ports.contains("left");
        // Stricter than the check above: the lists must hold exactly bottom and exactly top, and
        // the channel must belong to organization_management.
        managementBottomUp |= channel.category_id == "organization_management"
            && channel.recommended_source_ports == QStringList{"bottom"}
            && channel.recommended_target_ports == QStringList{"top"};
        visual.insert(channel.category_id);
    }
    // Checked after the loop because a single matching channel anywhere in the catalog is enough.
    QVERIFY(rightToLeft);
    QVERIFY(managementBottomUp);
    QVERIFY(visual.size() >= 6);
}

// Runs on a core application without a GUI. The moc file included below is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(EnterpriseCatalogTest)
#include "enterprise_catalog_test.moc"
