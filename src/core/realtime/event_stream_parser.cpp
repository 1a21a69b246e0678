#include "core/realtime/event_stream_parser.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace taliro {

namespace {

// The number of bytes at the end of `bytes` that may be the start of a character still
// continued in the next chunk: a lead byte (0xC0 and up) among the last four bytes, followed
// only by continuation bytes. Holding back a character that is in fact complete is harmless: it
// cannot end a line, and it is decoded with the next chunk.
qsizetype unfinishedCharacterLength(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if (byte < 0x80)
            return 0;
        if (byte >= 0xC0)
            return back;
    }
    return 0;
}

}  // namespace

EventStreamParser::EventStreamParser(qsizetype maxLineLength, qsizetype maxBlockLength)
    : m_maxLineLength(maxLineLength),
      m_maxBlockLength(maxBlockLength),
      m_decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom)
{
}

void EventStreamParser::reset()
{
    m_unfinished.clear();
    m_atStreamStart = true;
    m_text.clear();
    m_skipLf = false;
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

    // A character split across chunks is put together here rather than left to the decoder:
    // Qt 6.4's decoder, left holding part of a character, drops the first byte of the next
    // chunk when that does not continue it (an invalid stream could lose a line end that way).
    // So the decoder keeps no state: it only ever sees text cut before a lead byte, where an
    // unfinished sequence is invalid whatever follows, and gives one U+FFFD per byte of it, as
    // it does for the stream in one piece.
    QByteArray joined;
    QByteArrayView input = bytes;
    if (!m_unfinished.isEmpty()) {
        joined.reserve(m_unfinished.size() + bytes.size());
        joined.append(m_unfinished).append(bytes);
        input = joined;
        m_unfinished.clear();
    }
    if (const qsizetype tail = unfinishedCharacterLength(input)) {
        m_unfinished = input.last(tail).toByteArray();
        input = input.first(input.size() - tail);
    }
    if (input.isEmpty())
        return m_status;

    // Decode straight behind the unfinished line.
    const qsizetype kept = m_text.size();
    m_text.resize(kept + m_decoder.requiredSpace(input.size()));
    QChar* end = m_decoder.appendToBuffer(m_text.data() + kept, input);
    m_text.resize(end - m_text.constData());
    // A byte order mark is skipped at the start of the stream only.
    if (m_atStreamStart) {
        m_atStreamStart = false;
        if (m_text.startsWith(QChar(0xFEFF)))
            m_text.remove(0, 1);
    }

    const QStringView text(m_text);
    const qsizetype size = text.size();
    qsizetype pos = 0;
    if (m_skipLf && size > 0) {
        m_skipLf = false;
        if (text[0] == u'\n')
            pos = 1;
    }

    // Line ends are found with two forward searches; the next CR is remembered so text
    // without any CR is scanned for it once, not once per line. The unfinished line kept from
    // earlier chunks holds no line end, so it is not scanned again (a line dripping in byte by
    // byte costs no more than one arriving at once).
    const qsizetype scanFrom = kept;
    qsizetype nextCr = -2;  // -2: not searched yet; -1: none left
    while (pos < size) {
        const qsizetype from = std::max(pos, scanFrom);
        if (nextCr != -1 && nextCr < pos)
            nextCr = text.indexOf(u'\r', from);
        const qsizetype nextLf = text.indexOf(u'\n', from);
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

    if (m_status == Status::Ok && size - pos > m_maxLineLength)
        m_status = Status::LineTooLong;
    if (m_status != Status::Ok) {
        m_unfinished.clear();
        m_text.clear();
        resetBlock();
        return m_status;
    }
    // Keep the unfinished line at the front of the same buffer: its capacity is reused by the
    // next chunk instead of being allocated again.
    const qsizetype left = size - pos;
    if (pos > 0 && left > 0)
        std::memmove(m_text.data(), m_text.constData() + pos, size_t(left) * sizeof(QChar));
    m_text.resize(left);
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
