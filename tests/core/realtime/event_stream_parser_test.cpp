/*
 * Feeds byte streams to EventStreamParser and compares the blocks and the status it returns with
 * fixed expectations. Data rows pair a stream with its expected blocks, parseInChunks cuts the
 * stream at given offsets and feeds the pieces to one parser, and render turns the blocks into
 * strings that QCOMPARE can print. The central rule is that the place of a cut never changes the
 * result, so the chunking and limit tests repeat each row with the cut at one position after
 * another. Two further tests drive a parser by hand, because they look at the state between feeds.
 */
#include "core/realtime/event_stream_parser.h"

#include <QTest>

using namespace taliro;

namespace {

// Blocks as one comparable text: "type|id|data" per block, data line feeds shown as "\n".
QStringList render(const std::vector<EventStreamBlock>& blocks)
{
    QStringList out;
    for (const EventStreamBlock& block : blocks)
        out.push_back(block.eventType + u'|' + block.id + u'|'
                      + QString(block.data).replace(u'\n', QLatin1String("\\n")));
    return out;
}

// Cuts are ascending offsets into the whole stream, not chunk lengths. The rest after the last cut
// is fed separately, so an empty list means one single feed. For "abcd" with cuts {1, 3} the feeds
// are "a", "bc" and "d".
QStringList parseInChunks(const QByteArray& bytes, const QList<qsizetype>& cuts,
                          EventStreamParser::Status* status = nullptr,
                          qsizetype maxLine = EventStreamParser::kDefaultLimit,
                          qsizetype maxBlock = EventStreamParser::kDefaultLimit)
{
    EventStreamParser parser(maxLine, maxBlock);
    std::vector<EventStreamBlock> blocks;
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        // sliced() requires a range inside the array, so a cut must be neither smaller than the
        // one before nor larger than the stream.
        parser.feed(QByteArrayView(bytes).sliced(from, cut - from), blocks);
        from = cut;
    }
    // Only the status of this last feed is handed out. A limit exceeded in an earlier chunk still
    // shows up here because a failed parser keeps its failure, which failureIsFinalUntilReset
    // checks.
    const EventStreamParser::Status last = parser.feed(QByteArrayView(bytes).sliced(from), blocks);
    if (status)
        *status = last;
    return render(blocks);
}

}  // namespace

class EventStreamParserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void anyChunkingGivesTheSameBlocks_data();
    void anyChunkingGivesTheSameBlocks();
    void crAtChunkEndAndLfAtNextStartAreOneLineEnd();
    void limits_data();
    void limits();
    void failureIsFinalUntilReset();
};

void EventStreamParserTest::anyChunkingGivesTheSameBlocks_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("LF") << QByteArray("id: 1\nevent: business-update\ndata: {}\n\n")
                        << QStringList{"business-update|1|{}"};
    // The second block comes out with an empty id: the 1 belongs to the first block alone.
    QTest::newRow("CRLF") << QByteArray("id: 1\r\ndata: a\r\n\r\ndata: b\r\n\r\n")
                          << QStringList{"|1|a", "||b"};
    QTest::newRow("lone CR") << QByteArray("id: 1\rdata: a\r\rdata: b\r\r")
                             << QStringList{"|1|a", "||b"};
    // CR LF, CR and LF each end one data line here; the final CR LF stands on a line of its own
    // and closes the block.
    QTest::newRow("mixed line ends")
        << QByteArray("data: a\r\ndata: b\rdata: c\n\r\n") << QStringList{"||a\\nb\\nc"};
    // The first CR ends the data line. The second CR forms one line end with the LF, and the empty
    // line before it closes the block.
    QTest::newRow("CR CR is an empty line")
        << QByteArray("data: a\r\r\ndata: b\n\n") << QStringList{"||a", "||b"};
    QTest::newRow("data lines joined by LF")
        << QByteArray("data: {\"a\":\ndata: 1}\n\n") << QStringList{"||{\"a\":\\n1}"};
    // At most one space after the colon is removed, so "  y" keeps one. "data" and "data:" each
    // add an empty line, which gives x, " y", "" and "" joined by three line feeds.
    QTest::newRow("value without space, with two spaces, empty")
        << QByteArray("data:x\ndata:  y\ndata\ndata:\n\n") << QStringList{"||x\\n y\\n\\n"};
    QTest::newRow("colon only splits once")
        << QByteArray("data: a: b:c\n\n") << QStringList{"||a: b:c"};
    // Field names are case-sensitive, so "Data" is unknown. "event" without a colon is a known
    // field with an empty value and leaves the type empty.
    QTest::newRow("comments and unknown fields skipped")
        << QByteArray(": hello\nretry: 5\nData: no\nevent\ndata: x\n: bye\n\n")
        << QStringList{"||x"};
    // The type and id of the block without data are discarded with it and do not leak into the
    // next one.
    QTest::newRow("block without data not reported")
        << QByteArray("event: business-update\nid: 9\n\ndata: x\n\n") << QStringList{"||x"};
    QTest::newRow("state reset between blocks")
        << QByteArray("id: 1\nevent: ping\ndata: a\n\ndata: b\n\n")
        << QStringList{"ping|1|a", "||b"};
    QTest::newRow("last field wins")
        << QByteArray("id: 1\nid: 2\nevent: a\nevent: b\ndata: x\n\n") << QStringList{"b|2|x"};
    QTest::newRow("unfinished last block dropped")
        << QByteArray("data: a\n\ndata: b\n") << QStringList{"||a"};
    QTest::newRow("unfinished last line dropped")
        << QByteArray("data: a\n\ndata: b") << QStringList{"||a"};
    QTest::newRow("two and four byte characters")
        << QByteArray("data: \xE4\xB8\xAD\xF0\x9F\x98\x80\n\n")
        << QStringList{QStringLiteral("||中😀")};
    // The literal is split because a hex escape takes in as many hex digits as follow, and the b
    // would become part of it.
    QTest::newRow("invalid UTF-8 becomes U+FFFD") << QByteArray("data: a\xFF"
                                                                "b\n\n")
                                                  << QStringList{QStringLiteral("||a\uFFFDb")};
    // A cut right after a truncated character must not swallow the line end that follows.
    QTest::newRow("truncated character before a line end")
        << QByteArray("data: x\xE4\xB8\n\ndata: y\n\n")
        << QStringList{QStringLiteral("||x\uFFFD\uFFFD"), "||y"};
    // Each byte of an unfinished sequence becomes its own U+FFFD, so F0 9F 98 gives three and not
    // one for the whole character.
    QTest::newRow("truncated four-byte character before text")
        << QByteArray("data: \xF0\x9F\x98"
                      "a\n\n")
        << QStringList{QStringLiteral("||\uFFFD\uFFFD\uFFFDa")};
    QTest::newRow("stray continuation bytes")
        << QByteArray("data: \x80\xBF\xC3\n\n")
        << QStringList{QStringLiteral("||\uFFFD\uFFFD\uFFFD")};
    // Lead bytes followed by another lead byte and stray continuation bytes count alike: eight
    // bytes, eight U+FFFD, and the a after them survives.
    QTest::newRow("unfinished sequences in a row")
        << QByteArray("data: \x8c\xb6\x9b\xdd\xc5\xf2\xf5\xa0"
                      "a\n\n")
        << QStringList{"||" + QString(8, QChar(0xFFFD)) + "a"};
    QTest::newRow("byte order mark at start skipped") << QByteArray("\xEF\xBB\xBF"
                                                                    "data: x\n\n")
                                                      << QStringList{"||x"};
    QTest::newRow("byte order mark later kept")
        << QByteArray("data: \xEF\xBB\xBFx\n\n") << QStringList{QStringLiteral("||\uFEFFx")};
}

// Every cut into two chunks and a byte-by-byte feed give what one feed gives: characters,
// CR LF pairs and field names may be split anywhere.
void EventStreamParserTest::anyChunkingGivesTheSameBlocks()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, expected);

    // The uncut feed comes first, so a plain parsing error fails here and a failure further down
    // points to the chunking.
    QCOMPARE(parseInChunks(stream, {}), expected);
    for (qsizetype cut = 1; cut < stream.size(); ++cut)
        QVERIFY2(parseInChunks(stream, {cut}) == expected,
                 qPrintable(QStringLiteral("cut at %1").arg(cut)));
    QList<qsizetype> everyByte;
    // Cuts at 1 to size - 1 leave exactly one byte for each feed, the last one included.
    for (qsizetype cut = 1; cut < stream.size(); ++cut)
        everyByte.push_back(cut);
    QCOMPARE(parseInChunks(stream, everyByte), expected);
}

void EventStreamParserTest::crAtChunkEndAndLfAtNextStartAreOneLineEnd()
{
    // Read as two line ends, the LF would end the block after its first half.
    EventStreamParser parser;
    std::vector<EventStreamBlock> blocks;
    QCOMPARE(parser.feed("data: {\"eventId\":\r", blocks), EventStreamParser::Status::Ok);
    QCOMPARE(parser.feed("\ndata: \"a\"}\r", blocks), EventStreamParser::Status::Ok);
    // Two lines have ended by now but no empty line has come, so nothing may be reported yet.
    QVERIFY(blocks.empty());
    // The leading LF completes the CR of the previous feed; the CR LF after it is the empty line
    // that ends the block.
    QCOMPARE(parser.feed("\n\r\n", blocks), EventStreamParser::Status::Ok);
    QCOMPARE(render(blocks), QStringList{"||{\"eventId\":\\n\"a\"}"});
}

void EventStreamParserTest::limits_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("maxLine");
    QTest::addColumn<int>("maxBlock");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("expected");

    const int ok = int(EventStreamParser::Status::Ok);
    const int lineTooLong = int(EventStreamParser::Status::LineTooLong);
    const int blockTooLong = int(EventStreamParser::Status::BlockTooLong);

    // The field name counts and the line end does not: "data: " is 6 characters and 1234 adds 4,
    // exactly 10.
    QTest::newRow("line at the limit")
        << QByteArray("data: 1234\n\n") << 10 << 100 << ok << QStringList{"||1234"};
    QTest::newRow("line over the limit") << QByteArray("data: a\n\ndata: 12345\n\ndata: b\n\n")
                                         << 10 << 100 << lineTooLong << QStringList{"||a"};
    // No line end ever arrives, so the length has to be checked while the line is still growing.
    QTest::newRow("unfinished line over the limit")
        << QByteArray("data: a\n\ndata: 12345") << 10 << 100 << lineTooLong << QStringList{"||a"};
    // Comments are thrown away but still held to the line limit: this one has 12 characters.
    QTest::newRow("comment over the limit")
        << QByteArray(": 0123456789\n") << 10 << 100 << lineTooLong << QStringList{};
    // The line feed between data lines counts too: 4 + 1 + 1 = 6. In the next row 4 + 1 + 2 = 7 is
    // over.
    QTest::newRow("block at the limit")
        << QByteArray("data: 1234\ndata: 5\n\n") << 10 << 6 << ok << QStringList{"||1234\\n5"};
    QTest::newRow("block over the limit")
        << QByteArray("data: a\n\ndata: 1234\ndata: 56\n\ndata: b\n\n") << 10 << 6 << blockTooLong
        << QStringList{"||a"};
    // The lines add up to 31 characters against a block limit of 6, so the limit cannot be on the
    // raw text of a block.
    QTest::newRow("many short lines stay within")
        << QByteArray("id: 1\nid: 2\n: c\n: d\nevent: e\ndata: x\n\n") << 10 << 6 << ok
        << QStringList{"e|2|x"};
}

void EventStreamParserTest::limits()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, maxLine);
    QFETCH(int, maxBlock);
    QFETCH(int, status);
    QFETCH(QStringList, expected);

    // Cut 0 stands for the uncut stream; the other values split it in two. A cut behind the point
    // of failure also proves that the later feed repeats the failure.
    for (qsizetype cut = 0; cut < stream.size(); ++cut) {
        EventStreamParser::Status got;
        const QStringList blocks = parseInChunks(
            stream, cut == 0 ? QList<qsizetype>{} : QList<qsizetype>{cut}, &got, maxLine, maxBlock);
        QVERIFY2(int(got) == status, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        QVERIFY2(blocks == expected, qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
}

void EventStreamParserTest::failureIsFinalUntilReset()
{
    EventStreamParser parser(8, 8);
    std::vector<EventStreamBlock> blocks;
    QCOMPARE(parser.feed("data: 0123456789", blocks), EventStreamParser::Status::LineTooLong);
    // The fed text holds a complete block that fits both limits, yet a failed parser takes nothing
    // from it.
    QCOMPARE(parser.feed("\n\ndata: a\n\n", blocks), EventStreamParser::Status::LineTooLong);
    QVERIFY(blocks.empty());

    // Reset clears the failure and the leftover text: "data: a" has 7 characters and would exceed
    // 8 if anything of the old line remained.
    parser.reset();
    QCOMPARE(parser.feed("data: a\n\n", blocks), EventStreamParser::Status::Ok);
    QCOMPARE(render(blocks), QStringList{"||a"});
}

// Lets main run this class without seeing its declaration. The result is 0 when the tests pass,
// and main adds it to those of the other runners.
int runEventStreamParserTest(int argc, char** argv)
{
    EventStreamParserTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "event_stream_parser_test.moc"
