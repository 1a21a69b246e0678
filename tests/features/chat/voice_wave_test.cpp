// The voice wave's bars: heights from the table shifted by the phase's whole part, negative and
// non-finite phases included, centred in the box and spread over its width.

#include "features/chat/voice_wave_painter.h"

#include <QTest>

#include <limits>

using namespace taliro::chat;

class VoiceWaveTest : public QObject
{
    Q_OBJECT

private slots:
    void firstBar_data()
    {
        QTest::addColumn<double>("phase");
        QTest::addColumn<double>("height");
        QTest::newRow("zero") << 0.0 << 0.28;
        QTest::newRow("fraction ignored") << 0.99 << 0.28;
        QTest::newRow("one") << 1.0 << 0.55;
        QTest::newRow("wraps at ten") << 16.0 << 0.92;
        QTest::newRow("negative") << -1.0 << 0.7;
        QTest::newRow("negative fraction") << -0.5 << 0.28;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0.28;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 0.28;
    }
    void firstBar()
    {
        QFETCH(double, phase);
        QFETCH(double, height);
        const auto bars = voiceWaveBars(QRectF(0, 0, 142, 100), phase);
        QCOMPARE(bars[0].length(), height * 100);
    }

    void barsSpreadAndCentred()
    {
        const QRectF box(10, 20, 108, 24);
        const auto bars = voiceWaveBars(box, 3);
        QCOMPARE(bars.front().x1(), 10.0);
        QCOMPARE(bars.back().x1(), 118.0);
        for (const QLineF& bar : bars) {
            QCOMPARE(bar.x1(), bar.x2());
            QCOMPARE((bar.y1() + bar.y2()) / 2, box.center().y());
            QVERIFY(bar.y1() >= box.top() && bar.y2() <= box.bottom());
        }
        // Phase 3 starts at the fourth height of the table.
        QCOMPARE(bars[0].length(), 0.42 * 24);
        QCOMPARE(bars[9].length(), 0.82 * 24);  // wrapped round to the third
    }
};

QTEST_GUILESS_MAIN(VoiceWaveTest)
#include "voice_wave_test.moc"
