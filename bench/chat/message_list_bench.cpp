// The chat's message list with long generated conversations (Chinese texts of 1-400 characters,
// some files and voice messages), offscreen, one run:
//
//   QT_QPA_PLATFORM=offscreen build/bench/chat/message_list_bench
//
// - first paint: a new list view over a conversation of N messages, shown and painted;
// - one scroll step repainted: a wheel notch (40 px) and a page, averaged over many steps up
//   from the end;
// - merging an older page of 40 (loopback request, controller store, model, shown view);
// - the same with 100,000 messages that all carry one creation time: first paint, an older page
//   and a reload of the newest page (through the controller), and the store's merge of a page
//   of 40 alone, each against the same into 100,000 messages of distinct times;
// - one keystroke of the in-chat search, against QString::contains of the query over the same
//   messages' lower-cased haystacks built once;
// - the same typed into the chat page's search field over 1,000,000 loaded messages (short ones,
//   MESSAGE_LIST_BENCH_SEARCH_MESSAGES=n for another number), UI thread CPU until idle (the hits,
//   the result rows, the panel and its paint), for a query of few hits and one of most messages.
// Each figure is quoted with its ratio to the smaller conversation of the same run.

#include "core/api/api_client.h"
#include "core/api/authenticated_fetcher.h"
#include "core/chat/chat_controller.h"
#include "core/chat/chat_derived.h"
#include "core/chat/conversation_message_store.h"
#include "core/json/lenient.h"
#include "fake_platform_server.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/chat_workspace_page.h"
#include "features/chat/message_bubble_delegate.h"
#include "ui/input_policy.h"
#include "ui/theme/theme.h"
#include "bench_stats.h"
#include "ui_thread_cpu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

using namespace taliro;
using namespace taliro::testing;

namespace {

const char* const kPhrases[]
    = {"今天的作业完成得很好，",       "请同学们复习第三章的导数内容。", "明天下午三点上物理课，",
       "家长您好，孩子最近进步明显，", "压轴题的第二问需要分类讨论。",   "收到，谢谢老师！",
       "这次测评数学一百二十八分，",   "资料已经上传到群文件，请查收。"};

std::string textOfLength(int seed, int length)
{
    QString out;
    int i = seed;
    while (out.size() < length)
        out += QString::fromUtf8(kPhrases[std::size_t(i++) % std::size(kPhrases)]);
    return out.left(length).toStdString();
}

enum class Times { distinct, same };

// `count` messages of group g1, oldest first, ids "<prefix>-<i>", minutes before `baseMinute`
// (or all at `baseMinute` itself).
JsonArray makeMessages(const char* prefix, int count, qint64 baseMinute,
                       Times times = Times::distinct, int maxLength = 400, int first = 0)
{
    JsonArray items;
    items.reserve(std::size_t(count));
    const QDateTime origin(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = first; i < first + count; ++i) {
        const int length = 1 + (i * 7919) % maxLength;
        JsonObject m{
            {"id", std::string(prefix) + "-" + std::to_string(i)},
            {"groupId", "g1"},
            {"userId", i % 3 == 0 ? "u1" : "u2"},
            {"by", i % 3 == 0 ? "我" : "李老师"},
            {"role", "teacher"},
            {"kind", "message"},
            {"text", textOfLength(i, length)},
            {"createdAt",
             origin
                 .addSecs((times == Times::same ? baseMinute : baseMinute - count - first + i) * 60)
                 .toString(Qt::ISODate)
                 .toStdString()},
            {"at", "08:00"}};
        if (i % 17 == 0) {
            m["fileOriginalName"] = "讲义-" + std::to_string(i) + ".pdf";
            m["fileMimeType"] = "application/pdf";
        } else if (i % 23 == 0) {
            m["kind"] = "voice";
            m["fileOriginalName"] = "voice.wav";
            m["fileMimeType"] = "audio/wav";
            m["text"] = "语音 12秒";
            if (i % 2 == 0)
                m["transcription"] = textOfLength(i + 3, 60);
        }
        items.emplace_back(std::move(m));
    }
    return items;
}

// The chat's other calls, answered with nothing to show: an empty directory, no context, reads
// taken.
void serveQuietChat(FakePlatformServer& server)
{
    server.on("GET", QStringLiteral("/api/chat/conversations"))
        .replyJson(200, JsonObject{{"items", JsonArray()}, {"nextCursor", nullptr}});
    server.on("GET", QStringLiteral("/api/chat/context")).replyJson(200, JsonObject());
    server.on("POST", QStringLiteral("/api/chat/read")).replyJson(200, JsonObject{{"ok", true}});
}

struct Conversation
{
    FakePlatformServer server;
    std::unique_ptr<ApiClient> api;
    ChatController chat;
    JsonObject user{{"id", "u1"}, {"name", "我"}, {"role", "teacher"}};
    int olderPages = 0;

    explicit Conversation(int count, Times times = Times::distinct)
    {
        api = std::make_unique<ApiClient>(server.baseUrl());
        const JsonArray all = makeMessages("m", count, 10'000'000, times);
        const QByteArray first
            = QByteArray::fromStdString(toJsonText(JsonObject{{"items", all}, {"nextCursor", 1}}));
        // Later loads of the newest page: its 40 newest messages again, unchanged.
        const JsonArray newest(all.end() - std::min<std::ptrdiff_t>(40, count), all.end());
        const QByteArray again = QByteArray::fromStdString(
            toJsonText(JsonObject{{"items", newest}, {"nextCursor", 1}}));
        serveQuietChat(server);
        server.on("GET", QStringLiteral("/api/chat/messages"))
            .respond([this, first, again, count, times,
                      served = false](const RecordedRequest& request) mutable {
                if (request.rawPath.contains("cursor=0")) {
                    const bool firstTime = !std::exchange(served, true);
                    return FakeResponse{
                        200, {{"Content-Type", "application/json"}}, firstTime ? first : again};
                }
                // An older page of 40, older than everything so far (or of the same time).
                const int page = ++olderPages;
                const std::string prefix = "old" + std::to_string(page);
                const qint64 minute
                    = times == Times::same ? 10'000'000 : 10'000'000 - count - page * 40;
                return FakeResponse::json(
                    200,
                    JsonObject{{"items", makeMessages(prefix.c_str(), 40, minute, times)},
                               {"nextCursor", page + 1}});
            });
        ChatWorkspaceInputs inputs;
        inputs.ops = api->pageOperations();
        inputs.fetcher = std::make_shared<AuthenticatedFetcher>(api.get());
        inputs.user = user;
        inputs.workspace = std::make_shared<const SectionedDocument>(
            JsonObject{{"serviceGroups", JsonArray{JsonObject{{"id", "g1"}, {"name", "一班"}}}},
                       {"contactUsers",
                        JsonArray{JsonObject{{"id", "u1"}, {"name", "我"}},
                                  JsonObject{{"id", "u2"}, {"name", "李老师"}}}}});
        chat.setInputs(inputs);
        if (!QTest::qWaitFor(
                [&] {
                    return chat.messages().size() == std::size_t(count)
                        && !chat.isLoadingMessages();
                },
                120000))
            std::fprintf(stderr, "the conversation of %d messages did not load\n", count);
    }
};

struct Shown
{
    std::unique_ptr<chat::ChatMessageModel> model;
    std::unique_ptr<chat::MessageBubbleDelegate> delegate;
    std::unique_ptr<chat::ChatMessageView> view;
};

Shown showList(Conversation& c, double* firstPaintMs, int* measured = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    Shown s;
    s.model = std::make_unique<chat::ChatMessageModel>(&c.chat);
    s.delegate = std::make_unique<chat::MessageBubbleDelegate>();
    s.delegate->setContext(c.user, c.chat.sharedPeople(), QString());
    s.view = std::make_unique<chat::ChatMessageView>();
    s.view->resize(760, 640);
    s.view->setMessageModel(s.model.get(), s.delegate.get());
    s.view->show();
    s.view->viewport()->repaint();
    if (firstPaintMs)
        *firstPaintMs = timer.nsecsElapsed() / 1e6;
    if (measured)
        *measured = s.view->measuredRowCount();
    return s;
}

// The best of three first paints of new views over the conversation; the last view stays.
Shown bestFirstPaint(Conversation& c, double* firstPaintMs, int* measured)
{
    double best = 1e18;
    Shown s;
    for (int i = 0; i < 3; ++i) {
        double ms = 0;
        s = showList(c, &ms, measured);
        best = std::min(best, ms);
    }
    *firstPaintMs = best;
    return s;
}

// Average ms of one step up from the end, `steps` times.
double scrollSteps(Shown& s, bool page, int steps)
{
    s.view->scrollToBottom();
    s.view->viewport()->repaint();
    QElapsedTimer timer;
    timer.start();
    QScrollBar* bar = s.view->verticalScrollBar();
    for (int i = 0; i < steps; ++i) {
        if (page)
            bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        else
            bar->setValue(bar->value() - chat::ChatMessageView::kWheelStep);
        s.view->viewport()->repaint();
    }
    return timer.nsecsElapsed() / 1e6 / steps;
}

double mergeOlderPage(Conversation& c, int rounds)
{
    double best = 1e18;
    for (int i = 0; i < rounds; ++i) {
        QSignalSpy inserted(&c.chat, &ChatController::messagesInsertedAtTop);
        QElapsedTimer timer;
        timer.start();
        c.chat.loadOlderMessages();
        if (!inserted.wait(10000))
            std::fprintf(stderr, "older page did not arrive\n");
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        if (!QTest::qWaitFor([&] { return !c.chat.isLoadingMessages(); }, 10000))
            std::fprintf(stderr, "the older page's load did not end\n");
    }
    return best;
}

// Best ms of one load of the conversation's messages (an older page, or the newest page again)
// from the request to the end of its handling: store, model and shown view.
double loadToEnd(Conversation& c, bool older, int rounds)
{
    double best = 1e18;
    for (int i = 0; i < rounds; ++i) {
        QSignalSpy loading(&c.chat, &ChatController::messageLoadingChanged);
        QElapsedTimer timer;
        timer.start();
        if (older)
            c.chat.loadOlderMessages();
        else
            c.chat.loadConversationMessages(QStringLiteral("group"), QStringLiteral("g1"));
        // Told once when the load starts and once when it has been handled.
        while (loading.size() < 2) {
            if (!loading.wait(30000)) {
                std::fprintf(stderr, "the load did not end\n");
                break;
            }
        }
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

struct StoreFigures
{
    double knownPage = 0;  // 40 messages the store holds already (a reload of the newest page)
    double newPage = 0;  // 40 new messages
};

// The store's merge alone, best of `rounds`, into a store of `count` messages.
StoreFigures storeMerge(int count, Times times, int rounds)
{
    const JsonArray all = makeMessages("m", count, 10'000'000, times);
    const std::vector<JsonObject> messages = listOfMaps(JsonValue(all));
    ConversationMessageStore store;
    store.merge(messages);
    const std::vector<JsonObject> known(messages.end() - 40, messages.end());
    StoreFigures f{1e18, 1e18};
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        store.merge(known);
        f.knownPage = std::min(f.knownPage, timer.nsecsElapsed() / 1e6);

        const std::string prefix = "new" + std::to_string(i);
        const qint64 minute = times == Times::same ? 10'000'000 : 10'000'000 - count - (i + 1) * 40;
        const std::vector<JsonObject> fresh
            = listOfMaps(JsonValue(makeMessages(prefix.c_str(), 40, minute, times)));
        timer.restart();
        store.merge(fresh);
        f.newPage = std::min(f.newPage, timer.nsecsElapsed() / 1e6);
    }
    return f;
}

struct SearchFigures
{
    double keystroke = 0;  // the hits as indexes
    double baseline = 0;
    double copies = 0;  // the hits as copied messages (what the search panel lists)
};

SearchFigures searchKeystroke(Conversation& c, int rounds)
{
    // Two queries in turn, as typing one more character does: each keystroke is a search of its
    // own.
    const QString queries[] = {QStringLiteral("压轴题"), QStringLiteral("压轴")};
    c.chat.openChatSearch();
    c.chat.setChatSearchText(queries[1]);
    c.chat.chatSearchResults();  // the haystacks are built once
    std::vector<QString> haystacks;
    const ChatPeople& people = c.chat.people();
    for (const JsonObject& m : c.chat.messages())
        haystacks.push_back(chatSearchHaystack(m, people));
    SearchFigures f{1e18, 1e18, 1e18};
    std::size_t hits = 0;
    for (int i = 0; i < rounds; ++i) {
        const QString& query = queries[i % 2];
        QElapsedTimer timer;
        timer.start();
        c.chat.setChatSearchText(query);
        hits = c.chat.chatSearchHitIndices().size();
        f.keystroke = std::min(f.keystroke, timer.nsecsElapsed() / 1e6);
        timer.restart();
        c.chat.chatSearchResults();
        f.copies = std::min(f.copies, timer.nsecsElapsed() / 1e6);
        timer.restart();
        std::size_t plain = 0;
        for (const QString& h : haystacks)
            plain += h.contains(query) ? 1 : 0;
        f.baseline = std::min(f.baseline, timer.nsecsElapsed() / 1e6);
        if (plain != hits)
            std::fprintf(stderr, "search hits differ: %zu vs %zu\n", hits, plain);
    }
    return f;
}

// The chat page over one conversation of `count` short messages (1-40 characters), loaded page by
// page (pages of 100,000 from the newest), shown at 1280x800.
struct PageConversation
{
    static constexpr int kPage = 100000;
    FakePlatformServer server;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<chat::ChatWorkspacePage> page;
    bool loaded = false;

    explicit PageConversation(int count)
    {
        api = std::make_unique<ApiClient>(server.baseUrl());
        serveQuietChat(server);
        server.on("GET", QStringLiteral("/api/chat/messages"))
            .respond([count](const RecordedRequest& request) {
                // Page k holds the messages [count - (k + 1) * kPage, count - k * kPage).
                const int k = QUrlQuery(QUrl(request.rawPath).query())
                                  .queryItemValue(QStringLiteral("cursor"))
                                  .toInt();
                const int hi = std::max(0, count - k * kPage);
                const int lo = std::max(0, hi - kPage);
                const qint64 base = 10'000'000;
                JsonObject answer{
                    {"items",
                     makeMessages("m", hi - lo, base - count + hi, Times::distinct, 40, lo)}};
                if (lo > 0)
                    answer["nextCursor"] = k + 1;
                else
                    answer["nextCursor"] = nullptr;
                return FakeResponse::json(200, answer);
            });
        page = std::make_unique<chat::ChatWorkspacePage>(nullptr);
        page->resize(1280, 800);
        page->show();
        ChatWorkspaceInputs inputs;
        inputs.ops = api->pageOperations();
        inputs.fetcher = std::make_shared<AuthenticatedFetcher>(api.get());
        inputs.user = JsonObject{{"id", "u1"}, {"name", "我"}, {"role", "teacher"}};
        inputs.workspace = std::make_shared<const SectionedDocument>(
            JsonObject{{"serviceGroups", JsonArray{JsonObject{{"id", "g1"}, {"name", "一班"}}}},
                       {"contactUsers",
                        JsonArray{JsonObject{{"id", "u1"}, {"name", "我"}},
                                  JsonObject{{"id", "u2"}, {"name", "李老师"}}}}});
        page->setInputs(inputs);
        ChatController* chat = page->controller();
        // The newest page, then the older ones until the first message.
        std::size_t shown = 0;
        const auto landed = [chat, &shown] {
            return chat->selectedId() && !chat->isLoadingMessages()
                && chat->messages().size() > shown;
        };
        while (QTest::qWaitFor(landed, 120000) && chat->hasOlderMessages()) {
            shown = chat->messages().size();
            chat->loadOlderMessages();
        }
        const auto idle = [chat] { return !chat->isLoadingMessages(); };
        loaded = QTest::qWaitFor(idle, 120000) && chat->messages().size() == std::size_t(count);
        if (!loaded)
            std::fprintf(stderr, "the page's conversation of %d messages did not load (%zu)\n",
                         count, chat->messages().size());
    }
};

struct PageSearchFigures
{
    double keystroke = 0;  // UI thread CPU until idle: search, result rows, panel, paint
    double baseline = 0;  // QString::contains of the same query over the same haystacks
    std::size_t hits = 0;
};

// Keystrokes in the page's search field, alternating between two queries (each a search of its
// own), UI thread CPU until idle; medians of `rounds`.
PageSearchFigures pageSearchKeystroke(PageConversation& c, const QString& first,
                                      const QString& second, int rounds)
{
    ChatController* chat = c.page->controller();
    auto* field = c.page->findChild<QLineEdit*>(QStringLiteral("chat-search-field"));
    if (!field->isVisible()) {
        c.page->findChild<QAbstractButton*>(QStringLiteral("chat-search-button"))->click();
        bench::drainEvents();
    }
    field->setText(second);  // the haystacks are built once
    bench::drainEvents();
    std::vector<QString> haystacks;
    const ChatPeople& people = chat->people();
    for (const JsonObject& m : chat->messages())
        haystacks.push_back(chatSearchHaystack(m, people));
    std::vector<double> keystrokes, baselines;
    PageSearchFigures f;
    for (int i = 0; i < rounds; ++i) {
        const QString query = i % 2 ? second : first;
        keystrokes.push_back(bench::uiCpuOf([&] { field->setText(query); }));
        const QString needle = query.toLower();
        const double start = bench::threadCpuMs();
        std::size_t plain = 0;
        for (const QString& h : haystacks)
            plain += h.contains(needle) ? 1 : 0;
        baselines.push_back(bench::threadCpuMs() - start);
        f.hits = chat->chatSearchHitIndices().size();
        if (plain != f.hits)
            std::fprintf(stderr, "search hits differ: %zu vs %zu\n", f.hits, plain);
    }
    f.keystroke = bench::median(keystrokes);
    f.baseline = bench::median(baselines);
    return f;
}

// The page's search over a million loaded messages: field, hits, result rows, panel and paint.
int pageSearch()
{
    const int pageCount = qEnvironmentVariableIsSet("MESSAGE_LIST_BENCH_SEARCH_MESSAGES")
        ? qEnvironmentVariableIntValue("MESSAGE_LIST_BENCH_SEARCH_MESSAGES")
        : 1000000;
    PageConversation million(pageCount);
    if (!million.loaded)
        return 1;
    const PageSearchFigures rare
        = pageSearchKeystroke(million, QStringLiteral("压轴题"), QStringLiteral("压轴"), 9);
    const PageSearchFigures common
        = pageSearchKeystroke(million, QStringLiteral("李老师"), QStringLiteral("李老"), 9);
    std::printf(
        "  page search keystroke over %d messages (UI thread CPU until idle, medians of 9):\n",
        pageCount);
    std::printf("    %zu hits: %.2f ms, plain contains %.2f ms, %.2fx (target <= 1.5x)\n",
                rare.hits, rare.keystroke, rare.baseline, rare.keystroke / rare.baseline);
    std::printf("    %zu hits: %.2f ms, plain contains %.2f ms, %.2fx (target <= 1.5x)\n",
                common.hits, common.keystroke, common.baseline, common.keystroke / common.baseline);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir profile;
    qputenv("APPDATA", profile.path().toUtf8());
    qputenv("XDG_DATA_HOME", profile.path().toUtf8());
    QApplication app(argc, argv);
    ui::applyTheme(app);
    ui::installInputPolicy();

    // MESSAGE_LIST_BENCH_ONLY=page-search: only the page's search (for a profiler).
    const bool onlyPageSearch = qgetenv("MESSAGE_LIST_BENCH_ONLY") == "page-search";
    if (onlyPageSearch)
        return pageSearch();

    {
        // Fonts and the first layouts of the process are not part of any figure.
        Conversation warm(200);
        Shown s = showList(warm, nullptr);
        scrollSteps(s, false, 10);
    }

    std::printf("message list (one run, offscreen, 760x640)\n");
    double paintSmall = 0, paintLarge = 0;
    Conversation small(1000);
    int measuredSmall = 0;
    Shown smallShown = bestFirstPaint(small, &paintSmall, &measuredSmall);
    const double wheelSmall = scrollSteps(smallShown, false, 100);
    const double pageSmall = scrollSteps(smallShown, true, 20);
    std::printf("  1,000 messages: first paint %.2f ms (%d rows measured), wheel step %.3f ms, "
                "page step %.3f ms\n",
                paintSmall, measuredSmall, wheelSmall, pageSmall);

    Conversation large(100000);
    int measuredLarge = 0;
    Shown largeShown = bestFirstPaint(large, &paintLarge, &measuredLarge);
    const double wheelLarge = scrollSteps(largeShown, false, 100);
    const double pageLarge = scrollSteps(largeShown, true, 20);
    std::printf("  100,000 messages: first paint %.2f ms (%d rows measured), wheel step %.3f ms, "
                "page step %.3f ms\n",
                paintLarge, measuredLarge, wheelLarge, pageLarge);
    std::printf("  ratios 100,000 / 1,000: first paint %.2fx, wheel step %.2fx, page step %.2fx "
                "(targets <= 1.5x;"
                " first paint <= 150 ms, steps <= 8 ms)\n",
                paintLarge / paintSmall, wheelLarge / wheelSmall, pageLarge / pageSmall);

    Conversation medium(10000);
    Shown mediumShown = showList(medium, nullptr);
    const double mergeMedium = mergeOlderPage(medium, 5);
    const double mergeLarge = mergeOlderPage(large, 5);
    std::printf("  older page of 40 (request, store, model, shown view): into 10,000 %.2f ms, into "
                "100,000 %.2f ms,"
                " ratio %.2fx (target <= 1.5x)\n",
                mergeMedium, mergeLarge, mergeLarge / mergeMedium);

    // One creation time for all: the place of a known message cannot come from its time.
    Conversation sameTime(100000, Times::same);
    double paintSame = 0;
    int measuredSame = 0;
    Shown sameShown = bestFirstPaint(sameTime, &paintSame, &measuredSame);
    std::printf("  100,000 messages of one time: first paint %.2f ms (%d rows measured), ratio to "
                "1,000 %.2fx"
                " (targets <= 150 ms, <= 1.5x)\n",
                paintSame, measuredSame, paintSame / paintSmall);
    const double olderDistinct = loadToEnd(large, true, 5);
    const double olderSame = loadToEnd(sameTime, true, 5);
    const double reloadDistinct = loadToEnd(large, false, 5);
    const double reloadSame = loadToEnd(sameTime, false, 5);
    std::printf(
        "  page of 40 into 100,000 (request to handled): older page, distinct times %.2f ms, one "
        "time %.2f ms,"
        " ratio %.2fx; newest page again, distinct times %.2f ms, one time %.2f ms, ratio %.2fx"
        " (targets <= 1.5x)\n",
        olderDistinct, olderSame, olderSame / olderDistinct, reloadDistinct, reloadSame,
        reloadSame / reloadDistinct);
    const StoreFigures storeDistinct = storeMerge(100000, Times::distinct, 9);
    const StoreFigures storeSame = storeMerge(100000, Times::same, 9);
    std::printf(
        "  store merge of 40 into 100,000: known page, distinct times %.3f ms, one time %.3f ms, "
        "ratio %.2fx;"
        " new page, distinct times %.3f ms, one time %.3f ms, ratio %.2fx (targets <= 1.5x)\n",
        storeDistinct.knownPage, storeSame.knownPage, storeSame.knownPage / storeDistinct.knownPage,
        storeDistinct.newPage, storeSame.newPage, storeSame.newPage / storeDistinct.newPage);

    const SearchFigures searchMedium = searchKeystroke(medium, 7);
    const SearchFigures searchLarge = searchKeystroke(large, 7);
    std::printf("  search keystroke: 10,000 %.2f ms (plain contains %.2f ms), 100,000 %.2f ms "
                "(plain contains %.2f ms)\n",
                searchMedium.keystroke, searchMedium.baseline, searchLarge.keystroke,
                searchLarge.baseline);
    std::printf("  search ratios: 100,000 vs plain contains %.2fx (target <= 1.5x), 100,000 / "
                "10,000 %.2fx (target <= 11x)\n",
                searchLarge.keystroke / searchLarge.baseline,
                searchLarge.keystroke / searchMedium.keystroke);
    std::printf("  copying the hits as messages: 10,000 %.2f ms, 100,000 %.2f ms\n",
                searchMedium.copies, searchLarge.copies);

    return pageSearch();
}
