#include "core/app_exception.h"
#include "core/json/lenient.h"
#include "core/text/text_cut.h"

#include <QTest>

using namespace taliro;

namespace {

const QString kEmoji = QStringLiteral("\U0001F600");  // 😀, two UTF-16 units

QString repeated(const QString& piece, int times)
{
    return piece.repeated(times);
}

}  // namespace

class TextCutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void failureTextCut_data();
    void failureTextCut();
    void otherLimits_data();
    void otherLimits();
    void characterCount();
};

// The display text of a failure: more than 180 characters are cut to 180 and "...".
void TextCutTest::failureTextCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString a179 = repeated(QStringLiteral("a"), 179);
    const QString a180 = repeated(QStringLiteral("a"), 180);
    QTest::newRow("exactly 180") << a180 << a180;
    QTest::newRow("181") << a180 + u'b' << a180 + QStringLiteral("...");
    QTest::newRow("emoji at place 180, nothing after") << a179 + kEmoji << a179 + kEmoji;
    QTest::newRow("emoji at place 180, more after") << a179 + kEmoji
            + repeated(QStringLiteral("b"), 10) << a179 + kEmoji + QStringLiteral("...");
    QTest::newRow("emoji at place 181") << a180 + kEmoji << a180 + QStringLiteral("...");
    QTest::newRow("100 emoji") << repeated(kEmoji, 100) << repeated(kEmoji, 100);
    QTest::newRow("200 emoji") << repeated(kEmoji, 200)
                               << repeated(kEmoji, 180) + QStringLiteral("...");
    QTest::newRow("180 CJK") << repeated(QStringLiteral("错"), 180)
                             << repeated(QStringLiteral("错"), 180);
    QTest::newRow("300 CJK") << repeated(QStringLiteral("误"), 300)
                             << repeated(QStringLiteral("误"), 180) + QStringLiteral("...");
    QTest::newRow("blanks around do not count")
        << QStringLiteral("  ") + a180 + QStringLiteral("\n") << a180;
}

void TextCutTest::failureTextCut()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString shown = friendlyClientError(text);
    QCOMPARE(shown, expected);
    // Never a lone half of a surrogate pair: the text survives UTF-8 unchanged.
    QCOMPARE(QString::fromUtf8(shown.toUtf8()), shown);
}

// The same rule for any limit a caller names (the preview of an answer that is not JSON takes
// 120, a conversation title 24 and "…").
void TextCutTest::otherLimits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("expected");
    QTest::newRow("preview, 120 emoji kept")
        << repeated(kEmoji, 120) << 120 << "..." << repeated(kEmoji, 120);
    QTest::newRow("preview, emoji at place 121") << repeated(QStringLiteral("x"), 120)
            + kEmoji << 120 << "..." << repeated(QStringLiteral("x"), 120) + "...";
    QTest::newRow("preview, CJK") << repeated(QStringLiteral("页"), 130) << 120 << "..."
                                  << repeated(QStringLiteral("页"), 120) + "...";
    QTest::newRow("title of 24 with emoji")
        << repeated(kEmoji, 24) << 24 << QStringLiteral("…") << repeated(kEmoji, 24);
    QTest::newRow("title of 25") << repeated(QStringLiteral("题"), 23) + kEmoji + u'x' << 24
                                 << QStringLiteral("…")
                                 << repeated(QStringLiteral("题"), 23) + kEmoji
            + QStringLiteral("…");
    QTest::newRow("empty") << QString() << 24 << QStringLiteral("…") << QString();
}

void TextCutTest::otherLimits()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, tail);
    QFETCH(QString, expected);
    QCOMPARE(cutText(text, limit, tail), expected);
}

void TextCutTest::characterCount()
{
    QCOMPARE(taliro::characterCount(QString()), 0);
    QCOMPARE(taliro::characterCount(repeated(kEmoji, 100)), 100);
    QCOMPARE(taliro::characterCount(QStringLiteral("a错") + kEmoji), 3);
    // A lone surrogate is one character and is not merged with its neighbour.
    QCOMPARE(taliro::characterCount(QString(QChar(0xD83D)) + u'a'), 2);
}

QTEST_GUILESS_MAIN(TextCutTest)
#include "text_cut_test.moc"
