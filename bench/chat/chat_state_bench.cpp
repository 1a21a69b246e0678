// The chat state file: load and save against the bare work they consist of, in one run.
//
//   build/bench/chat/chat_state_bench
//
// A state of N conversations' marks (N/10 pins, N/20 mutes, N read marks, N/5 clear marks) is
// written to a scratch data folder. "load" reads it the way the chat does; its baseline reads and
// parses the same file and fills plain QSet/QHash containers of QString. "save" writes the chat's
// state; its baseline builds the same object from those containers and writes it atomically.
// Each figure is the best of several interleaved rounds. Last, one read mark in a state of
// 100,000 conversations is checked to cost one request and one write.

#include "core/api/api_client.h"
#include "core/api/authenticated_fetcher.h"
#include "core/chat/chat_controller.h"
#include "core/chat/chat_local_state.h"
#include "core/json/lenient.h"
#include "core/storage/app_folders.h"
#include "fake_platform_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

using namespace taliro;

namespace {

// Each run is called this many times and only its fastest call counts, so four runs in bestSeconds
// make 28 calls.
constexpr int kRounds = 7;

// Keys and times stay plain strings here, with no validation or ordering, so the baseline carries
// only the cost of the JSON and the containers.
struct Plain
{
    QSet<QString> pinned;
    QSet<QString> muted;
    QHash<QString, QString> cleared;
    QHash<QString, QString> read;
};

// Every third index gives a direct key and the rest give group keys: 3 becomes "direct:u-000003"
// and 4 becomes "group:g-000004". The number is part of the key, so no two indexes share one.
QString keyOf(int i)
{
    return (i % 3 == 0 ? QStringLiteral("direct:u-%1") : QStringLiteral("group:g-%1"))
        .arg(i, 6, 10, QLatin1Char('0'));
}

// The result depends on the count alone, so repeated runs measure the same data. Every muted key
// is also pinned, since a multiple of 20 is a multiple of 10.
ChatLocalState makeState(int conversations)
{
    ChatLocalState state;
    for (int i = 0; i < conversations; ++i) {
        const QString key = keyOf(i);
        const JsonString k = fromQString(key);
        // The remainders keep each time a valid date and hour: the day stays within 1 to 28. Index
        // 31 gives "2024-05-04T07:31:00.000Z". Times repeat across conversations, while keys do
        // not.
        const JsonString time = fromQString(QStringLiteral("2024-05-%1T%2:%3:00.000Z")
                                                .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                                .arg(i % 24, 2, 10, QLatin1Char('0'))
                                                .arg(i % 60, 2, 10, QLatin1Char('0')));
        if (i % 10 == 0)
            state.pinned.insert(key);
        if (i % 20 == 0)
            state.muted.insert(key);
        state.locallyReadAt.emplace(k, time);
        if (i % 5 == 0)
            state.locallyClearedAt.emplace(k, time);
    }
    return state;
}

// A file that can't be opened, doesn't parse or isn't an object at its root gives an empty Plain.
// Past that check the four fields are read as arrays and objects of strings, the shape plainSave
// builds.
Plain plainLoad(const QString& path)
{
    Plain plain;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return plain;
    const QByteArray bytes = file.readAll();
    // The view borrows the buffer of bytes without copying it, so bytes has to stay alive and
    // unchanged while the parser reads.
    const auto value = tryParseJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!value || !value->is_object())
        return plain;
    const JsonObject& map = value->get_object();
    for (const JsonValue& key : field(map, "pinnedConversations").get_array())
        plain.pinned.insert(toQString(key.get_string()));
    for (const JsonValue& key : field(map, "mutedConversations").get_array())
        plain.muted.insert(toQString(key.get_string()));
    for (const auto& entry : field(map, "locallyClearedAt").get_object())
        plain.cleared.insert(toQString(entry.key()), toQString(entry.value().get_string()));
    for (const auto& entry : field(map, "locallyReadAt").get_object())
        plain.read.insert(toQString(entry.key()), toQString(entry.value().get_string()));
    return plain;
}

// The four field names must match those plainLoad reads. Set and hash iteration has no fixed
// order, so entries may come out in a different order than they were read.
bool plainSave(const QString& path, const Plain& plain)
{
    JsonObject out;
    JsonArray pinned;
    for (const QString& key : plain.pinned)
        pinned.emplace_back(fromQString(key));
    JsonArray muted;
    for (const QString& key : plain.muted)
        muted.emplace_back(fromQString(key));
    JsonObject cleared;
    for (auto it = plain.cleared.cbegin(); it != plain.cleared.cend(); ++it)
        cleared.emplace(fromQString(it.key()), fromQString(it.value()));
    JsonObject read;
    for (auto it = plain.read.cbegin(); it != plain.read.cend(); ++it)
        read.emplace(fromQString(it.key()), fromQString(it.value()));
    out.emplace("pinnedConversations", std::move(pinned));
    out.emplace("mutedConversations", std::move(muted));
    out.emplace("locallyClearedAt", std::move(cleared));
    out.emplace("locallyReadAt", std::move(read));
    return storage::writeFileAtomically(path, QByteArray::fromStdString(toJsonText(out)));
}

// Result i belongs to runs[i], in seconds. The rounds are the outer loop, so a slow spell of the
// machine falls on neighbouring runs alike instead of spoiling all the calls of one.
std::vector<double> bestSeconds(const std::vector<std::function<void()>>& runs)
{
    // Starting from the largest double lets the first round's time replace it without a special
    // case.
    std::vector<double> best(runs.size(), std::numeric_limits<double>::max());
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            runs[i]();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best[i] = std::min(best[i], took.count());
        }
    }
    return best;
}

struct Figures
{
    // Seconds per call, the fastest round of each; measure fills them in this order from the list
    // it passes to bestSeconds.
    double load, plainLoad, save, plainSave;
};

Figures measure(int conversations)
{
    const QString path
        = storage::userDataFile(QStringLiteral("chat_state_bench-%1.json").arg(conversations));
    const ChatLocalState state = makeState(conversations);
    // The file has to exist before the timed loads, and plainLoad fills the baseline's containers
    // from it, so both savers write the same marks.
    saveChatLocalState(path, state);
    const Plain plain = plainLoad(path);
    // The baseline saves to a path of its own, so the file that both loads read is written only by
    // saveChatLocalState.
    const QString plainPath = path + QStringLiteral(".plain");
    // Adding up the results keeps the work observable, so the compiler can't drop a load whose
    // value nobody uses.
    std::size_t sink = 0;
    // The order is fixed: times[0] to times[3] are load, plain load, save and plain save, and the
    // printout and the returned Figures index them that way.
    const auto times = bestSeconds({
        [&] { sink += std::size_t(loadChatLocalState(path).pinned.size()); },
        [&] { sink += std::size_t(plainLoad(path).pinned.size()); },
        [&] { sink += saveChatLocalState(path, state); },
        [&] { sink += plainSave(plainPath, plain); },
    });
    if (sink == 0)
        std::printf("(nothing loaded)\n");
    std::printf("%7d conversations: load %.2f ms (plain %.2f ms, x%.2f), save %.2f ms (plain %.2f "
                "ms, x%.2f), "
                "%lld bytes\n",
                conversations, times[0] * 1e3, times[1] * 1e3, times[0] / times[1], times[2] * 1e3,
                times[3] * 1e3, times[2] / times[3], static_cast<long long>(QFile(path).size()));
    return {times[0], times[1], times[2], times[3]};
}

// One read mark in a large state: one POST "/api/chat/read" and one write of the file.
bool oneMarkCostsOneRequestAndOneWrite(int conversations)
{
    testing::FakePlatformServer server;
    server.on("GET", QStringLiteral("/api/chat/conversations"))
        .replyJson(200, JsonObject{{"items", JsonArray()}, {"nextCursor", nullptr}});
    server.on("GET", QStringLiteral("/api/chat/messages"))
        .replyJson(200, JsonObject{{"items", JsonArray()}, {"nextCursor", nullptr}});
    server.on("GET", QStringLiteral("/api/chat/context")).replyJson(200, JsonObject());
    server.on("POST", QStringLiteral("/api/chat/read")).replyJson(200, JsonObject{{"ok", true}});
    // The file name is built from the same id that inputs.user carries below, and the file is in
    // place before the controller gets its inputs.
    saveChatLocalState(storage::userDataFile(chatStateFileName(QStringLiteral("bench-user"))),
                       makeState(conversations));

    // Declared before the controller and the inputs, so it is destroyed after them; the fetcher
    // keeps a bare pointer to it.
    ApiClient api(server.baseUrl());
    ChatController chat;
    // The spy must be connected before setInputs, or a save made during that call would go
    // uncounted.
    QSignalSpy saved(&chat, &ChatController::localStateSaved);
    ChatWorkspaceInputs inputs;
    inputs.ops = api.pageOperations();
    inputs.fetcher = std::make_shared<AuthenticatedFetcher>(&api);
    inputs.user = JsonObject{{"id", "bench-user"}};
    // The group "g-new" can't come out of keyOf, whose group keys have six digits, so the large
    // state holds no read mark for it yet.
    JsonObject message{{"id", "m1"}, {"groupId", "g-new"}, {"createdAt", "2025-01-01T00:00:00Z"}};
    inputs.workspace = std::make_shared<const SectionedDocument>(
        JsonObject{{"serviceGroups", JsonArray{JsonObject{{"id", "g-new"}}}},
                   {"groupMessages", JsonArray{message}}});
    QElapsedTimer timer;
    timer.start();
    chat.setInputs(inputs);
    // The wait runs the event loop, which the loopback request needs to make progress. It ends
    // once both the save and the POST have been seen, in either order.
    const bool settled = QTest::qWaitFor(
        [&] {
            return saved.count() >= 1
                && server.count("POST", QStringLiteral("/api/chat/read")) >= 1;
        },
        10000);
    const double took = double(timer.nsecsElapsed()) / 1e6;
    if (!settled)
        std::printf("the mark did not settle within 10 s\n");
    // The wait above stops at the first of each, so this pause gives a surplus request or write
    // time to show up in the counts.
    QTest::qWait(200);
    const int posts = server.count("POST", QStringLiteral("/api/chat/read"));
    std::printf("one mark in %d conversations: %d request(s), %d write(s), %.1f ms to both\n",
                conversations, posts, int(saved.count()), took);
    // Exactly one of each is required: two writes fail, and so does a timeout that left either
    // count at zero.
    return posts == 1 && saved.count() == 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir profile;
    // Set before the first storage call, so that a data folder taken from APPDATA lies in the
    // temporary directory, which is removed when profile goes out of scope.
    qputenv("APPDATA", profile.path().toUtf8());
    QCoreApplication app(argc, argv);

    const Figures small = measure(10000);
    const Figures large = measure(100000);
    std::printf("100,000 against 10,000: load x%.1f, save x%.1f\n", large.load / small.load,
                large.save / small.save);
    const bool one = oneMarkCostsOneRequestAndOneWrite(100000);

    // The comparison with the baseline is judged at 10,000 conversations only. The larger state is
    // held to growth instead: ten times the data may take 14 times as long, so a 10 ms load allows
    // up to 140 ms.
    const bool ok = small.load <= 1.2 * small.plainLoad && small.save <= 1.2 * small.plainSave
        && large.load <= 14 * small.load && large.save <= 14 * small.save && one;
    std::printf("%s\n", ok ? "within bounds" : "OUT OF BOUNDS");
    // The exit code carries the verdict, so a script can run the bench as a check.
    return ok ? 0 : 1;
}
