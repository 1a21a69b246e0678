// Record keys against a plain list of the keys: after every insert and removal each key ever
// handed out answers its record's index in the list, or -1 once its record is gone.

#include "core/enterprise_canvas/record_keys.h"

#include <QTest>

#include <algorithm>
#include <set>
#include <vector>

using namespace taliro::canvas;

namespace {

// One step: 'r' resets to `at[0]` records, 'i' inserts at `at[0]`, 'e' removes `at` (ascending).
struct Step
{
    char op;
    // Indices count in the list as it stands before the step. Removing {2, 3, 5} from six records
    // takes the third, fourth and sixth, without shifting in between.
    std::vector<int> at;
};
using Steps = std::vector<Step>;

Steps repeated(Step step, int times)
{
    return Steps(static_cast<std::size_t>(times), step);
}

// Takes the first list by value, so chains of + build one long list and leave their operands
// unchanged.
Steps operator+(Steps a, const Steps& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Lets Qt carry Steps in a test table column; it has to stand outside any namespace and before the
// first addColumn<Steps>.
Q_DECLARE_METATYPE(Steps)

class RecordKeysTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keysFollowTheirRecords_data();
    void keysFollowTheirRecords();
};

// The indices of each row must fit the size reached so far. The first row goes 6, 7, 6, 3, 4, 3:
// its insert at 3 is therefore an append, and the removal after it takes the last record.
void RecordKeysTest::keysFollowTheirRecords_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::newRow("appends and removals at the front, in the middle and at the end")
        << Steps{{'r', {6}}, {'i', {6}}, {'e', {0}}, {'e', {2, 3, 5}}, {'i', {3}}, {'e', {3}}};
    QTest::newRow("inserts at one place until the ranks there run out, then removals around it")
        << Steps{{'r', {4}}} + repeated({'i', {1}}, 45)
            + Steps{{'e', {0, 1, 2}}, {'i', {0}}, {'e', {44}}};
    QTest::newRow("a removed record's rank handed to a later one")
        << Steps{{'r', {2}}, {'i', {1}}, {'e', {1}}, {'i', {1}}} + repeated({'i', {0}}, 30)
            + Steps{{'e', {0}}};
    // Starts without a reset, so it also covers inserting into a newly made RecordKeys. 25 records
    // less 4 leave the 21 that the long list removes.
    QTest::newRow("inserts at the front, then everything removed and appended again")
        << repeated({'i', {0}}, 25) + Steps{{'e', {0, 3, 7, 24}}}
            + Steps{{'e',
                     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}}}
            + repeated({'i', {0}}, 3);
    QTest::newRow("a list over several blocks of ranks: removals at the front and at block ends")
        << Steps{{'r', {1500}}, {'e', {0, 511, 512, 1023, 1400}}} + repeated({'i', {0}}, 40)
            + Steps{{'e', {1, 600, 1200}}, {'i', {1000}}, {'e', {1495}}};
    QTest::newRow("a reset: the old list's keys find nothing")
        << Steps{{'r', {3}}, {'i', {1}}, {'r', {5}}, {'e', {4}}, {'r', {0}}, {'i', {0}}};
}

void RecordKeysTest::keysFollowTheirRecords()
{
    QFETCH(Steps, steps);
    RecordKeys keys;
    std::vector<RecordKey> list;  // the keys in list order, as the records stand
    // Not cleared on a reset, so keys from earlier lists go on being checked and must answer -1.
    std::set<RecordKey> handedOut;
    // Zero is kept free to mean "no key", so it must not be given to a record.
    const auto handOut = [&](RecordKey key) {
        QVERIFY2(key != 0 && handedOut.insert(key).second, "a key handed out twice");
    };
    int step = 0;
    for (const Step& s : steps) {
        ++step;
        if (s.op == 'r') {
            keys.reset(static_cast<std::size_t>(s.at[0]));
            list.clear();
            for (std::size_t i = 0; i < keys.size(); ++i) {
                list.push_back(keys.keyAt(i));
                handOut(list.back());
            }
        } else if (s.op == 'i') {
            list.insert(list.begin() + s.at[0], keys.insert(static_cast<std::size_t>(s.at[0])));
            handOut(list[static_cast<std::size_t>(s.at[0])]);
        } else {
            keys.erase(s.at);
            // Goes from the last index to the first, so the indices still to come are not shifted.
            // keys.erase() gets the whole ascending list at once instead.
            for (auto at = s.at.rbegin(); at != s.at.rend(); ++at)
                list.erase(list.begin() + *at);
        }
        QCOMPARE(keys.size(), list.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            QVERIFY2(keys.keyAt(i) == list[i],
                     qPrintable(QStringLiteral("step %1, index %2").arg(step).arg(i)));
        for (const RecordKey key : handedOut) {
            const auto at = std::find(list.begin(), list.end(), key);
            const int expected = at == list.end() ? -1 : static_cast<int>(at - list.begin());
            QVERIFY2(keys.indexOf(key) == expected,
                     qPrintable(QStringLiteral("step %1, key %2").arg(step).arg(key)));
        }
    }
    // Zero finds no record, and the position just past the end has no key.
    QCOMPARE(keys.indexOf(0), -1);
    QCOMPARE(keys.keyAt(keys.size()), RecordKey(0));
}

QTEST_GUILESS_MAIN(RecordKeysTest)
#include "record_keys_test.moc"
