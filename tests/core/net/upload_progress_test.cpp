// How far an upload is: counts only climb within one upload, a count of an unknown total or
// outside an upload is dropped, an upload whose bytes are all handed over waits for its answer
// below 100, a whole upload ends at 100 and a failed one where it was.

#include "core/net/upload_progress.h"

#include <QTest>

using namespace taliro;

// One step: a report (sent, total), or finish with ok (sent -1) / not ok (sent -2).
using Steps = QList<QPair<qint64, qint64>>;
Q_DECLARE_METATYPE(Steps)

class UploadProgressTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void percents_data();
    void percents();
};

void UploadProgressTest::percents_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QList<int>>("percents");  // after start, at every change
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("waiting");

    QTest::newRow("climbs and ends whole") << true << Steps{{10, 100}, {55, 100}, {-1, 0}}
                                           << QList<int>{0, 10, 55, 100} << false << false;
    QTest::newRow("a smaller count is dropped")
        << true << Steps{{60, 100}, {40, 100}, {60, 100}, {70, 100}} << QList<int>{0, 60, 70}
        << true << false;
    QTest::newRow("unknown total is dropped")
        << true << Steps{{10, 0}, {10, -1}, {20, 40}} << QList<int>{0, 50} << true << false;
    // The connection holds what was handed to it: all of it out is not all of it there.
    QTest::newRow("all handed over waits below 100")
        << true << Steps{{995, 1000}, {1000, 1000}} << QList<int>{0, 99, 99} << true << true;
    QTest::newRow("more than the total counts as all handed over")
        << true << Steps{{150, 100}} << QList<int>{0, 99} << true << true;
    QTest::newRow("the answer makes it whole")
        << true << Steps{{100, 100}, {-1, 0}} << QList<int>{0, 99, 100} << false << false;
    // A redirect sends the body again with another total: the share never goes back.
    QTest::newRow("a new total keeps the share") << true << Steps{{50, 100}, {10, 200}, {150, 200}}
                                                 << QList<int>{0, 50, 75} << true << false;
    QTest::newRow("failed stays where it was")
        << true << Steps{{30, 100}, {-2, 0}} << QList<int>{0, 30, 30} << false << false;
    QTest::newRow("failed after all was handed over stays below 100")
        << true << Steps{{100, 100}, {-2, 0}} << QList<int>{0, 99, 99} << false << false;
    QTest::newRow("whole with nothing reported")
        << true << Steps{{-1, 0}} << QList<int>{0, 100} << false << false;
    QTest::newRow("not started: nothing")
        << false << Steps{{30, 100}, {-1, 0}} << QList<int>{} << false << false;
}

void UploadProgressTest::percents()
{
    QFETCH(bool, started);
    QFETCH(Steps, steps);
    QFETCH(QList<int>, percents);
    QFETCH(bool, active);
    QFETCH(bool, waiting);
    UploadProgress progress;
    QList<int> seen;
    connect(&progress, &UploadProgress::changed, this, [&] { seen << progress.percent(); });
    if (started)
        progress.start(QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf")});
    for (const auto& [sent, total] : steps) {
        if (sent == -1 || sent == -2)
            progress.finish(sent == -1);
        else
            progress.report(sent, total);
    }
    QCOMPARE(seen, percents);
    QCOMPARE(progress.isActive(), active);
    QCOMPARE(progress.isWaiting(), waiting);
    if (started)
        QCOMPARE(progress.names(), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}));
}

int runUploadProgressTest(int argc, char** argv)
{
    UploadProgressTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "upload_progress_test.moc"
