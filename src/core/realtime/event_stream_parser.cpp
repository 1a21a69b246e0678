#include "core/realtime/event_stream_parser.h"

#include <utility>

namespace taliro {

EventStreamParser::EventStreamParser(qsizetype maxLineLength, qsizetype maxBlockLength)
    : m_maxLineLength(maxLineLength), m_maxBlockLength(maxBlockLength), m_decoder(QStringDecoder::Utf8)
{
}

void EventStreamParser::reset()
{
    m_decoder.resetState();
    m_text.clear();
    m_skipLf = false;
    resetBlock();
    m_status = Status::Ok;
}

const char* EventStreamParser::statusText(Status status)
{
    switch (status) {
    case Status::Ok: return "ok";
    case Status::LineTooLong: return "line too long";
    case Status::BlockTooLong: return "block too long";
    }
    return "unknown";
}

void EventStreamParser::resetBlock()
{
    m_eventType.clear();
    m_id.clear();
    m_data.clear();
    m_hasData = false;
}

EventStreamParser::Status EventStreamParser::feed(QByteArrayView bytes, std::vector<EventStreamBlock>& blocks)
{
    if (m_status != Status::Ok || bytes.isEmpty())
        return m_status;

    // Decode straight behind the unfinished line; the decoder keeps a split character for the
    // next chunk.
    const qsizetype kept = m_text.size();
    m_text.resize(kept + m_decoder.requiredSpace(bytes.size()));
    QChar* end = m_decoder.appendToBuffer(m_text.data() + kept, bytes);
    m_text.resize(end - m_text.constData());

    const QStringView text(m_text);
    const qsizetype size = text.size();
    qsizetype pos = 0;
    if (m_skipLf && size > 0) {
        m_skipLf = false;
        if (text[0] == u'\n')
            pos = 1;
    }

    // Line ends are found with two forward searches; the next CR is remembered so text
    // without any CR is scanned for it once, not once per line.
    qsizetype nextCr = -2;  // -2: not searched yet; -1: none left
    while (pos < size) {
        if (nextCr != -1 && nextCr < pos)
            nextCr = text.indexOf(u'\r', pos);
        const qsizetype nextLf = text.indexOf(u'\n', pos);
        qsizetype lineEnd = nextLf;
        if (nextCr >= 0 && (lineEnd < 0 || nextCr < lineEnd))
            lineEnd = nextCr;
        if (lineEnd < 0)
            break;

        if (lineEnd - pos > m_maxLineLength) {
            m_status = Status::LineTooLong;
            break;
        }
        if (!takeLine(text.sliced(pos, lineEnd - pos), blocks))
            break;

        pos = lineEnd + 1;
        if (text[lineEnd] == u'\r') {
            if (pos < size) {
                if (text[pos] == u'\n')
                    ++pos;
            } else {
                m_skipLf = true;
            }
        }
    }

    if (m_status != Status::Ok) {
        m_text.clear();
        resetBlock();
        return m_status;
    }
    if (size - pos > m_maxLineLength) {
        m_status = Status::LineTooLong;
        m_text.clear();
        resetBlock();
        return m_status;
    }
    m_text.remove(0, pos);
    return m_status;
}

bool EventStreamParser::takeLine(QStringView line, std::vector<EventStreamBlock>& blocks)
{
    if (line.isEmpty()) {
        if (m_hasData)
            blocks.push_back(EventStreamBlock{std::move(m_eventType), std::move(m_id), std::move(m_data)});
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
        if (m_hasData)
            m_data.append(u'\n');
        m_data.append(value);
        m_hasData = true;
    } else if (name == u"event") {
        m_eventType = value.toString();
    } else if (name == u"id") {
        m_id = value.toString();
    }
    return true;
}

}  // namespace taliro
