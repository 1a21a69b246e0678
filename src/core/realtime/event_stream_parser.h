#pragma once

#include "core/net/event_stream_line_splitter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <vector>

namespace taliro {

// One block of a server-sent event stream that carried at least one "data" line.
struct EventStreamBlock
{
    QString eventType;  // the last "event" field, empty when none
    QString id;  // the last "id" field of the block, empty when none
    QString data;  // the "data" values joined by "\n"
};

// Turns the bytes of a server-sent event stream, in chunks of any size, into blocks. Needs no
// network, so the stream reader, the fuzzer and the benchmark share it.
//
// - Lines are cut by the shared EventStreamLineSplitter: a line ends at LF, CR LF or a lone CR,
//   wherever the chunks were cut. Each line's UTF-8 is decoded on its own; invalid sequences
//   become U+FFFD. A byte order mark is skipped at the start of the stream only.
// - A line starting with ":" is a comment. Otherwise the field name is the text before the
//   first ":" (the whole line when there is none) and the value the text after it, one leading
//   space removed. "event", "id" and "data" are kept, other fields ignored.
// - An empty line ends a block. Blocks without data lines are not reported. The state is reset
//   after every block; a block still open when the bytes stop is never reported.
// - Memory is bounded: a line longer than `maxLineLength` bytes (the line end not counted),
//   or a block whose data text is longer than `maxBlockLength`, fails the
//   parser; it then reports nothing more until reset().
class EventStreamParser
{
public:
    static constexpr qsizetype kDefaultLimit = 1024 * 1024;

    enum class Status { Ok, LineTooLong, BlockTooLong };

    explicit EventStreamParser(qsizetype maxLineLength = kDefaultLimit,
                               qsizetype maxBlockLength = kDefaultLimit);

    // Parses the next bytes and appends every block they complete to `blocks`, in stream order.
    // On a failure the blocks completed before the faulty line are still appended.
    Status feed(QByteArrayView bytes, std::vector<EventStreamBlock>& blocks);

    Status status() const { return m_status; }
    // Forgets everything (decoder state, partial line, open block, failure).
    void reset();

private:
    bool takeLine(QByteArrayView line, std::vector<EventStreamBlock>& blocks);
    // Appends the decoded `bytes` to `text`.
    void decodeInto(QString& text, QByteArrayView bytes);
    void resetBlock();

    qsizetype m_maxBlockLength;
    EventStreamLineSplitter m_lines;
    QStringDecoder m_decoder;
    QByteArray m_eventTypeBytes;  // the bytes m_eventType was decoded from
    bool m_atStreamStart = true;
    QString m_eventType;  // the last type seen; it belongs to the open block when m_hasEventType
    bool m_hasEventType = false;
    QString m_id;
    QString m_data;
    bool m_hasData = false;
    Status m_status = Status::Ok;
};

}  // namespace taliro
