#pragma once

#include "core/ai/ai_service.h"
#include "core/net/event_stream_line_splitter.h"

#include <QByteArrayView>
#include <QString>

#include <vector>

namespace taliro {

// Turns the bytes of a streamed reply, in chunks of any size, into reply events. Needs no
// network, so the reply stream, the fuzzer and the benchmark share it.
//
// Each line that begins with "data:" (after trimming) carries one JSON object; its `event`, else
// `type` names the kind. "data: [DONE]" and a "done" object end the reply; other lines, payloads
// that are not JSON objects and unknown kinds are skipped. Lines are cut by the shared
// EventStreamLineSplitter; a line must be valid UTF-8 and at most `maxLineLength` bytes long,
// else the reader fails.
class AiReplyStreamReader
{
public:
    enum class Status { Reading, Done, LineTooLong, InvalidUtf8 };

    explicit AiReplyStreamReader(qsizetype maxLineLength = EventStreamLineSplitter::kDefaultLimit);

    // Reads the next bytes, appending every event they complete (done included) to `events`.
    Status feed(QByteArrayView bytes, std::vector<AiStreamEvent>& events);
    // The bytes have ended: reads a last line without a line end. The caller delivers done
    // when the status is still Reading.
    Status finish(std::vector<AiStreamEvent>& events);

    Status status() const { return m_status; }

    // The event of one event object; nothing for an unknown or missing kind. Done is returned
    // as a done event with empty data.
    static std::optional<AiStreamEvent> eventOf(JsonObject object);
    // The label of a tool event: its `name`, else the call's function name, else the call's
    // name; "工具任务" when none.
    static QString toolLabel(const JsonObject& object);

private:
    bool takeLine(QByteArrayView line, std::vector<AiStreamEvent>& events);
    // A line that carries no event: skipped when it is valid UTF-8, else the reader fails.
    bool skipLine(QByteArrayView line);
    void takeSplit(EventStreamLineSplitter::Status split);

    EventStreamLineSplitter m_lines;
    Status m_status = Status::Reading;
};

}  // namespace taliro
