/*
 * Checks how display text is cut to a number of characters, where a character is a whole code
 * point and not a UTF-16 unit, and how SearchHaystacks finds the rows that contain a query. The
 * table-driven tests take their inputs and expected results from the _data function of the same
 * name. The haystack tests compare the class with answers it has no part in: row indexes written
 * by hand, then a plain deque that receives the same edits. Those random edits come from a fixed
 * seed, so a failing step can be reached again.
 */
#include "core/app_exception.h"
#include "core/json/lenient.h"
#include "core/text/search_haystacks.h"
#include "core/text/text_cut.h"

#include <QRandomGenerator>
#include <QTest>

#include <deque>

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
    void haystacksFindWhatEachRowHolds_data();
    void haystacksFindWhatEachRowHolds();
    void haystacksFollowRowsAddedAndReplaced();
};

// The display text of a failure: more than 180 characters are cut to 180 and "...".
void TextCutTest::failureTextCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // After 179 letters an emoji is character 180 but fills units 180 and 181, so a cut that
    // counted units would split its pair.
    const QString a179 = repeated(QStringLiteral("a"), 179);
    const QString a180 = repeated(QStringLiteral("a"), 180);
    QTest::newRow("exactly 180") << a180 << a180;
    QTest::newRow("181") << a180 + u'b' << a180 + QStringLiteral("...");
    QTest::newRow("emoji at place 180, nothing after") << a179 + kEmoji << a179 + kEmoji;
    // 179 letters, the emoji and 10 letters are 190 characters. The first 180 end with the emoji,
    // so 181 units stand before the dots.
    QTest::newRow("emoji at place 180, more after") << a179 + kEmoji
            + repeated(QStringLiteral("b"), 10) << a179 + kEmoji + QStringLiteral("...");
    QTest::newRow("emoji at place 181") << a180 + kEmoji << a180 + QStringLiteral("...");
    // 100 emoji are 200 units but 100 characters, so a limit of 180 leaves them whole.
    QTest::newRow("100 emoji") << repeated(kEmoji, 100) << repeated(kEmoji, 100);
    QTest::newRow("200 emoji") << repeated(kEmoji, 200)
                               << repeated(kEmoji, 180) + QStringLiteral("...");
    QTest::newRow("180 CJK") << repeated(QStringLiteral("错"), 180)
                             << repeated(QStringLiteral("错"), 180);
    QTest::newRow("300 CJK") << repeated(QStringLiteral("误"), 300)
                             << repeated(QStringLiteral("误"), 180) + QStringLiteral("...");
    // Two blanks, 180 letters and a line break are 183 characters; the text stays uncut only if
    // its ends are trimmed before the count.
    QTest::newRow("blanks around do not count")
        << QStringLiteral("  ") + a180 + QStringLiteral("\n") << a180;
}

void TextCutTest::failureTextCut()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Neither limit nor tail is passed here, so these rows also pin the 180 and the "..." that
    // friendlyClientError uses.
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
    // 23 ideographs, the emoji and "x" are 25 characters in 26 units. The cut keeps 24 characters,
    // so the emoji stays whole and only "x" gives way to the tail.
    QTest::newRow("title of 25") << repeated(QStringLiteral("题"), 23) + kEmoji + u'x' << 24
                                 << QStringLiteral("…")
                                 << repeated(QStringLiteral("题"), 23) + kEmoji
            + QStringLiteral("…");
    // Nothing is cut from an empty text, so it must not gain a tail.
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
    // The namespace is spelled out because the test slot of the same name hides the free function
    // inside this class.
    QCOMPARE(taliro::characterCount(QString()), 0);
    QCOMPARE(taliro::characterCount(repeated(kEmoji, 100)), 100);
    QCOMPARE(taliro::characterCount(QStringLiteral("a错") + kEmoji), 3);
    // A lone surrogate is one character and is not merged with its neighbour.
    QCOMPARE(taliro::characterCount(QString(QChar(0xD83D)) + u'a'), 2);
}

// Each row holds the query or not, as its own text says: a match across the end of a row is
// none, whatever the texts hold (a line break between two rows too), and a row that holds the
// query twice is one hit.
void TextCutTest::haystacksFindWhatEachRowHolds_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<std::vector<int>>("hits");
    // The neighbours are chosen to tempt a search over joined text: row 0 ends in "a" and row 1
    // starts with "b", so a blank or a line break between them would give a false hit. The empty
    // row 3 must still take an index, or "aaa" would be reported as 3 instead of 4.
    const QStringList rows{QStringLiteral("期中复习 a"),  QStringLiteral("b 讲义"),
                           QStringLiteral("line\nbreak"), QString(),
                           QStringLiteral("aaa"),         QStringLiteral("复习复习")};
    QTest::newRow("in two rows") << rows << QStringLiteral("复习") << std::vector<int>{0, 5};
    QTest::newRow("across a row's end") << rows << QStringLiteral("a b") << std::vector<int>{};
    QTest::newRow("across with a line break")
        << rows << QStringLiteral("a\nb") << std::vector<int>{};
    QTest::newRow("a line break inside a row")
        << rows << QStringLiteral("e\nb") << std::vector<int>{2};
    QTest::newRow("a whole row") << rows << QStringLiteral("aaa") << std::vector<int>{4};
    QTest::newRow("row starts") << rows << QStringLiteral("b") << std::vector<int>{1, 2};
    // Row 4 holds the letter three times and is still listed once, and the hits come in ascending
    // row order.
    QTest::newRow("one letter") << rows << QStringLiteral("a") << std::vector<int>{0, 2, 4};
    QTest::newRow("nowhere") << rows << QStringLiteral("作业") << std::vector<int>{};
    // This needle is rows 0 and 1 joined by a line break, so it would match only if the rows were
    // searched as one text.
    QTest::newRow("longer than any row")
        << rows << QStringLiteral("期中复习 a\nb 讲义") << std::vector<int>{};
}

void TextCutTest::haystacksFindWhatEachRowHolds()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, needle);
    QFETCH(std::vector<int>, hits);
    // The same rows are built from both ends. The front copy is fed in reverse, so both hold the
    // same order and must return the same indexes.
    SearchHaystacks back, front;
    for (const QString& row : rows)
        back.pushBack(row);
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        front.pushFront(*it);
    QCOMPARE(back.rowsContaining(needle), hits);
    QCOMPARE(front.rowsContaining(needle), hits);
}

// Rows added at both ends and replaced, across many chunks, read and search as a plain list of
// the same texts does.
void TextCutTest::haystacksFollowRowsAddedAndReplaced()
{
    QRandomGenerator random(7);
    const QStringList words{QStringLiteral("复习"), QStringLiteral("讲义"), QStringLiteral("ab"),
                            QStringLiteral("b"),    QStringLiteral("a"),    QStringLiteral("\n")};
    // Joins 0 to 3 words, as bounded(4) excludes 4. The few short words make needles such as "ba"
    // or "b\na" turn up inside one row and also across neighbouring rows, where they must not
    // count.
    const auto text = [&] {
        QString made;
        for (int n = random.bounded(4); n > 0; --n)
            made += words[random.bounded(int(words.size()))];
        return made;
    };
    SearchHaystacks haystacks;
    std::deque<QString> plain;
    for (int step = 0; step < 6000; ++step) {
        // 0 to 3 append, 4 to 7 prepend, 8 and 9 replace. An empty list appends whatever the draw,
        // since there is no row to replace yet.
        const int what = random.bounded(10);
        if (what < 4 || plain.empty()) {
            plain.push_back(text());
            haystacks.pushBack(plain.back());
        } else if (what < 8) {
            plain.push_front(text());
            haystacks.pushFront(plain.front());
        } else {
            // Each earlier prepend has moved the rows up by one, so the replacement must land on
            // the current index, not on the one a row had when it was added.
            const std::size_t row = random.bounded(quint32(plain.size()));
            plain[row] = text();
            haystacks.replace(row, plain[row]);
        }
        // Compares after steps 499, 999 and so on up to 5999, twelve times in all, because
        // searching the whole list after each edit would be slow.
        if (step % 500 != 499)
            continue;
        QCOMPARE(haystacks.size(), plain.size());
        // Texts are sampled at rows 0, 97, 194 and so on; the searches below cover every row.
        for (std::size_t row = 0; row < plain.size(); row += 97)
            QCOMPARE(haystacks.at(row), plain[row]);
        for (const QString& needle :
             {QStringLiteral("复习"), QStringLiteral("ab"), QStringLiteral("ba"),
              QStringLiteral("b\na"), QStringLiteral("复习讲义")}) {
            std::vector<int> expected;
            for (std::size_t row = 0; row < plain.size(); ++row)
                if (plain[row].contains(needle))
                    expected.push_back(int(row));
            QCOMPARE(haystacks.rowsContaining(needle), expected);
        }
    }
    // Guards the test itself: with fewer rows the chunk borders would hardly be exercised. If
    // kChunkRows grows, the number of steps may have to grow with it.
    QVERIFY(plain.size() > 2 * SearchHaystacks::kChunkRows);
}

QTEST_GUILESS_MAIN(TextCutTest)
#include "text_cut_test.moc"
