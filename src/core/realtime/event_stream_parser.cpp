/*
 * Passes raw chunks to the line splitter, which calls takeLine back for the lines it cuts.
 * takeLine gathers fields into the open block and appends that block to the caller's vector at an
 * empty line. The open block lives in members, so it carries over from one feed call to the next.
 * A failure is sticky: later feeds return it at once until reset.
 */
#include "core/realtime/event_stream_parser.h"

#include <utility>

namespace taliro {

EventStreamParser::EventStreamParser(qsizetype maxLineLength, qsizetype maxBlockLength)
    : m_maxBlockLength(maxBlockLength),
      m_lines(maxLineLength, EventStreamLineSplitter::Utf8::Unchecked),
      m_decoder(QStringDecoder::Utf8,
                QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom)
{ }

void EventStreamParser::reset()
{
    m_lines.reset();
    m_atStreamStart = true;
    resetBlock();
    m_status = Status::Ok;
}

void EventStreamParser::resetBlock()
{
    m_hasEventType = false;
    m_id.clear();
    m_data.clear();
    m_hasData = false;
}

EventStreamParser::Status EventStreamParser::feed(QByteArrayView bytes,
                                                  std::vector<EventStreamBlock>& blocks)
{
    if (m_status != Status::Ok || bytes.isEmpty())
        return m_status;

    const auto split = m_lines.feed(bytes, [&](QByteArrayView line) {
        // A byte order mark is skipped at the start of the stream only.
        if (m_atStreamStart) {
            // Cleared by the first line whatever it holds, so a mark at the start of a later line
            // stays part of that line.
            m_atStreamStart = false;
            if (line.startsWith("\xEF\xBB\xBF"))
                line = line.sliced(3);
        }
        return takeLine(line, blocks);
    });
    if (split == EventStreamLineSplitter::Status::LineTooLong)
        m_status = Status::LineTooLong;
    // Covers both failures: takeLine sets BlockTooLong itself while the splitter is still running,
    // and returns false to stop it.
    if (m_status != Status::Ok) {
        m_lines.reset();
        resetBlock();
    }
    return m_status;
}

void EventStreamParser::decodeInto(QString& text, QByteArrayView bytes)
{
    // Lines are whole, so a stateless decoder gives one U+FFFD per invalid byte, as it would for
    // the stream in one piece. Field names and separators are ASCII, so only values are decoded.
    if (QtPrivate::isAscii(QLatin1StringView(bytes.data(), bytes.size()))) {
        text.append(QLatin1StringView(bytes.data(), bytes.size()));
        return;
    }
    // requiredSpace is an upper bound, so the text is grown to that size first and then cut back
    // to where the decoder stopped writing.
    const qsizetype kept = text.size();
    text.resize(kept + m_decoder.requiredSpace(bytes.size()));
    QChar* end = m_decoder.appendToBuffer(text.data() + kept, bytes);
    text.resize(end - text.constData());
}

bool EventStreamParser::takeLine(QByteArrayView line, std::vector<EventStreamBlock>& blocks)
{
    if (line.isEmpty()) {
        if (m_hasData)
            blocks.push_back(EventStreamBlock{m_hasEventType ? m_eventType : QString(),
                                              std::move(m_id), std::move(m_data)});
        // Also runs for blocks without data, so their id and type do not leak into the next block.
        // After a report it puts the moved-from strings back into a known empty state.
        resetBlock();
        return true;
    }
    if (line[0] == ':')
        return true;

    const qsizetype colon = line.indexOf(':');
    const QByteArrayView name = colon < 0 ? line : line.first(colon);
    QByteArrayView value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
    if (!value.isEmpty() && value[0] == ' ')
        value = value.sliced(1);

    if (name == "data") {
        const qsizetype before = m_data.size();
        if (m_hasData)
            m_data.append(u'\n');
        decodeInto(m_data, value);
        // The limit counts UTF-16 units of the joined text, line feeds included: with a limit of
        // 10, two values of 5 make 5 + 1 + 5 = 11 and fail.
        if (m_data.size() > m_maxBlockLength) {
            m_data.truncate(before);
            m_status = Status::BlockTooLong;
            return false;
        }
        // Set even for an empty value, so a lone "data" line still yields a block, with empty
        // text.
        m_hasData = true;
    } else if (name == "event") {
        // Streams repeat the same few types: the text is kept and shared, not decoded per block.
        if (m_eventTypeBytes != value || m_eventType.isNull()) {
            // The null test above tells "nothing decoded yet" from "decoded as empty"; without it
            // a first empty value would match the empty initial bytes. That is also why an empty
            // result is made non-null below.
            m_eventTypeBytes = value.toByteArray();
            m_eventType = QString();
            decodeInto(m_eventType, value);
            if (m_eventType.isNull())
                m_eventType = QLatin1String("");
        }
        m_hasEventType = true;
    } else if (name == "id") {
        m_id.clear();
        decodeInto(m_id, value);
    }
    return true;
}

}  // namespace taliro
