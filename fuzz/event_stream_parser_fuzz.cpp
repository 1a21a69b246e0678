// Feeds arbitrary bytes to the event stream parser in several chunkings and checks that
//  - it never crashes, hangs or trips a sanitizer;
//  - every chunking gives the same blocks and the same final status as one single feed
//    (split characters, CR LF pairs and lines must not depend on where the network cut);
//  - nothing it reports is larger than its limits;
//  - every block's data goes through RealtimeEvent::tryParse without harm.
//
// Input layout: the first byte picks the chunking, the rest is the stream.

#include "fuzz_target.h"
#include "core/realtime/event_stream_parser.h"
#include "core/realtime/realtime_event.h"

#include <cstdint>
#include <vector>

using namespace taliro;
using taliro::fuzz::fail;

namespace {

// Small limits so the fuzzer reaches the failure paths with short inputs.
constexpr qsizetype kMaxLine = 512;
constexpr qsizetype kMaxBlock = 2048;

struct Run
{
    std::vector<EventStreamBlock> blocks;
    EventStreamParser::Status status = EventStreamParser::Status::Ok;
};

template<typename NextSize>
Run feedInChunks(QByteArrayView stream, NextSize nextSize)
{
    Run run;
    EventStreamParser parser(kMaxLine, kMaxBlock);
    qsizetype pos = 0;
    while (pos < stream.size()) {
        const qsizetype size = std::min<qsizetype>(nextSize(), stream.size() - pos);
        run.status = parser.feed(stream.sliced(pos, size), run.blocks);
        pos += size;
        if (parser.status() != run.status)
            fail("status() differs from feed()");
    }
    return run;
}

void compare(const Run& expected, const Run& got)
{
    if (expected.status != got.status)
        fail("status depends on chunking");
    if (expected.blocks.size() != got.blocks.size())
        fail("block count depends on chunking");
    for (size_t i = 0; i < expected.blocks.size(); ++i) {
        const EventStreamBlock& a = expected.blocks[i];
        const EventStreamBlock& b = got.blocks[i];
        if (a.eventType != b.eventType || a.id != b.id || a.data != b.data)
            fail("block content depends on chunking");
    }
}

}  // namespace

TALIRO_FUZZ_TARGET(event_stream_parser_fuzz)
{
    if (size < 1)
        return 0;
    const uint8_t plan = data[0];
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 1),
                                static_cast<qsizetype>(size - 1));

    const Run whole = feedInChunks(stream, [&] { return stream.size(); });
    for (const EventStreamBlock& block : whole.blocks) {
        if (block.data.size() > kMaxBlock || block.id.size() > kMaxLine
            || block.eventType.size() > kMaxLine)
            fail("block over the limits");
        const auto event = RealtimeEvent::tryParse(block.data, block.id);
        if (event && (event->eventId().isEmpty() || event->refreshScopes().isEmpty()))
            fail("usable event without id or scopes");
    }

    compare(whole, feedInChunks(stream, [] { return qsizetype(1); }));

    uint32_t state = 0x9e3779b9u ^ plan;
    const qsizetype spread = 1 + (plan & 0x3f);
    compare(whole, feedInChunks(stream, [&] {
                state = state * 1664525u + 1013904223u;
                return qsizetype(1 + (state >> 8) % spread);
            }));
    return 0;
}
