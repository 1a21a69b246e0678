#include "core/ai/ai_reply_stream_reader.h"

#include "core/text/ascii.h"

#include <algorithm>

namespace taliro {

namespace {

using namespace ai_json;

QByteArrayView trimmed(QByteArrayView bytes)
{
    qsizetype from = 0;
    qsizetype to = bytes.size();
    while (from < to && isAsciiBlank(bytes[from]))
        ++from;
    while (to > from && isAsciiBlank(bytes[to - 1]))
        --to;
    return bytes.sliced(from, to - from);
}

JsonObject objectOf(const JsonValue& value)
{
    if (const JsonObject* object = value.if_object())
        return *object;
    return {};
}

}  // namespace

// Lines are checked for UTF-8 here rather than by the splitter: a data line that parses as JSON
// is valid UTF-8 already (the parser accepts only well-formed UTF-8 inside strings and ASCII
// outside them), so only the other lines are checked, and the hot path reads each byte once
// less.
AiReplyStreamReader::AiReplyStreamReader(qsizetype maxLineLength)
    : m_lines(maxLineLength, EventStreamLineSplitter::Utf8::Unchecked)
{ }

QString AiReplyStreamReader::toolLabel(const JsonObject& object)
{
    const JsonObject call = objectOf(firstPresent(object, {"tool", "toolCall", "tool_call"}));
    const JsonObject function = objectOf(field(call, "function"));
    const JsonValue* name = &field(object, "name");
    if (name->is_null())
        name = &field(function, "name");
    if (name->is_null())
        name = &field(call, "name");
    return text(*name, QStringLiteral("工具任务"));
}

namespace {

// The kind of an event object, as bytes. Kinds are short ASCII words: a string kind is trimmed
// as bytes; anything else (a number, a kind padded with other white space) goes through the
// text form.
std::string kindOf(const JsonValue& value)
{
    if (const auto* string = value.if_string()) {
        std::string_view bytes(string->data(), string->size());
        while (!bytes.empty() && isAsciiBlank(bytes.front()))
            bytes.remove_prefix(1);
        while (!bytes.empty() && isAsciiBlank(bytes.back()))
            bytes.remove_suffix(1);
        if (std::all_of(bytes.begin(), bytes.end(),
                        [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
            return std::string(bytes);
    }
    return text(value).toStdString();
}

// The text of a content delta as sent: its white space belongs to the answer (the space between
// two words, the line breaks of a code block), so it is kept; other kinds read as any text.
QString deltaTextOf(const JsonValue& value)
{
    if (const auto* string = value.if_string())
        return toQString(*string);
    return text(value);
}

}  // namespace

std::optional<AiStreamEvent> AiReplyStreamReader::eventOf(JsonObject object)
{
    const std::string kind = kindOf(firstPresent(object, {"event", "type"}));
    AiStreamEvent event;
    if (kind == "route") {
        event.type = AiStreamEventType::route;
        event.text = text(field(object, "model"));
    } else if (kind == "content" || kind == "assistant_delta") {
        event.type = AiStreamEventType::content;
        event.text = deltaTextOf(firstPresent(object, {"delta", "content"}));
    } else if (kind == "tool_started" || kind == "tool_call") {
        event.type = AiStreamEventType::toolStarted;
        event.text = toolLabel(object);
    } else if (kind == "tool_finished" || kind == "tool_result") {
        event.type = AiStreamEventType::toolFinished;
        event.text = toolLabel(object);
    } else if (kind == "task_status") {
        event.type = AiStreamEventType::taskStatus;
        event.text = text(firstPresent(object, {"status", "message"}));
    } else if (kind == "usage") {
        event.type = AiStreamEventType::usage;
    } else if (kind == "error") {
        event.type = AiStreamEventType::error;
        event.text = text(field(object, "message"), QStringLiteral("生成失败"));
    } else if (kind == "done") {
        return AiStreamEvent{AiStreamEventType::done, {}, {}};
    } else {
        return std::nullopt;
    }
    event.data = std::move(object);
    return event;
}

bool AiReplyStreamReader::skipLine(QByteArrayView line)
{
    if (QUtf8StringView(line.data(), line.size()).isValidUtf8())
        return true;
    m_status = Status::InvalidUtf8;
    return false;
}

bool AiReplyStreamReader::takeLine(QByteArrayView line, std::vector<AiStreamEvent>& events)
{
    const QByteArrayView whole = line;
    line = trimmed(line);
    if (!line.startsWith("data:"))
        return skipLine(whole);
    const QByteArrayView payload = trimmed(line.sliced(5));
    if (payload.isEmpty())
        return true;
    if (payload == "[DONE]") {
        events.push_back(AiStreamEvent{AiStreamEventType::done, {}, {}});
        m_status = Status::Done;
        return false;
    }
    // Parsed straight from the bytes; only objects carry events. The blanks and "data:" around
    // the payload are ASCII, so a parsed line is valid UTF-8 as a whole.
    auto parsed
        = tryParseJson(std::string_view(payload.data(), static_cast<size_t>(payload.size())));
    if (!parsed)
        return skipLine(whole);
    if (!parsed->is_object())
        return true;
    auto event = eventOf(std::move(parsed->get_object()));
    if (!event)
        return true;
    const bool done = event->type == AiStreamEventType::done;
    events.push_back(std::move(*event));
    if (done) {
        m_status = Status::Done;
        return false;
    }
    return true;
}

void AiReplyStreamReader::takeSplit(EventStreamLineSplitter::Status split)
{
    if (m_status != Status::Reading)
        return;
    if (split == EventStreamLineSplitter::Status::LineTooLong)
        m_status = Status::LineTooLong;
    else if (split == EventStreamLineSplitter::Status::InvalidUtf8)
        m_status = Status::InvalidUtf8;
}

AiReplyStreamReader::Status AiReplyStreamReader::feed(QByteArrayView bytes,
                                                      std::vector<AiStreamEvent>& events)
{
    if (m_status != Status::Reading)
        return m_status;
    takeSplit(m_lines.feed(bytes, [&](QByteArrayView line) { return takeLine(line, events); }));
    return m_status;
}

AiReplyStreamReader::Status AiReplyStreamReader::finish(std::vector<AiStreamEvent>& events)
{
    if (m_status != Status::Reading)
        return m_status;
    takeSplit(m_lines.finish([&](QByteArrayView line) { return takeLine(line, events); }));
    return m_status;
}

}  // namespace taliro
