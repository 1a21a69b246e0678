#include "core/app_exception.h"
#include "core/json/json.h"
#include "core/json/json_text_writer.h"
#include "core/json/lenient.h"
#include "core/json/small_block_resource.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimeZone>

#include <malloc.h>
#include <sys/mman.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own entry point (its header does not come with GCC's packages).
extern "C" void __sanitizer_purge_allocator();
#endif

#include <algorithm>
#include <cstdint>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

using namespace taliro;

Q_DECLARE_METATYPE(taliro::JsonValue)
Q_DECLARE_METATYPE(taliro::FailureWording)

namespace {

// Short byte strings over an alphabet, the same ones in every run (a linear congruential
// generator): a length up to `longest`, then each byte.
class ShortBytes
{
public:
    template<std::size_t N>
    ShortBytes(std::uint32_t seed, const unsigned char (&alphabet)[N], int longest)
        : m_state(seed), m_alphabet(alphabet, alphabet + N), m_longest(longest)
    { }

    std::uint32_t next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 16;
    }

    QByteArray take()
    {
        QByteArray bytes;
        const int length = int(next() % std::uint32_t(m_longest + 1));
        for (int i = 0; i < length; ++i)
            bytes += char(m_alphabet[next() % m_alphabet.size()]);
        return bytes;
    }

private:
    std::uint32_t m_state;
    std::vector<unsigned char> m_alphabet;
    int m_longest;
};

JsonValue parse(const char* text)
{
    auto value = tryParseJson(text);
    if (!value)
        qFatal("bad fixture JSON: %s", text);
    return *value;
}

class PlainError : public std::exception
{
public:
    explicit PlainError(std::string text) : m_text(std::move(text)) { }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

// Sets the process's local time zone for the guard's life.
class LocalZone
{
public:
    explicit LocalZone(const QByteArray& zone)
        : m_saved(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    QByteArray m_saved;
    bool m_had;
};

// What the C library makes of a local wall-clock time, letting it decide on summer time.
qint64 mktimeSeconds(QDate date, QTime time)
{
    std::tm fields{};
    fields.tm_year = date.year() - 1900;
    fields.tm_mon = date.month() - 1;
    fields.tm_mday = date.day();
    fields.tm_hour = time.hour();
    fields.tm_min = time.minute();
    fields.tm_sec = time.second();
    fields.tm_isdst = -1;
    return static_cast<qint64>(std::mktime(&fields));
}

}  // namespace

// What the probes below keep or lose: stores the compiler cannot leave out.
JsonValue* volatile g_keptToTheEnd = nullptr;
JsonValue* volatile g_lostAnswer = nullptr;

namespace {

// The faults the sanitizer build must see inside answer storage, each made in a process of its own
// (json_test run with TALIRO_SANITIZER_PROBE=<fault>/<storage>; see sanitizersSeeInsideStorage):
//   use-after-free  a raw pointer into a document read after the document is gone
//   overflow        one byte read past a block
//   lost-block      a block given back while the value in it still held a heap block
//   leaked-answer   a whole answer's value never destroyed
//   reachable       a value kept by a global until the end: no report
// <storage> is "answer" (an answer's own storage) or "shared" (the shared slabs).
int runSanitizerProbe(const QByteArray& probe)
{
    const QList<QByteArray> parts = probe.split('/');
    const boost::json::storage_ptr storage = parts.value(1) == "shared"
        ? SmallBlockResource::sharedStorage()
        : SmallBlockResource::forAnswer();
    // Longer than a slab's largest block: this string lies on the heap, and only the value in a
    // slab points to it.
    const std::string longText(600, 'x');
    const std::string document = R"({"user":{"name":"星河","note":")" + longText + R"("}})";
    const QByteArray fault = parts.value(0);
    if (fault == "use-after-free") {
        std::optional<JsonValue> parsed = tryParseJson(document, nullptr, storage);
        const JsonObject* user = parsed->as_object().at("user").if_object();
        parsed.reset();
        volatile std::size_t size = user->size();
        Q_UNUSED(size);
    } else if (fault == "overflow") {
        auto* block = static_cast<volatile char*>(storage->allocate(24, 8));
        volatile char past = block[24];
        Q_UNUSED(past);
        storage->deallocate(const_cast<char*>(block), 24, 8);
    } else if (fault == "lost-block") {
        void* place = storage->allocate(sizeof(JsonValue), alignof(JsonValue));
        new (place) JsonValue(JsonString(longText, storage));
        storage->deallocate(place, sizeof(JsonValue), alignof(JsonValue));
    } else if (fault == "leaked-answer") {
        g_lostAnswer = new JsonValue(std::move(*tryParseJson(document, nullptr, storage)));
        g_lostAnswer = nullptr;
    } else if (fault == "reachable") {
        g_keptToTheEnd = new JsonValue(std::move(*tryParseJson(document, nullptr, storage)));
    } else {
        std::fprintf(stderr, "no such probe: %s\n", probe.constData());
        return 2;
    }
    return 0;
}

}  // namespace

class JsonTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textForm_data();
    void textForm();
    void writerKeepsOrderAndRealForm();
    void writerSpelling_data();
    void writerSpelling();
    void strictParsing_data();
    void strictParsing();
    void utf8CheckedInParts_data();
    void utf8CheckedInParts();
    void utf8CheckedInPartsOnRandomBytes();
    void smallBlocksHoldTheirBytes_data();
    void smallBlocksHoldTheirBytes();
    void answerMemoryGoesBackWhole();
    void keptCopyHoldsLittleOfItsDocument();
    void answerKeysShareTheirNames_data();
    void answerKeysShareTheirNames();
    void manyDistinctKeysStillReadWhole();
    void readAnswerGivesBackItsRegionsEnd();
    void replacedDocumentLeavesNothingBehind();
    void sanitizersSeeInsideStorage_data();
    void sanitizersSeeInsideStorage();
    void textDecodesAsQtDoes_data();
    void textDecodesAsQtDoes();
    void textDecodesRandomBytesAsQtDoes();
    void realsReadExactly_data();
    void realsReadExactly();
    void fieldOfMissingKeyIsNull();

    void asMapAndListOfMaps();
    void intValue_data();
    void intValue();
    void parseAppDateTime_data();
    void parseAppDateTime();
    void commonFormReadsAsThePatternDoes_data();
    void commonFormReadsAsThePatternDoes();
    void localTimeAcrossClockChange_data();
    void localTimeAcrossClockChange();
    void localTimeInClockChangeHour_data();
    void localTimeInClockChangeHour();
    void splitTags_data();
    void splitTags();
    void displayNameAndRoleName();
    void failureText_data();
    void failureText();
    void firstMapWhereOrNull();
};

void JsonTest::textForm_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("integer") << "3"
                             << "3";
    QTest::newRow("real") << "2.5"
                          << "2.5";
    QTest::newRow("integral real") << "2.0"
                                   << "2.0";
    QTest::newRow("exponent integral") << "1e3"
                                       << "1000.0";
    QTest::newRow("small exponent") << "1e-7"
                                    << "1e-7";
    QTest::newRow("1e-6 is still fixed") << "0.000001"
                                         << "0.000001";
    QTest::newRow("large exponent") << "1e21"
                                    << "1e+21";
    QTest::newRow("just below 1e21") << "1e20"
                                     << "100000000000000000000.0";
    QTest::newRow("negative real") << "-0.5"
                                   << "-0.5";
    QTest::newRow("mantissa exponent") << "1.5e-7"
                                       << "1.5e-7";
    QTest::newRow("true") << "true"
                          << "true";
    QTest::newRow("null") << "null"
                          << "null";
    QTest::newRow("string") << R"("a b")"
                            << "a b";
    QTest::newRow("list with null") << R"([1, null, "x", 2.0])"
                                    << "[1, null, x, 2.0]";
    QTest::newRow("object") << R"({"a": 1, "b": [true]})"
                            << "{a: 1, b: [true]}";
    QTest::newRow("uint64") << "18446744073709551615"
                            << "18446744073709551615";
}

void JsonTest::textForm()
{
    QFETCH(QString, json);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(taliro::textForm(parse(json.toUtf8().constData()))), expected);
}

void JsonTest::writerKeepsOrderAndRealForm()
{
    JsonObject body;
    body["z"] = 1;
    body["a"] = 2.0;
    body["m"] = "引号\"\n";
    body["list"] = JsonArray{1.5, nullptr, false};
    QCOMPARE(toJsonText(body),
             std::string(R"({"z":1,"a":2.0,"m":"引号\"\n","list":[1.5,null,false]})"));
    // What we write reads back to the same value.
    QCOMPARE(*tryParseJson(toJsonText(body)), JsonValue(body));
}

void JsonTest::writerSpelling_data()
{
    QTest::addColumn<JsonValue>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty text") << JsonValue("") << QByteArray(R"("")");
    QTest::newRow("escape first") << JsonValue("\"ab") << QByteArray(R"("\"ab")");
    QTest::newRow("escape last") << JsonValue("ab\\") << QByteArray(R"("ab\\")");
    QTest::newRow("runs between escapes")
        << JsonValue("a\tb\nc\rd\be\ff") << QByteArray(R"("a\tb\nc\rd\be\ff")");
    QTest::newRow("control characters") << JsonValue(std::string_view("\x01\x1f\x00x", 4))
                                        << QByteArray(R"("\u0001\u001f\u0000x")");
    QTest::newRow("non-ASCII as UTF-8") << JsonValue("岗位\"é") << QByteArray(R"("岗位\"é")");
    QTest::newRow("DEL as it is") << JsonValue("a\x7f") << QByteArray("\"a\x7f\"");
    QTest::newRow("negative integer") << JsonValue(-42) << QByteArray("-42");
    QTest::newRow("largest integer")
        << JsonValue(std::numeric_limits<std::int64_t>::max()) << QByteArray("9223372036854775807");
    QTest::newRow("smallest integer") << JsonValue(std::numeric_limits<std::int64_t>::min())
                                      << QByteArray("-9223372036854775808");
    QTest::newRow("whole real") << JsonValue(1500.0) << QByteArray("1500.0");
    QTest::newRow("negative whole real") << JsonValue(-3.0) << QByteArray("-3.0");
    QTest::newRow("zero") << JsonValue(0.0) << QByteArray("0.0");
    QTest::newRow("negative zero") << JsonValue(-0.0) << QByteArray("-0.0");
    QTest::newRow("just below 2^53")
        << JsonValue(9007199254740991.0) << QByteArray("9007199254740991.0");
    QTest::newRow("2^53") << JsonValue(9007199254740992.0) << QByteArray("9007199254740992.0");
    QTest::newRow("-2^53") << JsonValue(-9007199254740992.0) << QByteArray("-9007199254740992.0");
    QTest::newRow("whole past 2^53") << JsonValue(1e20) << QByteArray("100000000000000000000.0");
    QTest::newRow("fraction") << JsonValue(0.1) << QByteArray("0.1");
    QTest::newRow("fraction above one") << JsonValue(1500.25) << QByteArray("1500.25");
    QTest::newRow("infinity") << JsonValue(std::numeric_limits<double>::infinity())
                              << QByteArray("null");
    QTest::newRow("nested") << JsonValue(
        JsonObject{{"a", JsonArray{1.0, "x\"", JsonObject{{"b", nullptr}}}}})
                            << QByteArray(R"({"a":[1.0,"x\"",{"b":null}]})");
}

// What the writer spells, whole and appended behind text already in the buffer.
void JsonTest::writerSpelling()
{
    QFETCH(JsonValue, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(toJsonText(value)), expected);
    std::string buffer = "[";
    appendJsonText(buffer, value);
    QCOMPARE(QByteArray::fromStdString(buffer), "[" + expected);
}

void JsonTest::strictParsing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::newRow("object") << QByteArray(R"({"a":1})") << true;
    QTest::newRow("invalid utf-8 in string") << QByteArray("{\"a\":\"\xff\"}") << false;
    QTest::newRow("overlong encoding") << QByteArray("\"\xc0\xaf\"") << false;
    QTest::newRow("trailing comma") << QByteArray(R"([1,])") << false;
    QTest::newRow("comment") << QByteArray("[1] // x") << false;
    QTest::newRow("two values") << QByteArray("1 2") << false;
    QTest::newRow("nested 40 deep") << QByteArray(40, '[') + QByteArray(40, ']') << true;
    QTest::newRow("white space around")
        << QByteArray(" \n{\"键\":[1.5,\"\\u00e9\\n\",true,null]} \r\n") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("cut short") << QByteArray(R"({"a":[1,2)") << false;
    QTest::newRow("html page") << QByteArray("<html><body>502</body></html>") << false;
}

namespace {

// The text handed to the incremental parser in parts cut at `cuts`.
std::optional<JsonValue> parsedInParts(const QByteArray& bytes, std::vector<qsizetype> cuts)
{
    IncrementalJsonParser parser;
    qsizetype from = 0;
    cuts.push_back(bytes.size());
    for (const qsizetype cut : cuts) {
        parser.write(std::string_view(bytes.constData() + from, std::size_t(cut - from)));
        from = cut;
    }
    return parser.finish();
}

}  // namespace

void JsonTest::strictParsing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    const auto whole = tryParseJson(std::string_view(bytes.constData(), bytes.size()));
    QCOMPARE(whole.has_value(), ok);
    // Read while it arrives: in parts cut anywhere (inside a character, a number, a key), the
    // text gives what it gives whole.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        const auto parts = parsedInParts(bytes, {cut});
        QVERIFY2(parts.has_value() == ok, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        if (ok)
            QCOMPARE(*parts, *whole);
    }
    // A text that fails tells, read in parts, whether it only ended early, as it does whole.
    if (!ok && !bytes.trimmed().isEmpty()) {
        const bool truncated = isTruncatedJson(std::string_view(bytes.constData(), bytes.size()));
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            IncrementalJsonParser parser;
            parser.write(std::string_view(bytes.constData(), std::size_t(cut)));
            parser.write(
                std::string_view(bytes.constData() + cut, std::size_t(bytes.size() - cut)));
            QVERIFY(!parser.finish());
            QVERIFY2(parser.endedEarly() == truncated,
                     qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
    }
    QCOMPARE(parsedInParts(bytes, {0, bytes.size() / 3, bytes.size() / 3, 2 * bytes.size() / 3})
                 .has_value(),
             ok);
}

namespace {

// Utf8Validator's answer for `bytes` handed in parts cut at `cuts` (ascending).
bool validInParts(const QByteArray& bytes, std::initializer_list<qsizetype> cuts)
{
    Utf8Validator validator;
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        validator.feed(std::string_view(bytes.constData() + from, std::size_t(cut - from)));
        from = cut;
    }
    validator.feed(std::string_view(bytes.constData() + from, std::size_t(bytes.size() - from)));
    return validator.valid();
}

}  // namespace

void JsonTest::utf8CheckedInParts_data()
{
    textDecodesAsQtDoes_data();
    QTest::newRow("characters of every length in a row")
        << QByteArray("a\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80z");
    QTest::newRow("two-byte lead then a new lead") << QByteArray("\xC3\xE4\xBD\xA0");
    QTest::newRow("four-byte character cut at its end") << QByteArray("\xF0\x9F\x98");
}

// Checked in parts (cut anywhere, once or twice, also inside one character), bytes are valid
// exactly when they are whole.
void JsonTest::utf8CheckedInParts()
{
    QFETCH(QByteArray, bytes);
    const bool whole = isValidUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    for (qsizetype first = 0; first <= bytes.size(); ++first) {
        for (qsizetype second = first; second <= bytes.size(); ++second) {
            QVERIFY2(validInParts(bytes, {first, second}) == whole,
                     qPrintable(QStringLiteral("cut at %1 and %2").arg(first).arg(second)));
        }
    }
}

void JsonTest::utf8CheckedInPartsOnRandomBytes()
{
    const unsigned char alphabet[] = {'a',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                      0xDF, 0xE0, 0xE4, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    ShortBytes strings(777, alphabet, 9);
    const auto next = [&strings] { return strings.next(); };
    for (int round = 0; round < 20000; ++round) {
        const QByteArray bytes = strings.take();
        const qsizetype length = bytes.size();
        const qsizetype first = qsizetype(next() % (length + 1));
        const qsizetype second = first + qsizetype(next() % (length - first + 1));
        const bool whole
            = isValidUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (validInParts(bytes, {first, second}) != whole)
            QFAIL(qPrintable(QStringLiteral("differs for %1 cut at %2 and %3")
                                 .arg(QString::fromLatin1(bytes.toHex(' ')))
                                 .arg(first)
                                 .arg(second)));
    }
}

void JsonTest::smallBlocksHoldTheirBytes_data()
{
    QTest::addColumn<std::size_t>("alignment");
    // An answer's storage: its first blocks lent by shared slabs, the rest cut from its regions.
    QTest::addColumn<bool>("answer");
    QTest::newRow("as for text") << std::size_t(1) << false;
    QTest::newRow("as for tables") << std::size_t(8) << false;
    QTest::newRow("as for anything") << std::size_t(16) << false;
    QTest::newRow("an answer's, as for text") << std::size_t(1) << true;
    QTest::newRow("an answer's, as for anything") << std::size_t(16) << true;
}

// Blocks of every size, freed in a shuffled order while others are taken: each keeps its bytes
// (no two overlap), lies on the bound asked for, and what was mapped goes back once all are free.
void JsonTest::smallBlocksHoldTheirBytes()
{
    QFETCH(std::size_t, alignment);
    QFETCH(bool, answer);
    const std::size_t mappedBefore = SmallBlockResource::mappedBytes();
    {
        SmallBlockResource lender;
        SmallBlockResource resource(answer ? &lender : nullptr, answer ? 4096 : 0);
        struct Block
        {
            char* bytes;
            std::size_t size;
            char mark;
        };
        std::vector<Block> blocks;
        std::uint32_t state = 99;
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        const auto check = [](const Block& block) {
            for (std::size_t i = 0; i < block.size; ++i) {
                if (block.bytes[i] != block.mark)
                    return false;
            }
            return true;
        };
        for (int round = 0; round < 60000; ++round) {
            if (!blocks.empty() && next() % 3 == 0) {
                const std::size_t at = next() % blocks.size();
                QVERIFY2(check(blocks[at]), "a block was overwritten");
                resource.deallocate(blocks[at].bytes, blocks[at].size, alignment);
                blocks[at] = blocks.back();
                blocks.pop_back();
                continue;
            }
            // Mostly tiny blocks, now and then a table's or a text's, rarely a larger one (from
            // the heap or mapped alone).
            const std::uint32_t kind = next() % 100;
            const std::size_t size = kind < 80 ? next() % 65
                : kind < 99 ? 65 + next() % (SmallBlockResource::kLargestBlock - 64)
                            : SmallBlockResource::kLargestBlock + 1 + next() % 40000;
            Block block{static_cast<char*>(resource.allocate(size, alignment)), size, char(next())};
            QVERIFY(reinterpret_cast<std::uintptr_t>(block.bytes) % alignment == 0);
            std::memset(block.bytes, block.mark, size);
            blocks.push_back(block);
        }
        QVERIFY(resource.slabCount() > 32);
        for (const Block& block : blocks) {
            QVERIFY2(check(block), "a block was overwritten");
            resource.deallocate(block.bytes, block.size, alignment);
        }
        // Shared slabs keep one of each of the eight tiny sizes to cut from, an answer keeps none
        // of its own; nothing else is mapped but the regions those lie in.
        QVERIFY(lender.slabCount() <= 8);
        if (answer)
            QCOMPARE(resource.slabCount(), std::size_t(0));
        else
            QVERIFY(resource.slabCount() <= 8);
        QVERIFY(SmallBlockResource::mappedBytes() - mappedBefore
                <= (lender.slabCount() + resource.slabCount()) * SmallBlockResource::kRegionBytes);
    }
    QCOMPARE(SmallBlockResource::mappedBytes(), mappedBefore);
}

namespace {

// A document of `users` users, about 270 bytes of text each.
std::string usersDocument(const char* tenant, int users = 3000)
{
    std::string text = R"({"users":[)";
    for (int i = 0; i < users; ++i) {
        text += (i ? "," : "");
        text += R"({"id":"u)" + std::to_string(i) + R"(","name":"成员 )" + std::to_string(i)
            + R"(","role":"teacher","tags":["a","bb"],"note":"a note long enough to need more than sixty-four bytes of its own","score":)"
            + std::to_string(i) + ".5}";
    }
    text += R"(],"tenantSettings":{"name":")" + std::string(tenant) + R"("}})";
    return text;
}

}  // namespace

// An answer's values live in slabs of their own (past its first blocks): the document reads as
// one parsed on the heap; a copy of a part lives in the same storage and outlives the document,
// holding only the regions its blocks lie in; once both are gone everything is back, and parsing it
// again and again maps no more. A small answer maps nothing of its own.
void JsonTest::answerMemoryGoesBackWhole()
{
    const std::string text = usersDocument("星河");
    const JsonValue onHeap = *tryParseJson(text);
    std::size_t mappedAtRest = 0;
    for (int round = 0; round < 4; ++round) {
        const std::size_t before = SmallBlockResource::mappedBytes();
        std::optional<JsonValue> parsed
            = tryParseJson(text, nullptr, SmallBlockResource::forAnswer());
        QVERIFY(parsed);
        QCOMPARE(*parsed, onHeap);
        QVERIFY(SmallBlockResource::mappedBytes() - before > text.size() / 2);
        std::optional<JsonObject> part(parsed->as_object().at("tenantSettings").as_object());
        QVERIFY(part->storage() == parsed->storage());
        parsed.reset();
        QCOMPARE(textValue(field(*part, "name")), QStringLiteral("星河"));
        part.reset();
        if (round == 0)
            mappedAtRest = SmallBlockResource::mappedBytes();
        QCOMPARE(SmallBlockResource::mappedBytes(), mappedAtRest);
    }

    // Read twice, the second time beside the first: the shared slabs the first one took have
    // room for the second one's blocks, so it maps nothing.
    const char* const smallText
        = R"({"items":[{"id":1,"title":"一条通知，长得要用上一块六十四字节以上的内存"}]})";
    const std::optional<JsonValue> small
        = tryParseJson(smallText, nullptr, SmallBlockResource::forAnswer());
    QVERIFY(small);
    const std::size_t beforeSecond = SmallBlockResource::mappedBytes();
    const std::optional<JsonValue> again
        = tryParseJson(smallText, nullptr, SmallBlockResource::forAnswer());
    QVERIFY(again);
    QCOMPARE(*again, *small);
    QCOMPARE(SmallBlockResource::mappedBytes(), beforeSecond);
}

// A copy of a part kept after its document is gone (a page's, say) holds the few slabs it lies
// in, not the memory around them: once the next answer is read, the process's resident memory is
// back to within a little of what it was before the document came.
void JsonTest::keptCopyHoldsLittleOfItsDocument()
{
    const std::string text = usersDocument("星河", 20000);
    tryParseJson(text, nullptr, SmallBlockResource::forAnswer());  // the heap's own first growth
    const auto residentBytes = [] {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return std::size_t(0);
        return static_cast<std::size_t>(statm.readAll().split(' ').value(1).toULongLong()) * 4096;
    };
    // What the general heap keeps cached (or, under AddressSanitizer, holds in quarantine) is
    // not this document's; give it back before each reading.
    const auto releaseHeapCaches = [] {
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_purge_allocator();
#endif
        malloc_trim(0);
    };
    releaseHeapCaches();
    const std::size_t before = residentBytes();
    std::optional<JsonValue> parsed = tryParseJson(text, nullptr, SmallBlockResource::forAnswer());
    QVERIFY(parsed);
    QVERIFY(residentBytes() > before + 6 * 1024 * 1024);
    // One user from the start, one from the middle, one from the end of the list.
    std::vector<JsonObject> kept;
    for (const std::size_t at : {std::size_t(0), std::size_t(10000), std::size_t(19999)})
        kept.push_back(parsed->as_object().at("users").as_array().at(at).as_object());
    parsed.reset();
    QCOMPARE(textValue(field(kept.back(), "id")), QStringLiteral("u19999"));
    AnswerStorage next;
    QVERIFY(tryParseJson(R"({"ok":true})", nullptr, next.storage()));
    next.finishReading();
    releaseHeapCaches();
    QVERIFY2(residentBytes() < before + 1024 * 1024,
             qPrintable(QString::number((residentBytes() - before) / 1024) + " KB kept"));
}

// An answer read into its storage makes each name of a key once for the whole process: the
// records of a document share their keys' names, and the value still reads, compares, copies and
// changes as one parsed on the heap. A key the text splits between two parts is made as it comes.
// Once every value is gone, the storage holds nothing more than before, however often it is read.
void JsonTest::answerKeysShareTheirNames_data()
{
    QTest::addColumn<int>("partBytes");  // 0: the whole text in one part
    QTest::addColumn<bool>("shared");
    QTest::newRow("one part") << 0 << true;
    QTest::newRow("parts of 64 KB") << 64 * 1024 << true;
    QTest::newRow("byte by byte") << 1 << false;
}

void JsonTest::answerKeysShareTheirNames()
{
    QFETCH(int, partBytes);
    QFETCH(bool, shared);
    const std::string text = usersDocument("星河", 2000);
    const JsonValue onHeap = *tryParseJson(text);
    const auto read = [&] {
        AnswerStorage storage;
        IncrementalJsonParser parser(storage);
        const std::size_t step = partBytes ? std::size_t(partBytes) : text.size();
        for (std::size_t at = 0; at < text.size(); at += step)
            parser.write(std::string_view(text).substr(at, step));
        std::optional<JsonValue> value = parser.finish();
        storage.finishReading();
        return value;
    };
    std::size_t mappedAtRest = 0;
    for (int round = 0; round < 3; ++round) {
        const std::size_t before = SmallBlockResource::mappedBytes();
        std::optional<JsonValue> parsed = read();
        QVERIFY(parsed);
        QCOMPARE(*parsed, onHeap);
        const JsonArray& users = parsed->as_object().at("users").as_array();
        const auto nameOf = [&users](std::size_t user, std::size_t key) {
            return (users.at(user).as_object().begin() + key)->key().data();
        };
        if (shared) {
            // Some keys of the middle and the last record are wholly inside one 64 KB part.
            for (std::size_t key = 0; key < 6; ++key) {
                QCOMPARE(nameOf(1000, key), nameOf(0, key));
                QCOMPARE(nameOf(1999, key), nameOf(0, key));
            }
            QVERIFY(SmallBlockResource::isKeptKeyName(nameOf(0, 0)));
        } else {
            QVERIFY(!SmallBlockResource::isKeptKeyName(nameOf(0, 0)));
            QVERIFY(nameOf(1, 0) != nameOf(0, 0));
        }
        // A copy makes keys of its own; a changed record loses and gains keys; all of it reads
        // as the same changes do on the heap.
        JsonObject copy = users.at(7).as_object();
        QVERIFY(!SmallBlockResource::isKeptKeyName(copy.begin()->key().data()));
        JsonValue onHeapChanged = onHeap;
        for (JsonValue* value : {&*parsed, &onHeapChanged}) {
            JsonObject& user = value->as_object()["users"].as_array()[3].as_object();
            user.erase("note");
            user["grade"] = "三年级";
            user.erase("id");
        }
        QCOMPARE(*parsed, onHeapChanged);
        QCOMPARE(JsonValue(copy), onHeap.as_object().at("users").as_array().at(7));
        parsed.reset();
        QCOMPARE(textValue(field(copy, "id")), QStringLiteral("u7"));
        copy = JsonObject();
        if (round == 0)
            mappedAtRest = SmallBlockResource::mappedBytes();
        QCOMPARE(SmallBlockResource::mappedBytes(), mappedAtRest);
        QVERIFY(mappedAtRest <= before + SmallBlockResource::kRegionBytes);
    }
}

// Keys that are all different (a map keyed by ids) fill the names kept and then are made as
// blocks of their own; every one still reads as on the heap, and the names kept stay bounded.
void JsonTest::manyDistinctKeysStillReadWhole()
{
    std::string text = "{";
    for (int i = 0; i < 20000; ++i)
        text += (i ? ",\"" : "\"") + std::string("c-") + std::to_string(i) + R"(":{"unread":)"
            + std::to_string(i % 7) + R"(,"pinned":true})";
    text += "}";
    const JsonValue onHeap = *tryParseJson(text);
    AnswerStorage storage;
    IncrementalJsonParser parser(storage);
    QVERIFY(parser.write(text));
    const std::optional<JsonValue> parsed = parser.finish();
    QVERIFY(parsed);
    QCOMPARE(*parsed, onHeap);
    QCOMPARE(parsed->as_object().at("c-19999").as_object().at("unread").as_int64(), 19999 % 7);
    QVERIFY(SmallBlockResource::keptKeyNames() <= 4096);
    QVERIFY(!SmallBlockResource::isKeptKeyName(parsed->as_object().find("c-19999")->key().data()));
}

// The part of an answer's newest region never cut into slabs holds no memory once the answer is
// read whole (the slabs after the newest are backed ahead of use, and where the system backs the
// region with a huge page, all of it is resident from its first block on).
void JsonTest::readAnswerGivesBackItsRegionsEnd()
{
    const auto residentPages = [](const char* from, std::size_t bytes) {
        std::vector<unsigned char> pages(bytes / 4096);
        if (mincore(const_cast<char*>(from), bytes, pages.data()) != 0)
            return std::size_t(0);
        return static_cast<std::size_t>(
            std::count_if(pages.begin(), pages.end(), [](unsigned char page) { return page & 1; }));
    };
    SmallBlockResource lender;
    SmallBlockResource* made = nullptr;
    SmallBlockResource resource(&lender, 0, &made);
    QCOMPARE(made, &resource);
    void* block = resource.allocate(24, 8);
    std::memset(block, 1, 24);
    const auto* region
        = reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(block)
                                        & ~std::uintptr_t(SmallBlockResource::kRegionBytes - 1));
    // The first slab is in use; the rest of the region was never cut.
    const char* rest = region + SmallBlockResource::kSlabBytes;
    const std::size_t restBytes = SmallBlockResource::kRegionBytes - SmallBlockResource::kSlabBytes;
    if (residentPages(rest, restBytes) == 0)
        QSKIP("nothing of the region is backed ahead of use on this system");
    resource.finishMaking();
    QCOMPARE(residentPages(rest, restBytes), std::size_t(0));
    QCOMPARE(*static_cast<const char*>(block), char(1));
    resource.deallocate(block, 24, 8);
}

// A document read while the one before it is still alive, after holes were made in that one (as
// normalising it makes them): the older one's memory all goes back when it goes, and the newer
// one holds no more than it does read alone.
void JsonTest::replacedDocumentLeavesNothingBehind()
{
    const std::string older = usersDocument("旧", 20000);
    const std::string newer = usersDocument("新", 20000);
    std::size_t alone = 0;
    {
        const std::size_t before = SmallBlockResource::mappedBytes();
        const std::optional<JsonValue> parsed
            = tryParseJson(newer, nullptr, SmallBlockResource::forAnswer());
        QVERIFY(parsed);
        alone = SmallBlockResource::mappedBytes() - before;
    }
    const std::size_t before = SmallBlockResource::mappedBytes();
    std::optional<JsonValue> first = tryParseJson(older, nullptr, SmallBlockResource::forAnswer());
    QVERIFY(first);
    JsonArray& users = first->as_object()["users"].as_array();
    for (std::size_t i = 0; i < users.size(); i += 2) {
        users[i].as_object().erase("note");
        users[i].as_object().erase("tags");
    }
    const std::optional<JsonValue> second
        = tryParseJson(newer, nullptr, SmallBlockResource::forAnswer());
    QVERIFY(second);
    first.reset();
    QVERIFY(SmallBlockResource::mappedBytes() - before <= alone + SmallBlockResource::kRegionBytes);
}

// Under AddressSanitizer and LeakSanitizer, a fault inside answer storage or the shared slabs is
// reported as it is on the heap, and a value still reachable at the end is not reported as lost.
// Each fault runs in a child process (this executable again), whose report and exit are checked.
void JsonTest::sanitizersSeeInsideStorage_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QByteArray>("report");  // empty: none, and a clean exit
    const QByteArray leak("ERROR: LeakSanitizer: detected memory leaks");
    const QByteArray poisoned("ERROR: AddressSanitizer: use-after-poison");
    for (const QByteArray& storage : {QByteArray("answer"), QByteArray("shared")}) {
        const auto row = [&storage](const char* name, const char* fault, const QByteArray& report) {
            QTest::newRow((QByteArray(name) + " in " + storage).constData())
                << (QByteArray(fault) + '/' + storage) << report;
        };
        row("use after free", "use-after-free", poisoned);
        row("overflow", "overflow", poisoned);
        row("block given back with its value", "lost-block", leak);
        row("answer never destroyed", "leaked-answer", leak);
        row("reachable at the end", "reachable", QByteArray());
    }
}

void JsonTest::sanitizersSeeInsideStorage()
{
#if !defined(__SANITIZE_ADDRESS__)
    QSKIP("needs the sanitizer build (scripts/sanitize)");
#else
    QFETCH(QByteArray, fault);
    QFETCH(QByteArray, report);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALIRO_SANITIZER_PROBE"), QString::fromLatin1(fault));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS"))
                           + QStringLiteral(":detect_leaks=1:halt_on_error=1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(120000));
    const QByteArray errors = child.readAllStandardError();
    if (report.isEmpty()) {
        QVERIFY2(!errors.contains("ERROR:"), errors.constData());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    } else {
        QVERIFY2(errors.contains(report), errors.constData());
        QVERIFY(child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0);
    }
#endif
}

// toQString decodes well-formed text itself and must give exactly QString::fromUtf8's result,
// for ill-formed bytes too.
void JsonTest::textDecodesAsQtDoes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("ASCII with NUL") << QByteArray("a\0b", 3);
    QTest::newRow("CJK and Latin") << QByteArray("第二季度 sales 增长了 12%");
    QTest::newRow("two-byte") << QByteArray("\xC2\x80 \xDF\xBF \xC3\xA9");
    QTest::newRow("three-byte edges")
        << QByteArray("\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF");
    QTest::newRow("four-byte edges")
        << QByteArray("\xF0\x90\x80\x80 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF");
    QTest::newRow("byte order mark first") << QByteArray("\xEF\xBB\xBF"
                                                         "a");
    QTest::newRow("byte order mark inside") << QByteArray("a\xEF\xBB\xBF");
    QTest::newRow("overlong two-byte") << QByteArray("a\xC0\xAF"
                                                     "b");
    QTest::newRow("overlong three-byte") << QByteArray("a\xE0\x80\xAF"
                                                       "b");
    QTest::newRow("overlong four-byte") << QByteArray("a\xF0\x8F\xBF\xBF"
                                                      "b");
    QTest::newRow("surrogate") << QByteArray("a\xED\xA0\x80"
                                             "b");
    QTest::newRow("above U+10FFFF") << QByteArray("a\xF4\x90\x80\x80"
                                                  "b");
    QTest::newRow("lead byte F5") << QByteArray("a\xF5\x80\x80\x80"
                                                "b");
    QTest::newRow("stray continuation") << QByteArray("a\x80"
                                                      "b");
    QTest::newRow("cut at the end") << QByteArray("ab\xE4\xBD");
    QTest::newRow("cut before ASCII") << QByteArray("\xE4\xBD"
                                                    "a");
    QTest::newRow("FF") << QByteArray("\xFF");
}

void JsonTest::textDecodesAsQtDoes()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(toQString(boost::json::string_view(bytes.constData(), size_t(bytes.size()))),
             QString::fromUtf8(bytes));
}

void JsonTest::textDecodesRandomBytesAsQtDoes()
{
    // Short strings over the bytes that matter (ASCII, continuation and every kind of lead).
    const unsigned char alphabet[] = {'a',  0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                      0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xBB, 0xF0, 0xF4, 0xF5, 0xFF};
    ShortBytes strings(12345, alphabet, 8);
    for (int round = 0; round < 20000; ++round) {
        const QByteArray bytes = strings.take();
        const QString mine
            = toQString(boost::json::string_view(bytes.constData(), size_t(bytes.size())));
        if (mine != QString::fromUtf8(bytes))
            QFAIL(qPrintable(
                QStringLiteral("differs for %1").arg(QString::fromLatin1(bytes.toHex(' ')))));
    }
}

void JsonTest::realsReadExactly_data()
{
    // Each text and the double nearest to it (the digits read exactly, as strtod does).
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("17 digits") << QByteArray("10850.054952830189") << 10850.054952830189;
    QTest::newRow("17 digits, small") << QByteArray("3999.3552330022917") << 3999.3552330022917;
    QTest::newRow("exponent") << QByteArray("-1.9934908051011654e+189") << -1.9934908051011654e+189;
    QTest::newRow("tiny") << QByteArray("2.1542687414875476e-293") << 2.1542687414875476e-293;
    QTest::newRow("60 digits") << QByteArray(
        "44444444444444444444444444444444444444444444444444444444440.048")
                               << 44444444444444444444444444444444444444444444444444444444440.048;
    QTest::newRow("zero with a huge exponent") << QByteArray("0e11111") << 0.0;
}

// A real read, written in its shortest form and read again is the same real: a document sent
// back carries exactly the values it came with.
void JsonTest::realsReadExactly()
{
    QFETCH(QByteArray, text);
    QFETCH(double, expected);
    const auto value = tryParseJson(std::string_view(text.constData(), std::size_t(text.size())));
    QVERIFY(value && value->is_double());
    QCOMPARE(value->as_double(), expected);
    const JsonArray list{*value};
    const std::string written = toJsonText(list);
    const auto again = tryParseJson(written);
    QVERIFY(again);
    QCOMPARE(*again, JsonValue(list));
    // Its digits split between two parts of an answer read as it arrives: the same real.
    const auto parts = parsedInParts(text, {text.size() / 2});
    QVERIFY(parts && parts->is_double());
    QCOMPARE(parts->as_double(), expected);
}

void JsonTest::fieldOfMissingKeyIsNull()
{
    const JsonObject object{{"a", 1}};
    QVERIFY(field(object, "b").is_null());
    QCOMPARE(field(object, "a").as_int64(), 1);
    QCOMPARE(toQString(fromQString(QStringLiteral("中文 ü"))), QStringLiteral("中文 ü"));
}

void JsonTest::asMapAndListOfMaps()
{
    QCOMPARE(asMap(parse(R"({"1":"a"})")), JsonObject({{"1", "a"}}));
    QVERIFY(asMap(parse("[1]")).empty());
    QVERIFY(asMap(parse("null")).empty());
    const auto list = listOfMaps(parse(R"([{"a":1}, 5, null])"));
    QCOMPARE(list.size(), size_t(3));
    QCOMPARE(list[0], JsonObject({{"a", 1}}));
    QVERIFY(list[1].empty() && list[2].empty());
    QVERIFY(listOfMaps(parse(R"({"a":1})")).empty());
}

void JsonTest::intValue_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("text 42") << R"("42")" << qint64(42);
    QTest::newRow("padded text") << R"("  7 ")" << qint64(7);
    QTest::newRow("real truncates") << "3.99" << qint64(3);
    QTest::newRow("negative real") << "-2.9" << qint64(-2);
    QTest::newRow("fraction text") << R"("3.99")" << qint64(0);
    QTest::newRow("hex text") << R"("0x1F")" << qint64(31);
    QTest::newRow("signed text") << R"("-12")" << qint64(-12);
    QTest::newRow("true") << "true" << qint64(0);
    QTest::newRow("null") << "null" << qint64(0);
    QTest::newRow("letters") << R"("abc")" << qint64(0);
    QTest::newRow("huge real saturates") << "1e300" << std::numeric_limits<qint64>::max();
    QTest::newRow("huge negative real saturates") << "-1e300" << std::numeric_limits<qint64>::min();
    QTest::newRow("overflowing text") << R"("99999999999999999999")" << qint64(0);
}

void JsonTest::intValue()
{
    QFETCH(QString, json);
    QFETCH(qint64, expected);
    QCOMPARE(taliro::intValue(parse(json.toUtf8().constData())), expected);
}

void JsonTest::parseAppDateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("utc");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime local(QDate(2024, 5, 1), QTime(8, 30, 15), Qt::LocalTime);
    QTest::newRow("space, local") << "2024-05-01 08:30:15" << true << false << local;
    QTest::newRow("T and Z") << "2024-05-01T08:30:15Z" << true << true
                             << QDateTime(QDate(2024, 5, 1), QTime(8, 30, 15), QTimeZone::utc());
    QTest::newRow("offset") << "2024-05-01T08:30:15+08:00" << true << true
                            << QDateTime(QDate(2024, 5, 1), QTime(0, 30, 15), QTimeZone::utc());
    QTest::newRow("compact") << "20240501T083015" << true << false << local;
    QTest::newRow("date only") << "2024-05-01" << true << false
                               << QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::LocalTime);
    QTest::newRow("hour 24 rolls over") << "2024-05-01 24:00:00" << true << false
                                        << QDateTime(QDate(2024, 5, 2), QTime(0, 0), Qt::LocalTime);
    QTest::newRow("empty") << "" << false << false << QDateTime();
    QTest::newRow("word") << "yesterday" << false << false << QDateTime();
}

void JsonTest::parseAppDateTime()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(bool, utc);
    QFETCH(QDateTime, expected);
    const auto parsed = taliro::parseAppDateTime(jsonText(text));
    QCOMPARE(parsed.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(parsed->isUtc, utc);
    QCOMPARE(parsed->toQDateTime().toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
}

// The form servers write is read without the pattern: the same text with a blank for its "T"
// (which only the pattern reads) gives the same point in time.
void JsonTest::commonFormReadsAsThePatternDoes_data()
{
    QTest::addColumn<QString>("text");
    for (const char* text :
         {"2024-05-01T08:30:15Z", "2024-05-01T08:30:15z", "2024-05-01T08:30:15+08:00",
          "2024-05-01T08:30:15-05:30", "2024-05-01T08:30:15.5Z",
          "2024-05-01T08:30:15.123456789+01:00", "2024-05-01T08:30:15", "2024-05-01T08:30:15.25",
          "2024-13-40T25:61:61Z", "0001-01-01T00:00:00Z", "2024-05-01T08:30:15+0800",
          "2024-05-01T08:30:15 Z", "2024-05-01T08:30:15.Z", "+2024-05-01T08:30:15Z",
          "2024-05-01T08:30", "2024-05-01T08:30:15+08"})
        QTest::newRow(text) << QString::fromLatin1(text);
}

void JsonTest::commonFormReadsAsThePatternDoes()
{
    QFETCH(QString, text);
    QString blank = text;
    blank[blank.indexOf(u'T')] = u' ';
    QCOMPARE(taliro::parseAppDateTime(jsonText(text)), taliro::parseAppDateTime(jsonText(blank)));
    QVERIFY(taliro::parseAppDateTime(jsonText(text)).has_value()
            || text.endsWith(QLatin1String(".Z")));
}

// Local times keep their wall-clock reading on the days the clocks change.
void JsonTest::localTimeAcrossClockChange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("wallClock");
    QTest::newRow("spring forward day") << "2024-03-31 10:00:00" << QTime(10, 0);
    QTest::newRow("fall back day") << "2024-10-27 10:00:00" << QTime(10, 0);
}

void JsonTest::localTimeAcrossClockChange()
{
    QFETCH(QString, text);
    QFETCH(QTime, wallClock);
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const auto parsed = taliro::parseAppDateTime(jsonText(text));
    const QTime seen = parsed ? parsed->toQDateTime().toLocalTime().time() : QTime();
    if (saved.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
    QVERIFY(parsed.has_value());
    QCOMPARE(seen, wallClock);
}

// A local time in the hour the clocks skip or repeat is placed as mktime places it; a text with
// its own zone is read in that zone.
void JsonTest::localTimeInClockChangeHour_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expectedUtc");
    QTest::addColumn<QTime>("localWallClock");
    QTest::addColumn<bool>("local");

    QTest::newRow("New York, skipped hour") << QByteArray("America/New_York") << "2024-03-10 02:30"
                                            << "2024-03-10T07:30:00Z" << QTime(3, 30) << true;
    QTest::newRow("New York, start of the gap")
        << QByteArray("America/New_York") << "2024-03-10T02:00:00"
        << "2024-03-10T07:00:00Z" << QTime(3, 0) << true;
    QTest::newRow("New York, repeated hour") << QByteArray("America/New_York") << "2024-11-03 01:30"
                                             << "2024-11-03T05:30:00Z" << QTime(1, 30) << true;
    QTest::newRow("New York, own offset in the gap")
        << QByteArray("America/New_York") << "2024-03-10 02:30-05:00"
        << "2024-03-10T07:30:00Z" << QTime(3, 30) << false;
    QTest::newRow("New York, second occurrence by offset")
        << QByteArray("America/New_York") << "2024-11-03T01:30:00-05:00"
        << "2024-11-03T06:30:00Z" << QTime(1, 30) << false;
    QTest::newRow("New York, UTC in the gap")
        << QByteArray("America/New_York") << "2024-03-10 02:30Z"
        << "2024-03-10T02:30:00Z" << QTime(21, 30) << false;

    QTest::newRow("Berlin, skipped hour") << QByteArray("Europe/Berlin") << "2024-03-31 02:30"
                                          << "2024-03-31T01:30:00Z" << QTime(3, 30) << true;
    QTest::newRow("Berlin, repeated hour") << QByteArray("Europe/Berlin") << "2024-10-27 02:30:00"
                                           << "2024-10-27T00:30:00Z" << QTime(2, 30) << true;
    QTest::newRow("Berlin, own offset in the repeated hour")
        << QByteArray("Europe/Berlin") << "2024-10-27T02:30:00+01:00"
        << "2024-10-27T01:30:00Z" << QTime(2, 30) << false;
    QTest::newRow("Berlin, own offset in the gap")
        << QByteArray("Europe/Berlin") << "20240331T0230+0200"
        << "2024-03-31T00:30:00Z" << QTime(1, 30) << false;

    QTest::newRow("Shanghai, skipped midnight") << QByteArray("Asia/Shanghai") << "1940-06-01 00:00"
                                                << "1940-05-31T16:00:00Z" << QTime(1, 0) << true;
    QTest::newRow("Shanghai, date only on the change day")
        << QByteArray("Asia/Shanghai") << "1940-06-01"
        << "1940-05-31T16:00:00Z" << QTime(1, 0) << true;
    QTest::newRow("Shanghai, repeated hour") << QByteArray("Asia/Shanghai") << "1940-10-12 23:30"
                                             << "1940-10-12T14:30:00Z" << QTime(23, 30) << true;
    QTest::newRow("Shanghai, own offset") << QByteArray("Asia/Shanghai") << "1940-06-01T00:30+08:00"
                                          << "1940-05-31T16:30:00Z" << QTime(1, 30) << false;
}

void JsonTest::localTimeInClockChangeHour()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    QFETCH(QString, expectedUtc);
    QFETCH(QTime, localWallClock);
    QFETCH(bool, local);

    const LocalZone inZone(zone);
    const auto parsed = taliro::parseAppDateTime(jsonText(text));
    QVERIFY(parsed.has_value());
    QCOMPARE(parsed->isUtc, !local);
    const QDateTime at = parsed->toQDateTime();
    QCOMPARE(at.toUTC().toString(Qt::ISODate), expectedUtc);
    QCOMPARE(at.toLocalTime().time(), localWallClock);
    if (local) {
        // The same wall-clock fields handed to mktime ("yyyy-MM-dd" and an optional "HH:mm[:ss]").
        const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
        const QString clock = text.mid(11);
        const QTime time = clock.isEmpty() ? QTime(0, 0) : QTime::fromString(clock, Qt::ISODate);
        QVERIFY(date.isValid() && time.isValid());
        QCOMPARE(at.toSecsSinceEpoch(), mktimeSeconds(date, time));
    }
}

void JsonTest::splitTags_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("every separator")
        << QStringLiteral("  甲、乙,丙，丁;戊  ") << QStringList{"甲", "乙", "丙", "丁", "戊"};
    QTest::newRow("two spaces") << QStringLiteral("a  b") << QStringList{"a", "b"};
    QTest::newRow("ideographic and no-break space")
        << QStringLiteral("甲\u3000乙\u00a0丙") << QStringList{"甲", "乙", "丙"};
    QTest::newRow("separators only") << QStringLiteral("、 ,;，") << QStringList{};
    QTest::newRow("duplicates stay") << QStringLiteral("a,a") << QStringList{"a", "a"};
    QTest::newRow("full-width semicolon is not one")
        << QStringLiteral("a；b") << QStringList{"a；b"};
}

void JsonTest::splitTags()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(taliro::splitTags(text), expected);
}

void JsonTest::displayNameAndRoleName()
{
    QCOMPARE(displayName(JsonObject{{"account", "u1"}}), QStringLiteral("u1"));
    QCOMPARE(displayName(JsonObject{}), QStringLiteral("用户"));
    QCOMPARE(displayName(JsonObject{{"name", ""}, {"account", "u1"}}), QString());
    QCOMPARE(displayName(JsonObject{{"name", nullptr}, {"account", "u1"}}), QStringLiteral("u1"));
    QCOMPARE(roleName(QStringLiteral("tenant_admin")), QStringLiteral("企业负责人"));
    QCOMPARE(roleName(QStringLiteral("advisor")), QStringLiteral("班主任"));
    QCOMPARE(roleName(QStringLiteral("ghost")), QStringLiteral("ghost"));
    QCOMPARE(roleName(QString()), QString());
}

void JsonTest::failureText_data()
{
    // How the failure was raised: 0 a foreign std::exception, 1 the client's own, 2 nothing at
    // all (a null pointer), 3 something that is no exception.
    QTest::addColumn<QString>("thrown");
    QTest::addColumn<int>("kind");
    QTest::addColumn<FailureWording>("wording");
    QTest::addColumn<QString>("expected");
    const auto readable = FailureWording::readable;
    const auto message = FailureWording::message;
    QTest::newRow("plain, prefix dropped") << "Exception: broken" << 0 << readable << "broken";
    QTest::newRow("own exception") << " 保存失败 " << 1 << readable << "保存失败";
    QTest::newRow("long text is cut")
        << QString(300, u'x') << 1 << readable << QString(180, u'x') + "...";
    QTest::newRow("audio hint, any case")
        << "model rejects AUDIO_URL parts" << 0 << readable
        << QStringLiteral("语音转文字不可用：当前模型不支持音频识别，请在Taliro总后台配置专用 ASR "
                          "或支持音频输入的豆包模型。");
    QTest::newRow("message: plain as it stands")
        << "Exception: broken" << 0 << message << "Exception: broken";
    QTest::newRow("message: own as it stands") << " 保存失败 " << 1 << message << " 保存失败 ";
    QTest::newRow("message: long text kept")
        << QString(300, u'x') << 1 << message << QString(300, u'x');
    QTest::newRow("no failure, readable") << QString() << 2 << readable << QString();
    QTest::newRow("no failure, message") << QString() << 2 << message << QString();
    QTest::newRow("not an exception, readable")
        << QString() << 3 << readable << QStringLiteral("未知错误");
    QTest::newRow("not an exception, message")
        << QString() << 3 << message << QStringLiteral("未知错误");
}

void JsonTest::failureText()
{
    QFETCH(QString, thrown);
    QFETCH(int, kind);
    QFETCH(FailureWording, wording);
    QFETCH(QString, expected);
    std::exception_ptr error;
    if (kind == 0)
        error = std::make_exception_ptr(PlainError(thrown.toStdString()));
    else if (kind == 1)
        error = std::make_exception_ptr(TextException(thrown));
    else if (kind == 3)
        error = std::make_exception_ptr(42);
    QCOMPARE(taliro::failureText(error, wording), expected);
    if (kind == 3)
        QCOMPARE(taliro::failureText(error, wording, QStringLiteral("Unknown error")),
                 QStringLiteral("Unknown error"));
}

void JsonTest::firstMapWhereOrNull()
{
    const std::vector<JsonObject> list{{{"id", 1}}, {{"id", 2}}, {{"id", 2}, {"second", true}}};
    const auto* hit = taliro::firstMapWhereOrNull(
        list, [](const JsonObject& m) { return taliro::intValue(field(m, "id")) == 2; });
    QVERIFY(hit == &list[1]);
    QVERIFY(!taliro::firstMapWhereOrNull({}, [](const JsonObject&) { return true; }));
}

int runJsonTest(int argc, char** argv)
{
    if (const char* probe = std::getenv("TALIRO_SANITIZER_PROBE"))
        return runSanitizerProbe(probe);
    QCoreApplication app(argc, argv);
    JsonTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "json_test.moc"
