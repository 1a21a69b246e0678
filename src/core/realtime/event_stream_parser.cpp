#include "core/realtime/event_stream_parser.h"

#include <utility>

namespace taliro {

EventStreamParser::EventStreamParser(qsizetype maxLineLength, qsizetype maxBlockLength)
    : m_maxBlockLength(maxBlockLength),
      m_lines(maxLineLength, EventStreamLineSplitter::Utf8::Unchecked),
      m_decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)
{
}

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

EventStreamParser::Status EventStreamParser::feed(QByteArrayView bytes, std::vector<EventStreamBlock>& blocks)
{
    if (m_status != Status::Ok || bytes.isEmpty())
        return m_status;

    const auto split = m_lines.feed(bytes, [&](QByteArrayView line) {
        // A byte order mark is skipped at the start of the stream only.
        if (m_atStreamStart) {
            m_atStreamStart = false;
            if (line.startsWith("\xEF\xBB\xBF"))
                line = line.sliced(3);
        }
        // Each line is whole, so a stateless decoder gives one U+FFFD per invalid byte, as it
        // would for the stream in one piece; the buffer is reused from line to line.
        m_line.resize(m_decoder.requiredSpace(line.size()));
        QChar* end = m_decoder.appendToBuffer(m_line.data(), line);
        m_line.resize(end - m_line.constData());
        return takeLine(QStringView(m_line), blocks);
    });
    if (split == EventStreamLineSplitter::Status::LineTooLong)
        m_status = Status::LineTooLong;
    if (m_status != Status::Ok) {
        m_lines.reset();
        resetBlock();
    }
    return m_status;
}

bool EventStreamParser::takeLine(QStringView line, std::vector<EventStreamBlock>& blocks)
{
    if (line.isEmpty()) {
        if (m_hasData)
            blocks.push_back(EventStreamBlock{m_hasEventType ? m_eventType : QString(), std::move(m_id), std::move(m_data)});
        resetBlock();
        return true;
    }
    if (line[0] == u':')
        return true;

    const qsizetype colon = line.indexOf(u':');
    const QStringView name = colon < 0 ? line : line.first(colon);
    QStringView value = colon < 0 ? QStringView() : line.sliced(colon + 1);
    if (!value.isEmpty() && value[0] == u' ')
        value = value.sliced(1);

    if (name == u"data") {
        const qsizetype grown = m_data.size() + (m_hasData ? 1 : 0) + value.size();
        if (grown > m_maxBlockLength) {
            m_status = Status::BlockTooLong;
            return false;
        }
        if (m_hasData) {
            m_data.append(u'\n');
            m_data.append(value);
        } else {
            m_data = value.toString();
            m_hasData = true;
        }
    } else if (name == u"event") {
        // Streams repeat the same few types: the text is kept and shared, not copied per block.
        if (m_eventType != value)
            m_eventType = value.toString();
        m_hasEventType = true;
    } else if (name == u"id") {
        m_id = value.toString();
    }
    return true;
}

}  // namespace taliro
