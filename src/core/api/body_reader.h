#pragma once

#include "core/api/api_client.h"
#include "core/json/json.h"
#include "core/json/small_block_resource.h"

#include <QByteArray>

#include <optional>

class QIODevice;
class QNetworkReply;

namespace taliro {

// Reads an answer's body as it arrives and parses it on the way, so a large document is parsed
// while the rest of it is still coming (its value's small blocks come from the answers' own
// resource). Its bytes are kept only as long as they may be needed: once the first keptBytes
// have parsed (and hold text enough for a failure's preview), the rest is parsed and let go, so
// a document's bytes are not held beside the value they become. Every byte the parser takes is
// well-formed UTF-8 already; for an answer that fails, whether the rest was UTF-8 is checked
// from the part it failed in (with a character the part before left unfinished).
class BodyReader
{
public:
    static constexpr qsizetype kKeptBytes = ApiClient::kKeptAnswerBytes;
    static constexpr qsizetype kPreviewBytes = 1024;  // printable characters a preview is cut from

    // `keptBytes`: how much of the body is kept at least before the rest is let go.
    explicit BodyReader(qsizetype keptBytes = kKeptBytes) : m_keptBytes(keptBytes) { }

    // Takes what the reply has ready now.
    void take(QNetworkReply& reply);
    // Takes what `source` has ready now; `announced` is the length the answer announced (-1: none),
    // read at the first bytes only.
    void take(QIODevice& source, qint64 announced);
    qint64 received() const { return m_received; }
    // The body, or its beginning when the rest was let go (see streamed()).
    QByteArray takeBody() { return std::move(m_body); }
    std::optional<JsonValue> value();
    // After value(): what decode reads of a body whose rest was let go; nothing when all of it
    // was kept.
    std::optional<ApiAnswer::Streamed> streamed() const;

private:
    qsizetype m_keptBytes;
    QByteArray m_body;
    QByteArray m_part;  // the part just read, once the body is no longer kept
    qint64 m_received = 0;
    qsizetype m_text = 0;
    bool m_keeping = true;
    AnswerStorage m_memory;
    IncrementalJsonParser m_parser{m_memory};
    // Fed from the part the parser failed in on.
    Utf8Validator m_utf8;
    bool m_failedWriting = false;
    // The last bytes taken, while the parser has not failed: a character they leave unfinished.
    char m_tail[3] = {};
    std::size_t m_tailSize = 0;

    void keepTail(std::string_view part);
};

}  // namespace taliro
