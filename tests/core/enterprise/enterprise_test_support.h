#pragma once

// Fixtures of the enterprise engine tests: an in-memory catalog reader that counts its reads and
// can hold them back, and the small test catalog of tests/core/enterprise/catalog.

#include "core/enterprise_catalog/enterprise_catalog_repository.h"
#include "core/json/json.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace taliro::testing {

// Holds reads back until open() is called.
class ReadGate : public QObject
{
    Q_OBJECT
public:
    bool isOpen() const { return m_open; }
    void open()
    {
        m_open = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();

private:
    bool m_open = false;
};

class FakeCatalogReader : public EnterpriseCatalogAssetReader
{
public:
    QMap<QString, QByteArray> files;  // by file name, e.g. "manifest.json"
    QStringList reads;  // full paths, in the order they were asked for
    ReadGate* gate = nullptr;

    QCoro::Task<QByteArray> readText(QString path) override
    {
        reads.append(path);
        if (gate && !gate->isOpen())
            co_await qCoro(gate, &ReadGate::opened);
        const QString name = path.section(QLatin1Char('/'), -1);
        if (!path.startsWith(QStringLiteral("assets/enterprise_catalog/")) || !files.contains(name))
            throw TextException(QStringLiteral("missing file: ") + path);
        co_return files.value(name);
    }
};

inline QMap<QString, QByteArray> testCatalogFiles()
{
    QMap<QString, QByteArray> files;
    const QDir dir(QStringLiteral(TEST_CATALOG_DIR));
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read test catalog file %s", qPrintable(name));
        files.insert(name, file.readAll());
    }
    return files;
}

// Loads the test catalog through a repository of its own.
inline EnterpriseCatalogSnapshot loadTestCatalog()
{
    auto reader = std::make_shared<FakeCatalogReader>();
    reader->files = testCatalogFiles();
    EnterpriseCatalogRepository repository(reader);
    return waitForTask(repository.load());
}

inline JsonValue parseJson(const char* text)
{
    auto value = tryParseJson(text);
    if (!value)
        qFatal("bad fixture JSON: %s", text);
    return *value;
}

inline JsonObject parseObject(const char* text)
{
    JsonValue value = parseJson(text);
    if (!value.is_object())
        qFatal("fixture is not an object: %s", text);
    return value.get_object();
}

}  // namespace taliro::testing
