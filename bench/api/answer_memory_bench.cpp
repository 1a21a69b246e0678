// A 5 MB bootstrap answer read into the storage the platform client gives each answer, against
// the same text read onto the default heap, in one run: the time to parse it and to let it go,
// the page faults each took, and what stays mapped once it is gone. A refresh does both each
// time, the new document read while the old one is still shown.
//
// Run: build/bench/api/answer_memory_bench [rounds]

#include "bench_stats.h"
#include "bootstrap_generator.h"
#include "core/json/json.h"
#include "core/json/small_block_resource.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace taliro;

namespace {

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Figures
{
    std::vector<double> parseMs, releaseMs, faults;
};

using Read = std::optional<JsonValue> (*)(const std::string& text);

std::optional<JsonValue> readOnHeap(const std::string& text)
{
    return tryParseJson(text);
}

// As the client reads an answer (core/api/body_reader.h): parsed on the way into the answer's
// own storage, which keeps one copy of each key's name, and told when it is read whole.
std::optional<JsonValue> readAsAnswer(const std::string& text)
{
    AnswerStorage storage;
    IncrementalJsonParser parser(storage);
    parser.write(text);
    std::optional<JsonValue> value = parser.finish();
    storage.finishReading();
    return value;
}

// One round: the text read (beside the previous round's value, as a refresh reads beside the
// shown document), then the previous value let go.
void round(const std::string& text, Read read, std::optional<JsonValue>& kept, Figures& figures)
{
    const long faultsBefore = minorFaults();
    QElapsedTimer timer;
    timer.start();
    std::optional<JsonValue> value = read(text);
    figures.parseMs.push_back(timer.nsecsElapsed() / 1e6);
    timer.restart();
    kept.reset();
    figures.releaseMs.push_back(timer.nsecsElapsed() / 1e6);
    // Constructed from it, so it keeps the value's storage (assigned, the value would be copied
    // into the storage of the one it replaces).
    kept.emplace(std::move(*value));
    figures.faults.push_back(static_cast<double>(minorFaults() - faultsBefore));
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    const std::string text = bench::generateBootstrapJson(5 * 1024 * 1024);

    Figures heap, answer, warmUp;
    std::optional<JsonValue> onHeap, inAnswer;
    // The first round of each is a warm-up (the heap grows, the regions are first backed).
    for (int i = 0; i <= rounds; ++i) {
        round(text, readOnHeap, onHeap, i == 0 ? warmUp : heap);
        round(text, readAsAnswer, inAnswer, i == 0 ? warmUp : answer);
    }
    onHeap.reset();
    const std::size_t mappedWithOne = SmallBlockResource::mappedBytes();
    inAnswer.reset();
    const std::size_t mappedAtRest = SmallBlockResource::mappedBytes();

    const double heapParse = bench::median(heap.parseMs);
    std::printf("answer_memory_bench: a %.2f MB answer, %d rounds, medians\n",
                text.size() / 1048576.0, rounds);
    std::printf("                                   parse        release      page faults\n");
    std::printf("  default heap                %9.2f ms  %9.2f ms  %9.0f\n", heapParse,
                bench::median(heap.releaseMs), bench::median(heap.faults));
    std::printf("  the answer's own storage    %9.2f ms  %9.2f ms  %9.0f\n",
                bench::median(answer.parseMs), bench::median(answer.releaseMs),
                bench::median(answer.faults));
    std::printf("  parse in the answer's storage / on the heap = %.2f\n",
                bench::median(answer.parseMs) / heapParse);
    std::printf(
        "  mapped for one such answer %.1f MB; once it is gone %.1f MB (the shared slabs kept)\n",
        mappedWithOne / 1048576.0, mappedAtRest / 1048576.0);
    return 0;
}
