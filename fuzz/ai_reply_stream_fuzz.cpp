// Feeds arbitrary bytes to the AI reply reader in several chunkings and checks that
//  - it never crashes, hangs or trips a sanitizer;
//  - every chunking gives the same events and the same final status as one single feed
//    (split characters, CR LF pairs and lines must not depend on where the network cut);
//  - nothing follows a done event, and a failed reader reports nothing more.
//
// Input layout: the first byte picks the chunking, the rest is the reply.

#include "fuzz_target.h"
#include "core/ai/ai_reply_stream_reader.h"

#include <cstdint>
#include <vector>

using namespace taliro;
using taliro::fuzz::fail;

namespace {

// A small limit so the fuzzer reaches the failure path with short inputs.
constexpr qsizetype kMaxLine = 512;

struct Run
{
    std::vector<AiStreamEvent> events;
    AiReplyStreamReader::Status status = AiReplyStreamReader::Status::Reading;
};

template<typename NextSize>
Run feedInChunks(QByteArrayView reply, NextSize nextSize)
{
    Run run;
    AiReplyStreamReader reader(kMaxLine);
    qsizetype pos = 0;
    while (pos < reply.size()) {
        const qsizetype size = std::min<qsizetype>(nextSize(), reply.size() - pos);
        const size_t before = run.events.size();
        const auto previous = reader.status();
        run.status = reader.feed(reply.sliced(pos, size), run.events);
        if (previous != AiReplyStreamReader::Status::Reading && run.events.size() != before)
            fail("events after the reader stopped");
        pos += size;
    }
    run.status = reader.finish(run.events);
    return run;
}

void compare(const Run& expected, const Run& got)
{
    if (expected.status != got.status)
        fail("status depends on chunking");
    if (expected.events.size() != got.events.size())
        fail("event count depends on chunking");
    for (size_t i = 0; i < expected.events.size(); ++i) {
        if (!(expected.events[i] == got.events[i]))
            fail("event depends on chunking");
    }
}

}  // namespace

TALIRO_FUZZ_TARGET(ai_reply_stream_fuzz)
{
    if (size < 1)
        return 0;
    const uint8_t plan = data[0];
    const QByteArrayView reply(reinterpret_cast<const char*>(data + 1),
                               static_cast<qsizetype>(size - 1));

    const Run whole = feedInChunks(reply, [&] { return reply.size(); });
    for (size_t i = 0; i < whole.events.size(); ++i) {
        const bool done = whole.events[i].type == AiStreamEventType::done;
        if (done && i + 1 != whole.events.size())
            fail("an event after done");
        if (done
            != (whole.status == AiReplyStreamReader::Status::Done && i + 1 == whole.events.size()))
            fail("done and the status disagree");
    }

    compare(whole, feedInChunks(reply, [] { return qsizetype(1); }));

    uint32_t state = 0x9e3779b9u ^ plan;
    const qsizetype spread = 1 + (plan & 0x3f);
    compare(whole, feedInChunks(reply, [&] {
                state = state * 1664525u + 1013904223u;
                return qsizetype(1 + (state >> 8) % spread);
            }));
    return 0;
}
