// The block list against std::vector: after every insert and removal, at the front, inside,
// across block boundaries and at the end, both hold the same elements in the same order, and
// every element taken out is released.

#include "core/enterprise_canvas/block_vector.h"

#include <QTest>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using namespace taliro::canvas;

namespace {

using List = BlockVector<int>;
constexpr int kBlock = static_cast<int>(List::kBlock);

// An element whose move leaves the source holding its value too, so an element the list keeps
// in a slot after removing it stays counted.
struct Held
{
    Held() = default;
    explicit Held(int v) : value(v), life(std::make_shared<int>(v)) { }
    Held(const Held&) = default;
    Held& operator=(const Held&) = default;
    Held(Held&& other) : value(other.value), life(other.life) { }
    Held& operator=(Held&& other)
    {
        value = other.value;
        life = other.life;
        return *this;
    }
    bool operator==(const Held& other) const { return value == other.value; }

    int value = -1;
    std::shared_ptr<int> life;
};

template<typename A, typename B>
bool sameElements(const A& list, const B& reference)
{
    if (list.size() != reference.size())
        return false;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        if (!(list[i] == reference[i]))
            return false;
    }
    return std::equal(list.begin(), list.end(), reference.begin());
}

}  // namespace

class BlockVectorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void followsAVector_data();
    void followsAVector();
    void removedElementsAreReleased();
    void serveTheStandardAlgorithms();
};

void BlockVectorTest::followsAVector_data()
{
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>(
        "placeRange");  // steps land in [0, placeRange) of the list, or anywhere when 0
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("reached");  // the list grows to at least this size on the way
    QTest::newRow("empty list growing from nothing") << 0 << 600 << 0 << 1u << 40;
    QTest::newRow("one ring growing up to a block and past it")
        << 3 << 6000 << 0 << 2u << kBlock + 1;
    QTest::newRow("exactly one full block") << kBlock << 400 << 0 << 3u << kBlock;
    QTest::newRow("several blocks, steps near the front")
        << 5 * kBlock + 7 << 1500 << 40 << 4u << 5 * kBlock;
    QTest::newRow("several blocks, steps anywhere")
        << 5 * kBlock + 7 << 1500 << 0 << 5u << 5 * kBlock;
    QTest::newRow("steps around the first block's end")
        << 3 * kBlock << 1500 << kBlock + 2 << 6u << 3 * kBlock;
}

void BlockVectorTest::followsAVector()
{
    QFETCH(int, initial);
    QFETCH(int, steps);
    QFETCH(int, placeRange);
    QFETCH(unsigned, seed);
    QFETCH(int, reached);
    std::mt19937 random(seed);
    const auto below = [&random](int bound) {
        return bound <= 0 ? 0 : std::uniform_int_distribution<int>(0, bound - 1)(random);
    };
    List list;
    std::vector<int> reference;
    int next = 0;
    for (int i = 0; i < initial; ++i) {
        list.push_back(next);
        reference.push_back(next++);
    }
    std::size_t largest = reference.size();
    for (int step = 0; step < steps; ++step) {
        const int size = static_cast<int>(reference.size());
        const int place = below(placeRange > 0 ? std::min(placeRange, size + 1) : size + 1);
        // Inserts outweigh removals a little, so lists grow over their steps.
        const int op = below(size == 0 ? 5 : 14);
        if (op <= 8) {
            list.insert(list.begin() + place, next);
            reference.insert(reference.begin() + place, next++);
        } else if (op == 9) {
            list.push_back(next);
            reference.push_back(next++);
        } else if (op == 10 && place < size) {
            list.erase(list.begin() + place);
            reference.erase(reference.begin() + place);
        } else if (op == 11) {
            QCOMPARE(list.take(std::size_t(size - 1)), reference.back());
            reference.pop_back();
        } else if (op == 12) {
            // A range: a few elements or, now and then, many.
            const int count
                = std::min(size - std::min(place, size), below(step % 61 == 0 ? kBlock : 5));
            const int from = std::min(place, size);
            list.erase(list.begin() + from, list.begin() + from + count);
            reference.erase(reference.begin() + from, reference.begin() + from + count);
        } else if (op == 13) {
            // Scattered elements at once: a few or, now and then, a third of the list.
            std::vector<int> indices;
            const int every = step % 97 == 0 ? 2 : std::max(1, size / 3);
            for (int i = std::min(place, size - 1); i < size; i += every + below(every))
                indices.push_back(i);
            std::vector<int> taken;
            list.erase(indices, [&taken](int value) { taken.push_back(value); });
            std::vector<int> expected;
            for (auto at = indices.rbegin(); at != indices.rend(); ++at) {
                expected.insert(expected.begin(), reference[std::size_t(*at)]);
                reference.erase(reference.begin() + *at);
            }
            QCOMPARE(taken, expected);
        } else {
            list.pop_back();
            reference.pop_back();
        }
        if (!sameElements(list, reference))
            QFAIL(qPrintable(QStringLiteral("differs after step %1 (op %2 at %3)")
                                 .arg(step)
                                 .arg(op)
                                 .arg(place)));
        largest = std::max(largest, reference.size());
    }
    QVERIFY2(largest >= std::size_t(reached), qPrintable(QString::number(largest)));
}

void BlockVectorTest::removedElementsAreReleased()
{
    std::vector<std::weak_ptr<int>> made;
    BlockVector<Held> list;
    const auto add = [&](int at, int value) {
        list.insert(list.begin() + at, Held(value));
        made.push_back(list[std::size_t(at)].life);
    };
    for (int i = 0; i < 3 * kBlock; ++i)
        add(i, i);
    // Every element the list holds is held once: none left over in a slot it no longer uses.
    const auto uses = [&made] {
        long total = 0;
        for (const std::weak_ptr<int>& p : made)
            total += p.use_count();
        return total;
    };
    QCOMPARE(uses(), long(list.size()));
    list.erase(list.begin() + 3);  // the gap closed from the front of its block
    QCOMPARE(uses(), long(list.size()));
    list.erase(list.begin() + kBlock - 3);  // from the back
    QCOMPARE(uses(), long(list.size()));
    add(kBlock + 1, -5);  // carried over the boundaries and back
    list.erase(list.begin() + kBlock + 1);
    QCOMPARE(uses(), long(list.size()));
    list.erase(std::vector<int>{0, kBlock, 2 * kBlock - 5}, [](Held&&) {});
    QCOMPARE(uses(), long(list.size()));
    list.erase(list.begin() + 10, list.begin() + 10 + 2 * kBlock);  // many: moved down in one pass
    QCOMPARE(uses(), long(list.size()));
    while (list.size() > 5)
        list.pop_back();
    QCOMPARE(uses(), 5L);
    list.clear();
    QCOMPARE(uses(), 0L);
}

void BlockVectorTest::serveTheStandardAlgorithms()
{
    List list;
    for (int i = 0; i < 3 * kBlock + 11; ++i)
        list.insert(list.begin(), i % 97);  // every insert at the front
    std::vector<int> reference(list.begin(), list.end());
    std::sort(list.begin(), list.end());
    std::sort(reference.begin(), reference.end());
    QVERIFY(sameElements(list, reference));
    const auto found = std::lower_bound(list.cbegin(), list.cend(), 50);
    QCOMPARE(found - list.cbegin(),
             std::lower_bound(reference.begin(), reference.end(), 50) - reference.begin());

    QCOMPARE(erase_if(list, [](int v) { return v % 3 == 0; }),
             std::size_t(std::erase_if(reference, [](int v) { return v % 3 == 0; })));
    QVERIFY(sameElements(list, reference));

    List copy = list;
    QVERIFY(copy == list);
    copy[5] = -1;
    QVERIFY(!(copy == list));
    List moved = std::move(copy);
    QVERIFY(copy.empty());
    copy.push_back(1);  // a moved-from list is usable
    QCOMPARE(copy.size(), std::size_t(1));

    // A range inserted inside, across a block's end.
    const std::vector<int> range(700, -3);
    list.insert(list.begin() + 10, range.begin(), range.end());
    reference.insert(reference.begin() + 10, range.begin(), range.end());
    QVERIFY(sameElements(list, reference));

    // An element of the list itself appended while its ring grows.
    List small{7, 8, 9, 10};
    small.push_back(small[0]);
    small.emplace_back(small[1]);
    QVERIFY(sameElements(small, std::vector<int>{7, 8, 9, 10, 7, 8}));
}

QTEST_GUILESS_MAIN(BlockVectorTest)
#include "block_vector_test.moc"
