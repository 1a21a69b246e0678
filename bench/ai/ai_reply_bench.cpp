// Reading a streamed AI reply against a bare line split of the same bytes, in one run.
//
//   build/bench/ai/ai_reply_bench [deltas, default 10000]
//
// The reply holds N content deltas of about 100 bytes (one "data:" line and a blank line each),
// fed in 16 KiB chunks as the network would hand them over. Each figure is the best of several
// rounds; the ratios are what to compare between machines.

#include "core/ai/ai_reply_stream_reader.h"
#include "core/net/event_stream_line_splitter.h"
#include "bench_timing.h"

#include <QByteArray>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace taliro;

namespace {

constexpr qsizetype kChunk = 16 * 1024;
constexpr int kRounds = 7;

QByteArray makeReply(int deltas)
{
    QByteArray reply = "data: {\"event\":\"route\",\"model\":\"nuvi-pro\"}\n\n";
    for (int i = 0; i < deltas; ++i) {
        const QByteArray n = QByteArray::number(i).rightJustified(6, '0');
        reply += "data: {\"event\":\"content\",\"delta\":\"第" + n
            + "段：模型回答的一小段文字\",\"index\":" + QByteArray::number(i) + "}\n\n";
    }
    reply += "data: {\"event\":\"usage\",\"creditsUsed\":12}\n\ndata: {\"event\":\"done\"}\n\n";
    return reply;
}

template<typename Feed>
void inChunks(const QByteArray& bytes, Feed&& feed)
{
    for (qsizetype from = 0; from < bytes.size(); from += kChunk)
        feed(QByteArrayView(bytes).sliced(from, std::min(kChunk, bytes.size() - from)));
}

// The baseline: lines cut at LF into byte arrays, with a line carried over between chunks.
long long bareLineSplit(const QByteArray& bytes)
{
    long long lines = 0;
    QByteArray pending;
    inChunks(bytes, [&](QByteArrayView chunk) {
        pending.append(chunk);
        const char* data = pending.constData();
        const qsizetype size = pending.size();
        qsizetype pos = 0;
        while (pos < size) {
            const void* found = std::memchr(data + pos, '\n', size_t(size - pos));
            if (!found)
                break;
            const qsizetype end = static_cast<const char*>(found) - data;
            const QByteArray line(data + pos, end - pos);
            lines += line.isEmpty() ? 0 : 1;
            pos = end + 1;
        }
        pending.remove(0, pos);
    });
    return lines;
}

// The baseline plus one JSON parse of each payload, from the bytes.
long long splitAndParse(const QByteArray& bytes)
{
    long long parsed = 0;
    QByteArray pending;
    inChunks(bytes, [&](QByteArrayView chunk) {
        pending.append(chunk);
        const char* data = pending.constData();
        const qsizetype size = pending.size();
        qsizetype pos = 0;
        while (pos < size) {
            const void* found = std::memchr(data + pos, '\n', size_t(size - pos));
            if (!found)
                break;
            const qsizetype end = static_cast<const char*>(found) - data;
            const QByteArray line(data + pos, end - pos);
            if (line.startsWith("data: ")) {
                const auto value
                    = tryParseJson(std::string_view(line.constData() + 6, size_t(line.size() - 6)));
                parsed += value && value->is_object() ? 1 : 0;
            }
            pos = end + 1;
        }
        pending.remove(0, pos);
    });
    return parsed;
}

long long lineLayer(const QByteArray& bytes)
{
    long long lines = 0;
    EventStreamLineSplitter splitter(EventStreamLineSplitter::kDefaultLimit,
                                     EventStreamLineSplitter::Utf8::Strict);
    inChunks(bytes, [&](QByteArrayView chunk) {
        splitter.feed(chunk, [&](QByteArrayView line) {
            lines += line.isEmpty() ? 0 : 1;
            return true;
        });
    });
    return lines;
}

long long wholeReader(const QByteArray& bytes)
{
    long long events = 0;
    AiReplyStreamReader reader;
    std::vector<AiStreamEvent> out;
    inChunks(bytes, [&](QByteArrayView chunk) {
        reader.feed(chunk, out);
        events += static_cast<long long>(out.size());
        out.clear();
    });
    return events;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int deltas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const QByteArray reply = makeReply(deltas);
    const QByteArray twice = makeReply(deltas * 2);

    std::vector<long long> counts;
    const std::vector<double> t = bench::bestSeconds(
        kRounds,
        {[&] { return bareLineSplit(reply); }, [&] { return lineLayer(reply); },
         [&] { return splitAndParse(reply); }, [&] { return wholeReader(reply); },
         [&] { return wholeReader(twice); }},
        counts);
    const long long lines = deltas + 3;
    if (counts[0] != lines || counts[1] != lines || counts[2] != lines || counts[3] != lines
        || counts[4] != 2LL * deltas + 3) {
        std::fprintf(stderr, "wrong counts: %lld %lld %lld %lld %lld\n", counts[0], counts[1],
                     counts[2], counts[3], counts[4]);
        return 1;
    }
    std::printf("%d deltas, %.2f MiB in %lld-byte chunks; best of %d rounds\n", deltas,
                reply.size() / 1048576.0, static_cast<long long>(kChunk), kRounds);
    std::printf("  bare line split                     %8.2f ms   1.00x\n", t[0] * 1000);
    std::printf("  line layer (splitter, strict UTF-8) %8.2f ms   %.2fx   (target <= 3x)\n",
                t[1] * 1000, t[1] / t[0]);
    std::printf("  bare split + one JSON parse each    %8.2f ms   %.2fx\n", t[2] * 1000,
                t[2] / t[0]);
    std::printf("  whole reader                        %8.2f ms   %.2fx of split + parse   (target "
                "<= 1.5x)\n",
                t[3] * 1000, t[3] / t[2]);
    std::printf("  whole reader, twice the deltas      %8.2f ms   %.2fx of the single run   "
                "(target <= 2.2x)\n",
                t[4] * 1000, t[4] / t[3]);
    return 0;
}
