#include "core/api/body_reader.h"

#include <QNetworkReply>

#include <algorithm>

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
    m_parser.write(part);
    if (!m_keeping) {
        m_utf8.feed(part);
        return;
    }
    // Printable ASCII: characters no trimming or folding of white space takes away.
    for (qsizetype i = 0; i < qsizetype(part.size()) && m_text < kPreviewBytes; ++i) {
        if (part[i] > ' ' && part[i] < 0x7f)
            ++m_text;
    }
    if (!m_parser.failed() && m_body.size() >= m_keptBytes && m_text >= kPreviewBytes) {
        m_keeping = false;
        m_utf8.feed(std::string_view(m_body.constData(), static_cast<size_t>(m_body.size())));
    }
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
    return ApiAnswer::Streamed{m_utf8.valid(), m_parser.endedEarly()};
}

}  // namespace taliro
