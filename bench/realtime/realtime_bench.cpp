// Event stream parsing against a bare line split of the same bytes, in one run.
//
//   build/bench/realtime/realtime_bench [events, default 100000]
//
// The stream holds N events of about 200 bytes ("id", "event: business-update" and one JSON
// "data" line each), fed in 16 KiB chunks as the network would hand them over. Each figure is
// the best of several rounds; the ratios are what to compare between machines.

#include "core/realtime/event_stream_parser.h"
#include "core/realtime/realtime_event.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using namespace taliro;

namespace {

constexpr qsizetype kChunk = 16 * 1024;
constexpr int kRounds = 7;

QByteArray makeStream(int events, double* averageSize)
{
    QByteArray stream;
    for (int i = 0; i < events; ++i) {
        const QByteArray n = QByteArray::number(i).rightJustified(9, '0');
        stream += "id: " + n + "\n";
        stream += "event: business-update\n";
        stream += "data: {\"eventId\":\"evt-" + n
            + "\",\"businessType\":\"tasks\",\"businessId\":\"task-" + n
            + "\",\"refreshScopes\":[\"tasks\",\"notifications\"],"
              "\"createdAt\":\"2024-05-01T12:00:00Z\"}\n\n";
    }
    *averageSize = double(stream.size()) / events;
    return stream;
}

// The best time of each measurement over several rounds; the rounds interleave the
// measurements so that a slower stretch of the machine affects them all alike.
std::vector<double> bestSeconds(const std::vector<std::function<long long()>>& runs,
                                std::vector<long long>& results)
{
    std::vector<double> best(runs.size(), std::numeric_limits<double>::max());
    results.assign(runs.size(), 0);
    for (int round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < runs.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            results[i] = runs[i]();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best[i] = std::min(best[i], took.count());
        }
    }
    return best;
}

// The baseline: lines cut at LF into byte arrays, with a line carried over between chunks.
long long bareLineSplit(const QByteArray& stream)
{
    long long lines = 0;
    QByteArray pending;
    for (qsizetype from = 0; from < stream.size(); from += kChunk) {
        pending.append(QByteArrayView(stream).sliced(from, std::min(kChunk, stream.size() - from)));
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
    }
    return lines;
}

// The same, decoding UTF-8 into text lines (what "read the body as text lines" costs).
long long decodedLineSplit(const QByteArray& stream)
{
    long long lines = 0;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString pending;
    for (qsizetype from = 0; from < stream.size(); from += kChunk) {
        pending.append(
            decoder(QByteArrayView(stream).sliced(from, std::min(kChunk, stream.size() - from))));
        qsizetype pos = 0;
        for (;;) {
            const qsizetype end = pending.indexOf(u'\n', pos);
            if (end < 0)
                break;
            const QString line = pending.sliced(pos, end - pos);
            lines += line.isEmpty() ? 0 : 1;
            pos = end + 1;
        }
        pending.remove(0, pos);
    }
    return lines;
}

// The block parser, dispatching each block as the stream reader does (the event type check).
long long parseAndDispatch(const QByteArray& stream, bool withEvents)
{
    long long taken = 0;
    EventStreamParser parser;
    std::vector<EventStreamBlock> blocks;
    for (qsizetype from = 0; from < stream.size(); from += kChunk) {
        parser.feed(QByteArrayView(stream).sliced(from, std::min(kChunk, stream.size() - from)),
                    blocks);
        for (const EventStreamBlock& block : blocks) {
            if (!block.eventType.isEmpty() && block.eventType != QLatin1String("business-update"))
                continue;
            if (!withEvents) {
                taken += block.data.isEmpty() ? 0 : 1;
                continue;
            }
            if (const auto event = RealtimeEvent::tryParse(block.data, block.id))
                taken += event->refreshScopes().size() == 2 ? 1 : 0;
        }
        blocks.clear();
    }
    return taken;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int events = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    double averageSize = 0;
    const QByteArray stream = makeStream(events, &averageSize);

    std::vector<long long> counts;
    const std::vector<double> times = bestSeconds({[&] { return bareLineSplit(stream); },
                                                   [&] { return decodedLineSplit(stream); },
                                                   [&] { return parseAndDispatch(stream, false); },
                                                   [&] { return parseAndDispatch(stream, true); }},
                                                  counts);
    const double split = times[0], decodedSplit = times[1], parser = times[2], full = times[3];
    const long long lines = counts[0], decoded = counts[1], blocks = counts[2], parsed = counts[3];

    if (blocks != events || parsed != events || lines != 3LL * events || decoded != lines) {
        std::fprintf(stderr, "wrong counts: lines %lld, decoded %lld, blocks %lld, events %lld\n",
                     lines, decoded, blocks, parsed);
        return 1;
    }

    std::printf(
        "%d events, %.0f bytes each on average, %.1f MiB in %lld-byte chunks; best of %d rounds\n",
        events, averageSize, stream.size() / 1048576.0, static_cast<long long>(kChunk), kRounds);
    std::printf("  bare line split (bytes, LF)        %8.2f ms   1.00x\n", split * 1000);
    std::printf("  UTF-8 decode + line split          %8.2f ms   %.2fx\n", decodedSplit * 1000,
                decodedSplit / split);
    std::printf("  block parser + dispatch            %8.2f ms   %.2fx   (target <= 3x)\n",
                parser * 1000, parser / split);
    std::printf(
        "  block parser + RealtimeEvent parse %8.2f ms   %.2fx   (JSON included, for reference)\n",
        full * 1000, full / split);
    return 0;
}
