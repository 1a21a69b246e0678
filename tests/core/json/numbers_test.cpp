/*
 * Checks parseWholeNumber and parseDecimalNumber against tables of JSON values, given both as JSON
 * numbers and as text inside a JSON string. Each row holds JSON source and the expected optional;
 * the test slot parses the source, calls the function and compares. An empty optional means the
 * value must be refused.
 */
#include "core/json/json.h"
#include "core/json/numbers.h"

#include <QTest>

#include <optional>

using namespace taliro;

// QFETCH and addColumn carry values by meta-type, so both optional types have to be declared
// before the slots use them.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<double>)

class NumbersTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: the one ending in _data fills the table, then its partner
    // runs once per row.
    void wholeNumber_data();
    void wholeNumber();
    void decimalNumber_data();
    void decimalNumber();
};

namespace {

JsonValue parsed(const char* json)
{
    // Throws on malformed JSON, so every row must be a valid document; a text row therefore needs
    // its own escaped quotes.
    return boost::json::parse(json);
}

}  // namespace

void NumbersTest::wholeNumber_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<qint64>>("expected");
    // Typed rather than std::nullopt, because a cell's type must match its column's exactly.
    const std::optional<qint64> none;
    QTest::newRow("integer") << QByteArray("15") << std::optional<qint64>(15);
    QTest::newRow("negative integer") << QByteArray("-3") << std::optional<qint64>(-3);
    QTest::newRow("text with spaces") << QByteArray("\" 15 \"") << std::optional<qint64>(15);
    QTest::newRow("signed text") << QByteArray("\"+7\"") << std::optional<qint64>(7);
    QTest::newRow("int64 min as text") << QByteArray("\"-9223372036854775808\"")
                                       << std::optional<qint64>(std::numeric_limits<qint64>::min());
    QTest::newRow("int64 max as text") << QByteArray("\"9223372036854775807\"")
                                       << std::optional<qint64>(std::numeric_limits<qint64>::max());
    QTest::newRow("one past int64 max") << QByteArray("\"9223372036854775808\"") << none;
    // This is 2^64 - 1, which JSON parsing holds as an unsigned integer, but qint64 ends at 2^63 -
    // 1.
    QTest::newRow("uint64 past range") << QByteArray("18446744073709551615") << none;
    QTest::newRow("hexadecimal") << QByteArray("\"0x10\"") << none;
    QTest::newRow("exponent") << QByteArray("\"1e3\"") << none;
    // A fraction part makes it a real, refused even though its value is whole.
    QTest::newRow("real") << QByteArray("15.0") << none;
    QTest::newRow("real text") << QByteArray("\"15.0\"") << none;
    QTest::newRow("flag") << QByteArray("true") << none;
    QTest::newRow("null") << QByteArray("null") << none;
    QTest::newRow("empty text") << QByteArray("\"\"") << none;
    QTest::newRow("sign only") << QByteArray("\"-\"") << none;
    QTest::newRow("full-width digits") << QByteArray("\"\xef\xbc\x91\"") << none;
}

void NumbersTest::wholeNumber()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(parseWholeNumber(parsed(json.constData())), expected);
}

void NumbersTest::decimalNumber_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<double>>("expected");
    const std::optional<double> none;
    QTest::newRow("integer") << QByteArray("880") << std::optional<double>(880);
    QTest::newRow("real") << QByteArray("880.5") << std::optional<double>(880.5);
    QTest::newRow("text") << QByteArray("\" 12.25 \"") << std::optional<double>(12.25);
    QTest::newRow("leading dot") << QByteArray("\".5\"") << std::optional<double>(0.5);
    QTest::newRow("plus sign") << QByteArray("\"+2\"") << std::optional<double>(2);
    // Accepted here as 1000, while the same text is refused as a whole number.
    QTest::newRow("exponent") << QByteArray("\"1e3\"") << std::optional<double>(1000);
    QTest::newRow("inf") << QByteArray("\"inf\"") << none;
    QTest::newRow("nan") << QByteArray("\"nan\"") << none;
    QTest::newRow("infinity") << QByteArray("\"Infinity\"") << none;
    QTest::newRow("hexadecimal") << QByteArray("\"0x10\"") << none;
    // Well formed, but the largest finite double is about 1.8e308.
    QTest::newRow("beyond finite range") << QByteArray("\"1e400\"") << none;
    QTest::newRow("dot only") << QByteArray("\".\"") << none;
    QTest::newRow("trailing text") << QByteArray("\"12元\"") << none;
    QTest::newRow("flag") << QByteArray("false") << none;
    QTest::newRow("null") << QByteArray("null") << none;
}

void NumbersTest::decimalNumber()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<double>, expected);
    // Optionals compare exactly, without tolerance; expected values such as 12.25 have exact
    // binary forms.
    QCOMPARE(parseDecimalNumber(parsed(json.constData())), expected);
}

// Defines a main of its own, so this test builds as a separate program.
QTEST_GUILESS_MAIN(NumbersTest)
#include "numbers_test.moc"
