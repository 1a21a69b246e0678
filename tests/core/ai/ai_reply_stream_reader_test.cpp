/*
 * Feeds raw bytes of an event stream to AiReplyStreamReader and compares the events and final
 * status with a table. Each table row is read whole, cut in two at each inner position, and byte
 * by byte, so the result may not depend on how the bytes are split. readInPieces() does one such
 * read with a fresh reader, and render() turns its events into comparable lines. A separate test
 * checks the JSON object that events carry.
 */
#include "core/ai/ai_reply_stream_reader.h"

#include <QTest>

using namespace taliro;

namespace {

// Events as "type text" lines, the type without its prefix.
QStringList render(const std::vector<AiStreamEvent>& events)
{
    // mid(18) drops the first 18 characters of the type text, so all expected lines depend on that
    // prefix length. An event without text keeps the blank, as in "usage ".
    QStringList out;
    for (const AiStreamEvent& event : events)
        out.push_back(aiStreamEventTypeText(event.type).mid(18) + u' ' + event.text);
    return out;
}

struct Read
{
    QStringList events;
    AiReplyStreamReader::Status status;
};

// Cuts are ascending offsets: 10 bytes with cuts 3 and 7 are fed as bytes 0-2, 3-6 and 7-9. An
// empty list feeds everything at once.
Read readInPieces(const QByteArray& bytes, const QList<qsizetype>& cuts, qsizetype maxLine)
{
    AiReplyStreamReader reader(maxLine);
    std::vector<AiStreamEvent> events;
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        reader.feed(QByteArrayView(bytes).sliced(from, cut - from), events);
        from = cut;
    }
    reader.feed(QByteArrayView(bytes).sliced(from), events);
    // finish() can add events too: a last line without a line end is known to be complete only
    // here, so rendering has to wait for it.
    const auto status = reader.finish(events);
    return {render(events), status};
}

}  // namespace

class AiReplyStreamReaderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reads_data()
    {
        using S = AiReplyStreamReader::Status;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("maxLine");
        const int reading = int(S::Reading), done = int(S::Done);
        const int kBig = 1 << 20;

        // Mixes the line ends LF, CRLF and CR. A null delta falls back to content, while a present
        // delta wins over it; an event's own name wins over the one in its tool object. Missing
        // texts get defaults, and nothing after done is reported.
        QTest::newRow("every kind") << QByteArray(
            "data: {\"event\":\"route\",\"model\":\" m1 \"}\n"
            "data: {\"type\":\"assistant_delta\",\"delta\":\"  你好 \"}\r\n"
            "data: {\"event\":\"content\",\"delta\":null,\"content\":\"b\"}\r"
            "data: {\"event\":\"content\",\"delta\":\"d\",\"content\":\"c\"}\n"
            "data: {\"event\":\"tool_call\",\"toolCall\":{\"function\":{\"name\":\"search\"}}}\n"
            "data: {\"event\":\"tool_result\"}\n"
            "data: {\"event\":\"tool_started\",\"name\":\"own\",\"tool\":{\"name\":\"call\"}}\n"
            "data: {\"event\":\"task_status\",\"message\":\"排队\"}\n"
            "data: {\"event\":\"usage\",\"creditsUsed\":3}\n"
            "data: {\"event\":\"error\"}\n"
            "data: {\"event\":\"error\",\"message\":\"额度不足\"}\n"
            "data: {\"event\":\"content\",\"delta\":\"   \"}\n"
            "data: {\"event\":\"done\"}\n"
            "data: {\"event\":\"content\",\"delta\":\"after\"}\n")
                                    // A delta keeps its white space (the answer's spaces and line
                                    // breaks); other texts are trimmed.
                                    << QStringList{"route m1",
                                                   "content   你好 ",
                                                   "content b",
                                                   "content d",
                                                   "toolStarted search",
                                                   "toolFinished 工具任务",
                                                   "toolStarted own",
                                                   "taskStatus 排队",
                                                   "usage ",
                                                   "error 生成失败",
                                                   "error 额度不足",
                                                   "content    ",
                                                   "done "}
                                    << done << kBig;
        // Each data line is parsed alone, so an object spread over two of them yields nothing.
        // Blanks before "data:" do no harm. Without a done event the status stays Reading.
        QTest::newRow("skipped lines")
            << QByteArray(": comment\nevent: content\nid: 3\n\n"
                          "data:\ndata:   \ndata: {}\ndata: [1]\ndata: not json\n"
                          "data: {\"event\":\"unknown\"}\n"
                          "data: {\"event\":\n"
                          "data: \"content\"}\n"
                          "  data: {\"event\":\"content\",\"delta\":\"kept\"}  \n")
            << QStringList{"content kept"} << reading << kBig;
        QTest::newRow("done marker")
            << QByteArray("data:[DONE]\ndata: {\"event\":\"content\",\"delta\":\"x\"}\n")
            << QStringList{"done "} << done << kBig;
        QTest::newRow("done marker with blanks")
            << QByteArray("data:   [DONE]  \r\n") << QStringList{"done "} << done << kBig;
        QTest::newRow("last line without a line end")
            << QByteArray("data: {\"event\":\"content\",\"delta\":\"tail\"}")
            << QStringList{"content tail"} << reading << kBig;
        // The first line has 37 bytes and fits the limit of 40; the second has 46 and stops the
        // reader, which keeps the event already read.
        QTest::newRow("line over the limit")
            << QByteArray("data: {\"event\":\"content\",\"delta\":\"a\"}\ndata: "
                          "{\"event\":\"content\",\"delta\":\"0123456789\"}\n")
            << QStringList{"content a"} << int(S::LineTooLong) << 40;
        QTest::newRow("invalid UTF-8")
            << QByteArray("data: {\"event\":\"content\",\"delta\":\"a\"}\ndata: "
                          "{\"event\":\"content\",\"delta\":\"\xC3\x28\"}\n")
            << QStringList{"content a"} << int(S::InvalidUtf8) << kBig;
        // Bad JSON alone would only be skipped, so the encoding has to be checked apart from the
        // parsing.
        QTest::newRow("invalid UTF-8 between the values of a data line")
            << QByteArray("data: {\"event\":\"content\",\"delta\":\"a\"\xFF}\n") << QStringList{}
            << int(S::InvalidUtf8) << kBig;
        QTest::newRow("invalid UTF-8 in a key")
            << QByteArray("data: {\"event\":\"content\",\"\xE4\xBD\":1,\"delta\":\"a\"}\n")
            << QStringList{} << int(S::InvalidUtf8) << kBig;
        // These three bytes would encode U+D800, a surrogate, which UTF-8 forbids.
        QTest::newRow("surrogate")
            << QByteArray("data: {\"event\":\"content\",\"delta\":\"\xED\xA0\x80\"}\n")
            << QStringList{} << int(S::InvalidUtf8) << kBig;
        QTest::newRow("overlong slash in a skipped line")
            << QByteArray(": \xC0\xAF\ndata: {}\n") << QStringList{} << int(S::InvalidUtf8) << kBig;
        // Two bytes of a three-byte character are legal while more may follow; only the end of the
        // input makes them an error.
        QTest::newRow("cut character at the end")
            << QByteArray("data: {}\n\xE4\xBD") << QStringList{} << int(S::InvalidUtf8) << kBig;
    }
    void reads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, events);
        QFETCH(int, status);
        QFETCH(int, maxLine);

        const Read whole = readInPieces(bytes, {}, maxLine);
        QCOMPARE(whole.events, events);
        QCOMPARE(int(whole.status), status);
        // Cuts run from 1 to size - 1, so neither piece is empty. They fall inside CRLF pairs and
        // multi-byte characters too, and the failure text names the cut.
        for (qsizetype cut = 1; cut < bytes.size(); ++cut) {
            const Read two = readInPieces(bytes, {cut}, maxLine);
            if (two.events != events || int(two.status) != status)
                QFAIL(qPrintable(QStringLiteral("differs when cut at %1: %2")
                                     .arg(cut)
                                     .arg(two.events.join(u'|'))));
        }
        QList<qsizetype> everyByte;
        for (qsizetype cut = 1; cut < bytes.size(); ++cut)
            everyByte.push_back(cut);
        const Read bytewise = readInPieces(bytes, everyByte, maxLine);
        QCOMPARE(bytewise.events, events);
        QCOMPARE(int(bytewise.status), status);
    }

    void eventsKeepTheirObject()
    {
        AiReplyStreamReader reader;
        std::vector<AiStreamEvent> events;
        reader.feed("data: {\"event\":\"usage\",\"creditsUsed\":3}\ndata: [DONE]\n", events);
        QCOMPARE(events.size(), size_t(2));
        // The text comparison also fixes the key order, which has to stay as received. The [DONE]
        // marker carries no object, so its data is empty.
        QCOMPARE(toJsonText(events[0].data), std::string(R"({"event":"usage","creditsUsed":3})"));
        QVERIFY(events[1].data.empty());
        QVERIFY(events[1].text.isEmpty());
    }
};

int runAiReplyStreamReaderTest(int argc, char** argv)
{
    AiReplyStreamReaderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ai_reply_stream_reader_test.moc"
