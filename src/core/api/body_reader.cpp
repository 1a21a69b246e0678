#include "core/api/body_reader.h"

#include <QNetworkReply>

#include <algorithm>
#include <cstring>

namespace taliro {

void BodyReader::take(QNetworkReply& reply)
{
    qint64 announced = -1;
    if (m_received == 0) {
        const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
        bool known = false;
        announced = length.toLongLong(&known);
        if (!known)
            announced = -1;
    }
    take(static_cast<QIODevice&>(reply), announced);
}

void BodyReader::take(QIODevice& source, qint64 announced)
{
    const qint64 available = source.bytesAvailable();
    if (available <= 0)
        return;
    if (m_received == 0 && announced > available && announced < (qint64(1) << 31))
        m_body.reserve(std::min<qint64>(announced, m_keptBytes));
    QByteArray& into = m_keeping ? m_body : m_part;
    const qsizetype at = m_keeping ? m_body.size() : 0;
    into.resize(at + available);
    const qint64 read = source.read(into.data() + at, available);
    into.resize(at + std::max<qint64>(read, 0));
    if (read <= 0)
        return;
    m_received += read;
    const std::string_view part(into.constData() + at, static_cast<size_t>(read));
    if (m_failedWriting) {
        m_utf8.feed(part);
    } else if (m_parser.write(part)) {
        keepTail(part);
    } else {
        // What the parser took before this part was UTF-8 but for a character it left open.
        m_failedWriting = true;
        const std::string_view tail(m_tail, m_tailSize);
        m_utf8.feed(tail.substr(tail.size() - unfinishedUtf8Tail(tail)));
        m_utf8.feed(part);
    }
    if (!m_keeping)
        return;
    // Printable ASCII: characters no trimming or folding of white space takes away.
    for (qsizetype i = 0; i < qsizetype(part.size()) && m_text < kPreviewBytes; ++i) {
        if (part[i] > ' ' && part[i] < 0x7f)
            ++m_text;
    }
    if (!m_parser.failed() && m_body.size() >= m_keptBytes && m_text >= kPreviewBytes)
        m_keeping = false;  // all of it parsed, so UTF-8 but for a character the tail leaves open
}

void BodyReader::keepTail(std::string_view part)
{
    if (part.size() >= sizeof m_tail) {
        std::memcpy(m_tail, part.data() + part.size() - sizeof m_tail, sizeof m_tail);
        m_tailSize = sizeof m_tail;
        return;
    }
    // A short part: the tail so far, then the part.
    const std::size_t kept = std::min(m_tailSize, sizeof m_tail - part.size());
    std::memmove(m_tail, m_tail + m_tailSize - kept, kept);
    std::memcpy(m_tail + kept, part.data(), part.size());
    m_tailSize = kept + part.size();
}

std::optional<JsonValue> BodyReader::value()
{
    std::optional<JsonValue> parsed = m_parser.finish();
    m_memory.finishReading();
    return parsed;
}

std::optional<ApiAnswer::Streamed> BodyReader::streamed() const
{
    if (m_keeping)
        return std::nullopt;
    // A parse that took every part can have left only its last character unfinished.
    const bool validUtf8 = m_failedWriting
        ? m_utf8.valid()
        : unfinishedUtf8Tail(std::string_view(m_tail, m_tailSize)) == 0;
    return ApiAnswer::Streamed{validUtf8, m_parser.endedEarly()};
}

}  // namespace taliro
