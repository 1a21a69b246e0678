// The workspace document kept by its sections: read from text in parts of any size, it is the
// object a whole parse gives; read again, a section whose text did not change is the very same
// section and one that changed is read anew; a text that is not one JSON object fails as a
// client's answer would (not JSON, not UTF-8, or cut short).

#include "core/contracts/workspace_bootstrap_contract.h"
#include "core/json/json.h"
#include "core/json/sectioned_json_reader.h"
#include "core/json/small_block_resource.h"
#include "test_classes.h"

#include <QCoreApplication>

#include <QTest>

#include <random>

using namespace taliro;

namespace {

using Clock = SectionedJsonReader::Clock;

// `text` read in parts of `part` bytes (all at once when 0), each part stepped with a deadline
// already gone, so that every step does only its least.
std::optional<SectionedDocument> readInParts(SectionedJsonReader& reader, std::string_view text,
                                             std::size_t part)
{
    const std::size_t size = part ? part : std::max<std::size_t>(text.size(), 1);
    for (std::size_t at = 0; at < text.size(); at += size) {
        reader.append(text.substr(at, size));
        int steps = 0;
        while (reader.step(Clock::time_point::min())) {
            if (++steps > 100000)
                return std::nullopt;  // no progress: fails the comparison below
        }
    }
    return reader.finish();
}

std::optional<SectionedDocument> read(std::string_view text, std::size_t part = 0,
                                      WorkspaceDocument previous = {})
{
    SectionedJsonReader reader(std::move(previous));
    return readInParts(reader, text, part);
}

std::string largeList(const char* key, int records, const char* note)
{
    std::string text = "\"" + std::string(key) + "\":[";
    for (int i = 0; i < records; ++i) {
        if (i)
            text += ',';
        text += R"({"id":"r)" + std::to_string(i) + R"(","name":"记录 )" + std::to_string(i)
            + R"(","note":")" + note + R"("})";
    }
    return text + "]";
}

}  // namespace

class SectionedDocumentTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsAsAWholeParse_data();
    void readsAsAWholeParse();
    void failsAsAnAnswerWould_data();
    void failsAsAnAnswerWould();
    void unchangedSectionsAreKept();
    void aLongSectionIsReadInSteps();
    void documentsShareTheirSections();
    void stampsTellWhetherTheSectionsChanged();
    void largeSectionsAreTakenApartInTurns();
    void normalisedSectionsAreKeptWhenTheirSourcesAreAlike();
};

void SectionedDocumentTest::readsAsAWholeParse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("sections of every kind")
        << QByteArray(R"({"users":[{"id":"u1","name":"林晓"}],"count":12,"ratio":-1.5e-3,)"
                      R"("flag":true,"none":null,"off":false,"title":"星河 \"教育\"","empty":{},)"
                      R"("list":[],"nested":{"a":[1,{"b":"]}"}]}})");
    QTest::newRow("white space everywhere")
        << QByteArray(" \r\n{ \"a\" :\t[ 1 , 2 ] ,\n\"b\" : \"x\" , \"c\" : 7 \n} \n");
    QTest::newRow("escaped and non-ASCII keys")
        << QByteArray(R"({"a\"b":1,"\u7528\u6237":2,"名单":[3],"tab\tkey":4})");
    QTest::newRow("a repeated key: the last value, in the first place")
        << QByteArray(R"({"a":1,"b":2,"a":{"c":3}})");
    QTest::newRow("brackets and escapes inside strings")
        << QByteArray(R"({"a":"}]{[\\","b":["\\\"]",{"c":"\\"}],"d":"\\\\\""})");
    QTest::newRow("an empty object") << QByteArray("{}");
    QTest::newRow("an array, read whole as data") << QByteArray("[1,{\"a\":2}]");
    QTest::newRow("a string, read whole as data") << QByteArray(R"("ok")");
    QTest::newRow("a number, read whole as data") << QByteArray("42");
    QTest::newRow("blank") << QByteArray(" \n\t ");
}

// The same object a whole parse gives (a value that is no object as the answer's "data"), for
// parts of one byte, a few bytes and the whole.
void SectionedDocumentTest::readsAsAWholeParse()
{
    QFETCH(QByteArray, text);
    const std::string_view view(text.constData(), std::size_t(text.size()));
    const std::optional<JsonValue> whole = tryParseJson(view);
    JsonObject expected;
    if (whole && whole->is_object())
        expected = whole->as_object();
    else if (whole)
        expected["data"] = *whole;
    for (const std::size_t part : {std::size_t(1), std::size_t(3), std::size_t(0)}) {
        const std::optional<SectionedDocument> document = read(view, part);
        QVERIFY2(document, qPrintable(QStringLiteral("parts of %1").arg(part)));
        QCOMPARE(JsonValue(document->toObject()), JsonValue(expected));
        // In the order of the text, every section in storage of its own.
        std::vector<std::string> keys;
        for (const auto& entry : document->entries())
            keys.push_back(entry.key);
        std::vector<std::string> expectedKeys;
        for (const auto& member : expected)
            expectedKeys.emplace_back(member.key());
        QCOMPARE(keys, expectedKeys);
    }
}

void SectionedDocumentTest::failsAsAnAnswerWould_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("failure");  // "format", "utf8" or "early"
    QTest::newRow("a page") << QByteArray("<html>网关错误</html>") << "format";
    QTest::newRow("a page after a section") << QByteArray(R"({"a":1<html>)") << "format";
    QTest::newRow("a value missing") << QByteArray(R"({"a":})") << "format";
    QTest::newRow("a key without quotes") << QByteArray(R"({a:1})") << "format";
    QTest::newRow("two documents") << QByteArray(R"({"a":1} {"b":2})") << "format";
    QTest::newRow("a broken section") << QByteArray(R"({"a":[1,,2],"b":3})") << "format";
    QTest::newRow("a bad literal") << QByteArray(R"({"a":trux})") << "format";
    QTest::newRow("a broken character in a section")
        << QByteArray("{\"a\":[\"\xE4\xBD\"],\"b\":1}") << "utf8";
    QTest::newRow("a broken character in a key") << QByteArray("{\"\xff\":1}") << "utf8";
    QTest::newRow("a broken character after the end") << QByteArray("{\"a\":1}<\xff>") << "utf8";
    QTest::newRow("ends inside a section") << QByteArray(R"({"a":[1,2)") << "early";
    QTest::newRow("ends inside a key") << QByteArray(R"({"users":[],"na)") << "early";
    QTest::newRow("ends after a comma") << QByteArray(R"({"a":1,)") << "early";
    QTest::newRow("ends inside a number") << QByteArray(R"({"a":12)") << "early";
    QTest::newRow("an array that ends early") << QByteArray(R"([1,2)") << "early";
}

void SectionedDocumentTest::failsAsAnAnswerWould()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, failure);
    const std::string_view view(text.constData(), std::size_t(text.size()));
    for (const std::size_t part : {std::size_t(1), std::size_t(0)}) {
        SectionedJsonReader reader;
        QVERIFY(!readInParts(reader, view, part));
        QCOMPARE(reader.endedEarly(), failure == QLatin1String("early"));
        QCOMPARE(reader.endedEarly(), isTruncatedJson(view));
        if (!reader.endedEarly())
            QCOMPARE(reader.validUtf8(), failure != QLatin1String("utf8"));
    }
}

// Read against the document before, a section of the same text is that very section (not parsed
// again), a changed one is new; the document is what a whole parse of the new text gives.
void SectionedDocumentTest::unchangedSectionsAreKept()
{
    const std::string before = "{" + largeList("users", 2000, "同样的人") + ","
        + largeList("notifications", 500, "第一版") + R"(,"tenantSettings":{"name":"星河"}})";
    const std::string after = "{" + largeList("users", 2000, "同样的人") + ","
        + largeList("notifications", 500, "第二版") + R"(,"tenantSettings":{"name":"星河"}})";
    const auto first = std::make_shared<const SectionedDocument>(*read(before, 4096));
    QCOMPARE(first->size(), std::size_t(3));

    SectionedJsonReader reader(first);
    const std::optional<SectionedDocument> second = readInParts(reader, after, 1000);
    QVERIFY(second);
    QCOMPARE(reader.sectionsKept(), 2);
    QCOMPARE(reader.sectionsRead(), 1);
    QCOMPARE(second->section("users"), first->section("users"));
    QCOMPARE(second->section("tenantSettings"), first->section("tenantSettings"));
    QVERIFY(second->section("notifications") != first->section("notifications"));
    QCOMPARE(JsonValue(second->toObject()), *tryParseJson(after));

    // A section of the same length with other bytes is read anew; one the document before did
    // not have (or had under another key) is read.
    std::string swapped = after;
    swapped.replace(swapped.find("星河"), std::string("星河").size(), "银河");
    SectionedJsonReader again(std::make_shared<const SectionedDocument>(*second));
    const std::optional<SectionedDocument> third = readInParts(again, swapped, 0);
    QVERIFY(third);
    QCOMPARE(again.sectionsRead(), 1);
    QVERIFY(third->section("tenantSettings") != second->section("tenantSettings"));
    QCOMPARE(textOf(field(third->field("tenantSettings").as_object(), "name")),
             QStringLiteral("银河"));
    // A section made by the client (no text to compare) is always read from the answer.
    SectionedDocument edited = *first;
    edited.set("users", JsonValue(JsonArray{}));
    SectionedJsonReader fromEdited(std::make_shared<const SectionedDocument>(edited));
    QVERIFY(readInParts(fromEdited, before, 0));
    QCOMPARE(fromEdited.sectionsRead(), 1);
    QCOMPARE(fromEdited.sectionsKept(), 2);
}

// Each step returns once its time is spent, also inside one long section: a deadline gone
// lets a step read only a slice, so a large document takes many steps.
void SectionedDocumentTest::aLongSectionIsReadInSteps()
{
    const std::string text = "{" + largeList("groupMessages", 20000, "一条消息") + "}";
    SectionedJsonReader reader;
    reader.append(text);
    int steps = 1;
    while (reader.step(Clock::time_point::min()))
        ++steps;
    QVERIFY2(steps > 20, qPrintable(QString::number(steps)));
    const std::optional<SectionedDocument> document = reader.finish();
    QVERIFY(document);
    QCOMPARE(field(*document, "groupMessages").as_array().size(), std::size_t(20000));
}

void SectionedDocumentTest::documentsShareTheirSections()
{
    const SectionedDocument document(
        *tryParseJson(R"({"plans":[{"id":"p1"}],"users":[],"tenantSettings":{"a":1}})")
             ->if_object());
    SectionedDocument changes;
    changes.set("plans", JsonValue(JsonArray{JsonObject{{"id", "p2"}}}));
    changes.set("added", JsonValue(true));
    const SectionedDocument next = document.withSectionsOf(changes);
    QCOMPARE(next.section("plans"), changes.section("plans"));
    QCOMPARE(next.section("users"), document.section("users"));
    QCOMPARE(next.entries().back().key, std::string("added"));
    QCOMPARE(next.entries().front().key, std::string("plans"));  // replaced in its place
    const SectionedDocument part = next.only({"users", "missing", "tenantSettings"});
    QCOMPARE(part.size(), std::size_t(2));
    QCOMPARE(part.section("tenantSettings"), document.section("tenantSettings"));
    QVERIFY(part.field("plans").is_null());
}

// A stamp matches a document holding the very sections stamped, whatever else it holds; a new
// value, a section gone or come, or a freed section whose memory a new one took does not.
void SectionedDocumentTest::stampsTellWhetherTheSectionsChanged()
{
    SectionStamp stamp({"users", "contactUsers"});
    auto document = std::make_shared<SectionedDocument>(
        *tryParseJson(R"({"users":[{"id":"u1"}],"plans":[]})")->if_object());
    QVERIFY(!stamp.matches(*document));  // nothing stamped yet
    stamp.stamp(*document);
    QVERIFY(stamp.matches(*document));

    SectionedDocument otherPlans = *document;
    otherPlans.set("plans", JsonValue(JsonArray{JsonObject{{"id", "p1"}}}));
    QVERIFY(stamp.matches(otherPlans));
    SectionedDocument sameText = otherPlans;
    sameText.set("users", JsonValue(JsonArray{JsonObject{{"id", "u1"}}}));
    QVERIFY(!stamp.matches(sameText));  // alike, but not the same section
    SectionedDocument contactsCame = otherPlans;
    contactsCame.set("contactUsers", JsonValue(JsonArray{}));
    QVERIFY(!stamp.matches(contactsCame));
    SectionedDocument usersGone = otherPlans;
    usersGone.erase("users");
    QVERIFY(!stamp.matches(usersGone));

    // Freed: a section made now may lie where the stamped one lay.
    otherPlans = SectionedDocument();
    sameText = SectionedDocument();
    contactsCame = SectionedDocument();
    usersGone = SectionedDocument();
    const DocumentSection* stamped = document->section("users").get();
    document.reset();
    for (int i = 0; i < 64; ++i) {
        SectionedDocument next;
        next.set("users", JsonValue(JsonArray{}));
        QVERIFY(!stamp.matches(next));
        if (next.section("users").get() == stamped)
            break;  // the very address: still told apart
    }
}

// A document let go of gives its memory back, a large list a share per turn of the event loop
// (taking apart fifty thousand records at once would hold the thread for tens of milliseconds).
void SectionedDocumentTest::largeSectionsAreTakenApartInTurns()
{
    QCoreApplication::processEvents();
    const std::size_t before = SmallBlockResource::mappedBytes();
    std::optional<SectionedDocument> document
        = read("{" + largeList("users", 50000, "一位成员") + R"(,"tenantSettings":{"a":1}})", 0);
    QVERIFY(document);
    const std::size_t held = SmallBlockResource::mappedBytes();
    QVERIFY2(held > before + 4 * 1024 * 1024, qPrintable(QString::number(held - before)));
    document.reset();
    QVERIFY(SmallBlockResource::mappedBytes() > before + (held - before) / 2);
    int turns = 0;
    while (SmallBlockResource::mappedBytes() > before + SmallBlockResource::kSharedBytes
           && turns < 10000) {
        QCoreApplication::processEvents();
        ++turns;
    }
    QVERIFY2(turns > 5, qPrintable(QString::number(turns)));
    QVERIFY(SmallBlockResource::mappedBytes() <= before + SmallBlockResource::kSharedBytes);
}

// The compatibility keys are written as sections; written again from sources that read alike,
// each is the section of the document before.
void SectionedDocumentTest::normalisedSectionsAreKeptWhenTheirSourcesAreAlike()
{
    const char* text
        = R"({"workspaceAuthorization":{"moduleIds":["messages"],"actionIds":["a.view"],)"
          R"("dataScope":"tenant"},"currentUser":{"id":"u1","role":"teacher"},"notifications":[]})";
    const JsonObject object = *tryParseJson(text)->if_object();
    const SectionedDocument first = normalizeWorkspaceSections(SectionedDocument(object));
    QCOMPARE(JsonValue(first.toObject()),
             JsonValue(normalizeWorkspaceBootstrap(JsonValue(object))));
    const SectionedDocument second = normalizeWorkspaceSections(SectionedDocument(object), &first);
    for (const char* key :
         {"availableModules", "permissions", "dataScope", "resourceScope", "currentUser"})
        QCOMPARE(second.section(key), first.section(key));
    JsonObject changed = object;
    changed["workspaceAuthorization"].as_object()["actionIds"] = JsonArray{"b.view"};
    const SectionedDocument third = normalizeWorkspaceSections(SectionedDocument(changed), &second);
    QVERIFY(third.section("permissions") != second.section("permissions"));
    QVERIFY(third.section("currentUser") != second.section("currentUser"));
    QCOMPARE(third.section("availableModules"), second.section("availableModules"));
}

int runSectionedDocumentTest(int argc, char** argv)
{
    return taliro::testing::runAsQTestMain<QCoreApplication, SectionedDocumentTest>(argc, argv);
}

#include "sectioned_document_test.moc"
