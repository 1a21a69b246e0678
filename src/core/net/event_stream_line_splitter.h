#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QUtf8StringView>

#include <cstring>

namespace taliro {

// The line layer of a streamed text answer (server-sent events): cuts the UTF-8 bytes, fed in
// chunks of any size, into lines. Needs no network, so stream readers, fuzzers and benchmarks
// share it.
//
// - A line ends at LF, CR LF or a lone CR; a CR that ends one chunk and an LF that starts the
//   next are one line end. Line ends are ASCII bytes, which never occur inside a multi-byte
//   character, so a character cut by a chunk boundary is simply carried with its line.
// - Memory is bounded: a line longer than `maxLineLength` bytes (the line end not counted)
//   fails the splitter, which then reports nothing more until reset().
// - With Utf8::Strict every line must be well-formed UTF-8, else the splitter fails; with
//   Utf8::Unchecked the bytes are handed on as they came (the reader decodes them leniently).
// - finish() hands on a last line that the bytes ended without a line end.
class EventStreamLineSplitter
{
public:
    static constexpr qsizetype kDefaultLimit = 1024 * 1024;

    enum class Status { Ok, LineTooLong, InvalidUtf8 };
    enum class Utf8 { Strict, Unchecked };

    explicit EventStreamLineSplitter(qsizetype maxLineLength = kDefaultLimit,
                                     Utf8 utf8 = Utf8::Unchecked)
        : m_maxLineLength(maxLineLength), m_utf8(utf8)
    { }

    // Cuts the next bytes, calling `onLine(QByteArrayView line)` for every line they complete,
    // in order. `onLine` returns false to stop: the rest of these bytes is then dropped (the
    // caller is done with the stream).
    template<typename OnLine>
    Status feed(QByteArrayView bytes, OnLine&& onLine);

    // The bytes have ended: hands on the unfinished last line, if any.
    template<typename OnLine>
    Status finish(OnLine&& onLine);

    Status status() const { return m_status; }
    void reset()
    {
        m_pending.clear();
        m_skipLf = false;
        m_status = Status::Ok;
    }

private:
    template<typename OnLine>
    bool take(QByteArrayView line, OnLine& onLine)
    {
        if (m_utf8 == Utf8::Strict && !QUtf8StringView(line.data(), line.size()).isValidUtf8()) {
            fail(Status::InvalidUtf8);
            return false;
        }
        return onLine(line);
    }
    void fail(Status status)
    {
        m_status = status;
        m_pending.clear();
    }

    qsizetype m_maxLineLength;
    Utf8 m_utf8;
    QByteArray m_pending;  // the start of an unfinished line
    bool m_skipLf = false;  // the last line ended with a CR; an LF right after it belongs to it
    Status m_status = Status::Ok;
};

template<typename OnLine>
EventStreamLineSplitter::Status EventStreamLineSplitter::feed(QByteArrayView bytes, OnLine&& onLine)
{
    if (m_status != Status::Ok || bytes.isEmpty())
        return m_status;
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    if (m_skipLf) {
        m_skipLf = false;
        if (data[0] == '\n')
            pos = 1;
    }

    // Line ends are found with two forward searches; the next CR is remembered so bytes
    // without any CR are scanned for it once, not once per line.
    qsizetype nextCr = -2;  // -2: not searched yet; -1: none left
    while (pos < size) {
        if (nextCr != -1 && nextCr < pos) {
            const void* found = std::memchr(data + pos, '\r', size_t(size - pos));
            nextCr = found ? static_cast<const char*>(found) - data : -1;
        }
        const qsizetype searchEnd = nextCr >= 0 ? nextCr : size;
        const void* lf = std::memchr(data + pos, '\n', size_t(searchEnd - pos));
        const qsizetype lineEnd = lf ? static_cast<const char*>(lf) - data : nextCr;
        if (lineEnd < 0)
            break;

        const qsizetype length = lineEnd - pos;
        if (m_pending.size() + length > m_maxLineLength) {
            fail(Status::LineTooLong);
            return m_status;
        }
        bool more;
        if (m_pending.isEmpty()) {
            more = take(QByteArrayView(data + pos, length), onLine);
        } else {
            m_pending.append(data + pos, length);
            const QByteArray line = std::move(m_pending);
            m_pending.clear();
            more = take(QByteArrayView(line), onLine);
        }
        if (!more)
            return m_status;

        pos = lineEnd + 1;
        if (data[lineEnd] == '\r') {
            if (pos < size) {
                if (data[pos] == '\n')
                    ++pos;
            } else {
                m_skipLf = true;
            }
        }
    }
    if (pos < size) {
        if (m_pending.size() + (size - pos) > m_maxLineLength) {
            fail(Status::LineTooLong);
            return m_status;
        }
        m_pending.append(data + pos, size - pos);
    }
    return m_status;
}

template<typename OnLine>
EventStreamLineSplitter::Status EventStreamLineSplitter::finish(OnLine&& onLine)
{
    if (m_status != Status::Ok || m_pending.isEmpty())
        return m_status;
    const QByteArray line = std::move(m_pending);
    m_pending.clear();
    take(QByteArrayView(line), onLine);
    return m_status;
}

}  // namespace taliro
