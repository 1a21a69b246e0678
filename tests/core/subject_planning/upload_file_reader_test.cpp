/*
 * Checks the reading of upload files by real size on disk, the exact messages given for refused
 * ones, and the encoding of file bytes as data URLs. The reading tests create files in one shared
 * temporary directory and pass name and path pairs to readUploadFiles, which returns the contents
 * in the order given or throws AppException. The encoding tests work on bytes in memory and
 * compare whole strings.
 */
#include "core/app_exception.h"
#include "core/attachments/upload_file_reader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;

class UploadFileReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void readsFilesWithinTheLimits();
    void refusals_data();
    void refusals();
    void dataUrlIsPaddedBase64();
    void largeDataUrlIsOneBase64Text();

private:
    // Not a slot, so Qt Test does not run it as a test.
    QString sizedFile(const QString& name, qint64 size);
    QTemporaryDir m_dir;
};

QString UploadFileReaderTest::sizedFile(const QString& name, qint64 size)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // resize sets the length without building that many bytes in memory. The file closes when the
    // function returns, before a test reads it by path.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void UploadFileReaderTest::readsFilesWithinTheLimits()
{
    const QString exact = sizedFile(QStringLiteral("exact.png"), kMaxUploadFileBytes);
    const QString small = sizedFile(QStringLiteral("small.pdf"), 3);
    const auto contents = readUploadFiles(
        {{QStringLiteral("exact.png"), exact}, {QStringLiteral("small.pdf"), small}});
    QCOMPARE(contents.size(), 2);
    QCOMPARE(contents[0].size(), kMaxUploadFileBytes);
    QCOMPARE(contents[1].size(), 3);
}

void UploadFileReaderTest::refusals_data()
{
    QTest::addColumn<QList<qint64>>("sizes");  // -1: a folder, -2: no file
    QTest::addColumn<QString>("message");
    QTest::newRow("one byte over 20 MB") << QList<qint64>{kMaxUploadFileBytes + 1}
                                         << QStringLiteral("文件超过 20 MB，无法上传：f0.jpg");
    // Each file alone is within the single-file limit, so only the sum can refuse them: 20 + 20 +
    // 10 MB is exactly 50 MB, and the last byte goes over.
    QTest::newRow("three files over 50 MB together")
        << QList<qint64>{kMaxUploadFileBytes, kMaxUploadFileBytes, 10 * 1024 * 1024 + 1}
        << QStringLiteral("所选文件合计超过 50 MB，请分批上传");
    QTest::newRow("a folder") << QList<qint64>{-1} << QStringLiteral("无法读取文件：f0.jpg");
    QTest::newRow("missing") << QList<qint64>{-2} << QStringLiteral("文件不存在：");
}

void UploadFileReaderTest::refusals()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(QString, message);
    QList<UploadSource> files;
    for (int i = 0; i < sizes.size(); ++i) {
        const QString name = QStringLiteral("f%1.jpg").arg(i);
        // The row's tag is part of the path because all rows share m_dir. With -2 nothing is
        // created here, so the path stays missing.
        QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(QTest::currentDataTag()).arg(i));
        if (sizes[i] == -1)
            QDir().mkpath(path);
        else if (sizes[i] >= 0)
            path = sizedFile(QStringLiteral("%1-%2").arg(QTest::currentDataTag()).arg(i), sizes[i]);
        files.append({name, path});
    }
    // The missing-file message ends with the path, which is known only once the temporary
    // directory exists.
    if (sizes.value(0) == -2)
        message += files[0].path;
    try {
        readUploadFiles(files);
        QFAIL("read a file it should refuse");
    } catch (const AppException& error) {
        QCOMPARE(error.message(), message);
    }
}

void UploadFileReaderTest::dataUrlIsPaddedBase64()
{
    QCOMPARE(dataUrl(QStringLiteral("image/png"), QByteArray("ab")),
             QStringLiteral("data:image/png;base64,YWI="));
    // The bytes ff fe 3f split into the six-bit values 63, 63, 56, 63, giving "//4/": the standard
    // alphabet with a slash, and no padding.
    QCOMPARE(dataUrl(QStringLiteral("application/pdf"), QByteArray("\xff\xfe?", 3)),
             QStringLiteral("data:application/pdf;base64,//4/"));
}

// A file of several encoding pieces (cut at multiples of three bytes) and a tail of one byte:
// one unbroken Base64 text, padded only at its end, alike as text and as a JSON string.
void UploadFileReaderTest::largeDataUrlIsOneBase64Text()
{
    QByteArray bytes(2 * 3 * 64 * 1024 + 1, Qt::Uninitialized);
    // 131 is odd, so the pattern runs through all 256 byte values before it repeats.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + 7) % 256);
    const QString expected
        = QStringLiteral("data:audio/wav;base64,") + QString::fromLatin1(bytes.toBase64());
    QCOMPARE(dataUrl(QStringLiteral("audio/wav"), bytes), expected);
    const JsonString text = dataUrlText(QStringLiteral("audio/wav"), bytes);
    QCOMPARE(QString::fromUtf8(text.data(), qsizetype(text.size())), expected);
    QCOMPARE(dataUrlText(QStringLiteral("image/png"), QByteArray("ab")),
             JsonString("data:image/png;base64,YWI="));
}

QTEST_GUILESS_MAIN(UploadFileReaderTest)
#include "upload_file_reader_test.moc"
