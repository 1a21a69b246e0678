/*
 * Checks how a brand is looked up in files, written to disk, derived from tenant settings and
 * copied with changes. The lookup goes from the remembered file to the working directory and then
 * to the folder of the executable, and takes the first file that holds a JSON object. init()
 * therefore points APPDATA and the working directory into a fresh temporary folder before each
 * test or data row, and cleanup() undoes the change of directory. The executable's folder cannot
 * be moved, so a file written there is tracked by a flag and removed afterwards.
 */
#include "core/api/api_client.h"
#include "core/brand/app_brand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace taliro;

namespace {

// Creates missing parent folders and replaces earlier content. It returns void because QVERIFY
// leaves the function it stands in with a plain return.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file closes at the end of the scope, which flushes the bytes before the caller goes on
    // to load().
    file.write(bytes);
}

}  // namespace

class AppBrandTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void load_data();
    void load();
    void rememberRoundTrip();
    void fromTenantSettings_data();
    void fromTenantSettings();
    void copyWithReplacesOnlyTheGiven();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousCwd;
    QString m_exeBrand;
    // Set when a row puts a file beside the executable, so that cleanup() deletes nothing the test
    // did not make.
    bool m_wroteExeBrand = false;
};

void AppBrandTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Has to come before a test asks for rememberedBrandFile(), whose path lies under APPDATA.
    qputenv("APPDATA", m_dir->filePath(QStringLiteral("appdata")).toUtf8());
    m_previousCwd = QDir::currentPath();
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("cwd"))));
    QVERIFY(QDir::setCurrent(m_dir->filePath(QStringLiteral("cwd"))));
    m_exeBrand
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("app_brand.json"));
    // A file already there would answer the "no files" row, and the row that writes its own would
    // overwrite and then delete it.
    QVERIFY2(!QFile::exists(m_exeBrand), "a brand file lies beside the test binary");
}

void AppBrandTest::cleanup()
{
    if (m_wroteExeBrand)
        QFile::remove(m_exeBrand);
    m_wroteExeBrand = false;
    // Leaves the temporary folder before it is removed: Windows does not delete a directory that
    // is a process's current one.
    QDir::setCurrent(m_previousCwd);
    m_dir.reset();
}

void AppBrandTest::load_data()
{
    QTest::addColumn<QByteArray>("remembered");  // null: no file
    QTest::addColumn<QByteArray>("workingDir");
    QTest::addColumn<QByteArray>("besideExe");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("serverUrl");  // empty: the built-in default

    const QByteArray none;
    QTest::newRow("no files: built-in") << none << none << none << "Taliro"
                                        << "登录入口"
                                        << "";
    // The file names no badge, so that field falls back to the built-in text while the other two
    // come from the file.
    QTest::newRow("remembered wins")
        << QByteArray(R"({"appName":"R","serverUrl":"https://r.example"})")
        << QByteArray(R"({"appName":"W"})") << none << "R"
        << "登录入口"
        << "https://r.example";
    // Valid JSON, but not an object: the file is passed over as a whole and the search goes on.
    QTest::newRow("remembered [] skipped for the working directory")
        << QByteArray("[]") << QByteArray(R"({"appName":"W","badge":"B"})") << none << "W"
        << "B"
        << "";
    QTest::newRow("remembered not JSON skipped")
        << QByteArray("{appName") << QByteArray(R"({"appName":"W"})") << none << "W"
        << "登录入口"
        << "";
    // The byte 0xff cannot occur in UTF-8. An ordinary literal is needed here, as a raw one would
    // keep the backslash as text.
    QTest::newRow("remembered not UTF-8 skipped")
        << QByteArray("{\"appName\":\"\xff\"}") << QByteArray(R"({"appName":"W"})") << none << "W"
        << "登录入口"
        << "";
    QTest::newRow("tenantName only") << none << QByteArray(R"({"tenantName":"X"})") << none << "X"
                                     << "登录入口"
                                     << "";
    QTest::newRow("appName before tenantName")
        << none << QByteArray(R"({"tenantName":"X","appName":"A"})") << none << "A"
        << "登录入口"
        << "";
    QTest::newRow("null appName falls to tenantName")
        << none << QByteArray(R"({"tenantName":"X","appName":null})") << none << "X"
        << "登录入口"
        << "";
    // The spaces around the name survive, and the number 2.0 keeps its decimal instead of becoming
    // "2".
    QTest::newRow("values not trimmed, numbers as text")
        << none << QByteArray(R"({"appName":" 星河 ","badge":2.0})") << none << " 星河 "
        << "2.0"
        << "";
    QTest::newRow("beside the executable last")
        << none << QByteArray("\"text\"") << QByteArray(R"({"appName":"E"})") << "E"
        << "登录入口"
        << "";
}

void AppBrandTest::load()
{
    QFETCH(QByteArray, remembered);
    QFETCH(QByteArray, workingDir);
    QFETCH(QByteArray, besideExe);
    QFETCH(QString, appName);
    QFETCH(QString, badge);
    QFETCH(QString, serverUrl);

    if (!remembered.isNull())
        writeFile(AppBrand::rememberedBrandFile(), remembered);
    if (!workingDir.isNull())
        writeFile(QDir::current().filePath(QStringLiteral("app_brand.json")), workingDir);
    if (!besideExe.isNull()) {
        // Set before the write, so that cleanup() removes the file even if writing stops halfway.
        m_wroteExeBrand = true;
        writeFile(m_exeBrand, besideExe);
    }
    const AppBrand brand = AppBrand::load();
    const AppBrand builtIn = AppBrand::defaults();
    QCOMPARE(brand.appName, appName);
    QCOMPARE(brand.badge, badge);
    QCOMPARE(brand.serverUrl, serverUrl.isEmpty() ? ApiClient::defaultServerUrl() : serverUrl);
    // No row sets the subtitle, the powered text or the logo, so these stay built-in. The logo
    // does not follow the loaded name: "R" still comes with 塔.
    QCOMPARE(brand.subtitle, builtIn.subtitle);
    QCOMPARE(brand.poweredText, QStringLiteral("Taliro提供账号、组织、权限与协同能力。"));
    QCOMPARE(brand.logoText, QStringLiteral("塔"));
}

void AppBrandTest::rememberRoundTrip()
{
    const QString path = AppBrand::rememberedBrandFile();
    QCOMPARE(path, m_dir->filePath(QStringLiteral("appdata/TaliroNative/remembered_brand.json")));
    QVERIFY(
        QFileInfo(QFileInfo(path).absolutePath()).isDir());  // computing the path made the folder

    JsonObject settings;
    settings["tenantName"] = "星河教育";
    const AppBrand tenant
        = AppBrand::fromTenantSettings(settings, QStringLiteral("https://t.example"));
    QString error;
    QVERIFY2(tenant.remember(&error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Three adjacent literals form one compact JSON text; the last is not raw, hence its escaped
    // quote. Comparing the whole text fixes the key order too.
    const QString expectedJson = QString::fromUtf8(
        R"({"appName":"星河教育","badge":"登录入口","subtitle":"一个账号进入对应的企业后台、员工工作台或学生/家长端。",)"
        R"("poweredText":"由Taliro提供账号、组织、权限与协同能力。","logoText":"星","serverUrl":"https:)"
        "//t.example\"}");
    QCOMPARE(QString::fromUtf8(file.readAll()), expectedJson);
    QCOMPARE(AppBrand::load(), tenant);

    // A folder in the file's place: remembering fails and says so.
    file.close();
    // The file was closed first because Windows does not remove it while this handle is open.
    QVERIFY(QFile::remove(path));
    // The extra /x makes the path itself a folder, and one that is not empty.
    QVERIFY(QDir().mkpath(path + QStringLiteral("/x")));
    QVERIFY(!tenant.remember(&error));
    QVERIFY(!error.isEmpty());
}

void AppBrandTest::fromTenantSettings_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("subtitle");  // empty: built-in
    QTest::addColumn<QString>("logoText");

    QTest::newRow("Chinese tenant, no title") << R"({"tenantName":"星河教育"})"
                                              << "星河教育"
                                              << "登录入口"
                                              << ""
                                              << "星";
    QTest::newRow("different title: tenant becomes the badge")
        << R"({"tenantName":"星河教育","loginTitle":"星河工作台","loginSubtitle":"欢迎"})"
        << "星河工作台"
        << "星河教育"
        << "欢迎"
        << "星";
    // The title is trimmed before it is compared, so " Acme " equals the tenant name and the badge
    // stays built-in.
    QTest::newRow("title equal to the tenant") << R"({"tenantName":"Acme","loginTitle":" Acme "})"
                                               << "Acme"
                                               << "登录入口"
                                               << ""
                                               << "A";
    // A blank tenant name counts as none and an empty subtitle as not given. The logo is then the
    // first letter of the built-in name, T.
    QTest::newRow("no tenant name") << R"({"tenantName":"  ","loginSubtitle":""})"
                                    << "Taliro"
                                    << "登录入口"
                                    << ""
                                    << "T";
    // The emoji is three people held together by two joiners: five code points, eight UTF-16
    // units. Taking the first unit would give half a surrogate pair.
    QTest::newRow("grapheme, not code unit") << R"({"tenantName":"👩‍👩‍👧家"})"
                                             << "👩‍👩‍👧家"
                                             << "登录入口"
                                             << ""
                                             << "👩‍👩‍👧";
}

void AppBrandTest::fromTenantSettings()
{
    QFETCH(QString, settings);
    QFETCH(QString, appName);
    QFETCH(QString, badge);
    QFETCH(QString, subtitle);
    QFETCH(QString, logoText);
    const auto parsed = tryParseJson(settings.toStdString());
    QVERIFY(parsed && parsed->is_object());
    const AppBrand brand
        = AppBrand::fromTenantSettings(parsed->as_object(), QStringLiteral("https://now.example"));
    QCOMPARE(brand.appName, appName);
    QCOMPARE(brand.badge, badge);
    QCOMPARE(brand.subtitle, subtitle.isEmpty() ? AppBrand::defaults().subtitle : subtitle);
    QCOMPARE(brand.logoText, logoText);
    // Starts with 由, unlike the built-in text that load() is checked against, and does so even
    // without a tenant name.
    QCOMPARE(brand.poweredText, QStringLiteral("由Taliro提供账号、组织、权限与协同能力。"));
    QCOMPARE(brand.serverUrl, QStringLiteral("https://now.example"));
}

void AppBrandTest::copyWithReplacesOnlyTheGiven()
{
    const AppBrand base = AppBrand::defaults();
    AppBrand::Changes changes;
    changes.badge = QStringLiteral("新");
    changes.serverUrl = QStringLiteral("https://c.example");
    const AppBrand copy = base.copyWith(changes);
    QCOMPARE(copy.badge, QStringLiteral("新"));
    QCOMPARE(copy.serverUrl, QStringLiteral("https://c.example"));
    // Putting the two changed fields back must give the base again, which proves that the copy
    // left the other four alone.
    QCOMPARE(copy.copyWith({.badge = base.badge, .serverUrl = base.serverUrl}), base);
    QStringList keys;
    for (const auto& entry : copy.toJson())
        keys << toQString(entry.key());
    // Checks order as well as presence; it is the order in which rememberRoundTrip finds the keys
    // in the file.
    QCOMPARE(keys,
             (QStringList{"appName", "badge", "subtitle", "poweredText", "logoText", "serverUrl"}));
}

QTEST_GUILESS_MAIN(AppBrandTest)
#include "app_brand_test.moc"
