// The signed-in client against the platform simulator serving a generated 5 MB workspace:
// sign-in until the shell is painted, and one refresh (fetch, parse, normalise, resolve, pages
// updated), each against fetch + parse alone, in one run; then the peak resident memory of the
// real `taliro` executable signed in with that document.
//
// Also, in the same run: a click on a conversation of the sidebar, the first show of every page
// and a switch between shown pages (CPU time of the UI thread until the event loop is idle), and
// the memory after ten refreshes and after live events (resident after malloc_trim).
//
// Then a conversation click in workspaces of 2,000 and 20,000 service groups, and this process's
// own client beside the real one under live events, its memory read after malloc_trim.
//
// Run: build/bench/client/client_bench [rounds] [megabytes] [service groups] [event minutes] [group
// clicks] or:  build/bench/client/client_bench growth [megabytes ...]  (default 0.5 5 20 50): one
// table of
//      sign-in, refresh, first clicks, first shows and memory at each size, as ratios in one run
// (service groups 0: the generator's share; event minutes 0: no long event run, 10 for the real
// one; group clicks 0: leave out the 2,000 / 20,000 groups clicks)
// It sets up its own scratch profile and offscreen platform; nothing of the real profile is used.

#include "bench_process.h"
#include "client_session.h"
#include "bootstrap_generator.h"
#include "conversation_click.h"
#include "input_latency.h"
#include "ui_thread_cpu.h"

#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/login_screen.h"
#include "app/module_page_switch.h"
#include "app/taliro_native_app.h"
#include "core/api/api_client.h"
#include "core/chat/chat_controller.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "core/json/json.h"
#include "core/json/small_block_resource.h"
#include "core/net/network.h"
#include "core/net/reply_awaiter.h"
#include "core/storage/secure_session_store.h"
#include "shell/workspace_shell.h"
#include "shell/workspace_shell_controller.h"
#include "ui/input_policy.h"
#include "ui/theme/theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <random>

#ifndef TALIRO_SESSION_PROBE
#error "TALIRO_SESSION_PROBE must name the session_probe executable"
#endif

using namespace taliro;
using namespace taliro::bench;

namespace {

// Notes every paint of a widget inside `target` (the target itself included).
class PaintWatch : public QObject
{
public:
    void watch(QWidget* target)
    {
        m_target = target;
        m_painted = false;
    }
    bool painted() const { return m_painted; }
    // monotonicMs() of the first paint seen since watch().
    double paintedAtMs() const { return m_paintedAtMs; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_target && object->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(object);
            if (!m_painted && (widget == m_target || m_target->isAncestorOf(widget))) {
                m_painted = true;
                m_paintedAtMs = monotonicMs();
            }
        }
        return false;
    }

private:
    QPointer<QWidget> m_target;
    bool m_painted = false;
    double m_paintedAtMs = 0;
};

// What making and feeding each page cost (UI thread CPU, ms) in one round: at sign-in (every feed
// until the shell is shown) and in one refresh (every feed while it runs), and the timeline of
// that sign-in and that refresh (wall time from the press or the call, the simulator's requests
// included).
class RoundTrace
{
public:
    enum class Phase { none, signIn, refresh, allMadeRefresh };
    struct Costs
    {
        double make = 0;  // the last time the page was made
        double firstFeed = 0;  // and fed, right after
        double signInFeed = 0;
        int signInFeeds = 0;
        double refreshFeed = 0;
        int refreshFeeds = 0;
        double allMadeFeed = 0;  // summed over the refreshes with every page made
        int allMadeFeeds = 0;
        double firstShow = 0;
        double laterShow = 0;
    };

    void begin(Phase phase, double atMs)
    {
        if (phase == Phase::allMadeRefresh) {
            // Summed over several refreshes, no timeline.
            m_phase = phase;
            m_startMs = atMs;
            return;
        }
        m_phase = phase;
        m_startMs = atMs;
        (phase == Phase::signIn ? m_signInStartMs : m_refreshStartMs) = atMs;
        m_pending.reset();
        (phase == Phase::signIn ? m_signInEvents : m_refreshEvents).clear();
        for (auto& [id, costs] : m_costs) {
            if (phase == Phase::signIn) {
                costs.signInFeed = 0;
                costs.signInFeeds = 0;
            }
            costs.refreshFeed = 0;
            costs.refreshFeeds = 0;
        }
    }
    void end()
    {
        flushPages();
        m_phase = Phase::none;
    }
    void note(const QString& what, double atMs = monotonicMs())
    {
        if (m_phase == Phase::none || m_phase == Phase::allMadeRefresh)
            return;
        flushPages();
        events().push_back({atMs - m_startMs, what});
    }
    void pageCost(const QString& id, double makeMs, double feedMs, double wallMs, bool made)
    {
        Costs& costs = m_costs[id];
        if (made) {
            costs.make = makeMs;
            costs.firstFeed = feedMs;
        }
        if (m_phase == Phase::none)
            return;
        if (made) {
        } else if (m_phase == Phase::allMadeRefresh) {
            costs.allMadeFeed += feedMs;
            ++costs.allMadeFeeds;
            return;
        } else if (m_phase == Phase::signIn) {
            costs.signInFeed += feedMs;
            ++costs.signInFeeds;
        } else {
            costs.refreshFeed += feedMs;
            ++costs.refreshFeeds;
        }
        // Consecutive page feeds are one update of the page switch on the timeline.
        const double now = monotonicMs();
        if (!m_pending)
            m_pending = Pending{now - wallMs, now, 0, 0};
        m_pending->endMs = now;
        ++m_pending->pages;
        m_pending->cpuMs += makeMs + feedMs;
    }
    void shown(const QString& id, double cpuMs, bool first)
    {
        (first ? m_costs[id].firstShow : m_costs[id].laterShow) = cpuMs;
    }
    // The simulator's log lines "METHOD path -> status [at T ms, D ms]" as events.
    void simulatorLines(Phase phase, const QList<QByteArray>& lines)
    {
        const double start = phase == Phase::signIn ? m_signInStartMs : m_refreshStartMs;
        auto& list = phase == Phase::signIn ? m_signInEvents : m_refreshEvents;
        for (const QByteArray& line : lines) {
            const qsizetype at = line.indexOf(" [at ");
            if (at < 0)
                continue;
            const QList<QByteArray> times = line.mid(at + 5).split(' ');
            const double arrived = times.value(0).toDouble();
            const double took = times.value(2).toDouble();
            list.push_back({arrived - start,
                            QStringLiteral("simulator: %1 (answered in %2 ms)")
                                .arg(QString::fromUtf8(line.left(at)))
                                .arg(took, 0, 'f', 1)});
        }
    }
    void print() const
    {
        for (const auto& [title, events] :
             {std::pair{"sign-in (from the button press)", &m_signInEvents},
              std::pair{"refresh (from the call)", &m_refreshEvents}}) {
            std::vector<std::pair<double, QString>> sorted = *events;
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            std::printf("\ntimeline of the last %s, wall ms:\n", title);
            for (const auto& [at, what] : sorted)
                std::printf("  %8.1f  %s\n", at, qPrintable(what));
        }
        std::printf("\nper page, UI thread CPU ms: made and fed the first time (when first shown; "
                    "the chat at"
                    " sign-in), later feeds until the last sign-in had the shell shown, the feeds "
                    "of its refresh"
                    " (made pages only; /n: how many), the first show after the first sign-in "
                    "(made, fed, laid out,"
                    " painted) and a later switch to it:\n");
        std::printf("  (all made: a refresh's feeds when every page has been shown once, the mean "
                    "of ten refreshes)\n");
        std::printf("  %-36s %8s %8s %10s %10s %9s %10s %8s\n", "module", "make", "1st feed",
                    "sign-in", "refresh", "all made", "first show", "switch");
        Costs total;
        for (const auto& [id, c] : m_costs) {
            const double allMade = c.allMadeFeeds ? c.allMadeFeed / 10.0 : 0;
            std::printf("  %-36s %8.1f %8.1f %7.1f/%-2d %7.1f/%-2d %9.1f %10.1f %8.1f\n",
                        qPrintable(id), c.make, c.firstFeed, c.signInFeed, c.signInFeeds,
                        c.refreshFeed, c.refreshFeeds, allMade, c.firstShow, c.laterShow);
            total.make += c.make;
            total.firstFeed += c.firstFeed;
            total.signInFeed += c.signInFeed;
            total.refreshFeed += c.refreshFeed;
            total.allMadeFeed += allMade;
            total.firstShow += c.firstShow;
            total.laterShow += c.laterShow;
        }
        std::printf("  %-36s %8.1f %8.1f %10.1f %10.1f %9.1f %10.1f %8.1f\n", "all pages",
                    total.make, total.firstFeed, total.signInFeed, total.refreshFeed,
                    total.allMadeFeed, total.firstShow, total.laterShow);
    }

private:
    struct Pending
    {
        double startMs = 0;
        double endMs = 0;
        int pages = 0;
        double cpuMs = 0;
    };
    std::vector<std::pair<double, QString>>& events()
    {
        return m_phase == Phase::signIn ? m_signInEvents : m_refreshEvents;
    }
    void flushPages()
    {
        if (!m_pending || m_phase == Phase::none || m_phase == Phase::allMadeRefresh)
            return;
        const Pending pending = *m_pending;
        m_pending.reset();
        events().push_back(
            {pending.startMs - m_startMs,
             QStringLiteral("page switch: %1 pages made or fed until %2 ms (%3 ms CPU)")
                 .arg(pending.pages)
                 .arg(pending.endMs - m_startMs, 0, 'f', 1)
                 .arg(pending.cpuMs, 0, 'f', 1)});
    }

    Phase m_phase = Phase::none;
    double m_startMs = 0;
    double m_signInStartMs = 0;
    double m_refreshStartMs = 0;
    std::optional<Pending> m_pending;
    std::vector<std::pair<double, QString>> m_signInEvents;
    std::vector<std::pair<double, QString>> m_refreshEvents;
    std::map<QString, Costs> m_costs;
};

// CPU time of this process (all its threads: the UI thread and Qt's network thread), in ms.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Resident memory after giving freed memory back to the system, in MB.
double trimmedResidentMb()
{
    malloc_trim(0);
    const auto memory = residentMemory();
    return memory ? memory->currentKb / 1024.0 : 0;
}

// `done` is shared with the caller: its wait may give up before the task ends.
QCoro::Task<void> flagWhenDone(QCoro::Task<void> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

struct FetchResult
{
    double fetchMs = 0;  // request sent .. body read
    double totalMs = 0;  // request sent .. parsed
    std::size_t bytes = 0;
    bool ok = false;
    bool done = false;
};

// The baseline: the bootstrap request with the session cookie, the body read and parsed, on a
// manager set up the way the client's is. `result` is shared with the caller: its wait may give
// up before the answer comes.
QCoro::Task<void> fetchAndParse(QNetworkAccessManager* network, QUrl url, QByteArray cookie,
                                std::shared_ptr<FetchResult> result)
{
    const double start = monotonicMs();
    QNetworkRequest request(url);
    request.setRawHeader("Cookie", cookie);
    request.setRawHeader("Accept", "application/json");
    net::prepareRequest(request);
    QNetworkReply* reply = network->get(request);
    co_await net::replyFinished(reply);
    const std::unique_ptr<QNetworkReply, net::DeleteLater> owned(reply);
    const QByteArray body = reply->readAll();
    result->fetchMs = monotonicMs() - start;
    const std::optional<JsonValue> value
        = tryParseJson(std::string_view(body.constData(), static_cast<size_t>(body.size())));
    result->totalMs = monotonicMs() - start;
    result->bytes = static_cast<std::size_t>(body.size());
    result->ok = reply->error() == QNetworkReply::NoError && value && value->is_object();
    result->done = true;
}

// Sign-in as a person does it: the password typed and the button pressed, until the shell has
// been painted and the root is idle; false when it does not get there.
// `pressedAtMs`, when given, receives the time the button was pressed.
bool signInThroughScreen(AppRootView* view, AppRoot* root, PaintWatch& paints,
                         double* pressedAtMs = nullptr)
{
    QPointer<QWidget> login = view->loginScreen();
    auto* password
        = login ? login->findChild<QLineEdit*>(QStringLiteral("login-password-field")) : nullptr;
    auto* submit = login ? login->findChild<QAbstractButton*>(QStringLiteral("login-submit-button"))
                         : nullptr;
    if (!password || !submit)
        return false;
    password->setText(benchPassword());
    paints.watch(nullptr);
    if (pressedAtMs)
        *pressedAtMs = monotonicMs();
    submit->click();
    const bool shellShown = runUntil([&] {
        if (WorkspaceShell* shell = view->shell()) {
            if (!paints.painted())
                paints.watch(shell);
            return paints.painted() && !root->busy();
        }
        return false;
    });
    return shellShown && root->signedIn();
}

// Signs out until the sign-in screen has been painted again; false when it does not come back.
bool signOutToScreen(AppRootView* view, AppRoot* root, PaintWatch& paints)
{
    root->logout();
    paints.watch(nullptr);
    if (!runUntil([&] {
            if (view->loginScreen() && !paints.painted())
                paints.watch(view->loginScreen());
            return view->loginScreen() && paints.painted();
        })) {
        std::fprintf(stderr, "client_bench: the sign-in screen did not come back\n");
        return false;
    }
    return true;
}

// A window of this process for the platform at `baseUrl`, shown.
std::unique_ptr<TaliroNativeApp> openWindow(const QString& baseUrl)
{
    AppBrand brand = AppBrand::defaults();
    brand.serverUrl = baseUrl;
    auto window = std::make_unique<TaliroNativeApp>(brand, std::make_shared<MemorySessions>());
    window->show();
    return window;
}

// A window of this process for the platform at `baseUrl`, signed in through its sign-in screen;
// null when it does not get there.
std::unique_ptr<TaliroNativeApp> openSignedIn(const QString& baseUrl, PaintWatch& paints)
{
    std::unique_ptr<TaliroNativeApp> window = openWindow(baseUrl);
    paints.watch(window.get());
    TaliroNativeApp* shown = window.get();
    if (!runUntil([&] {
            return shown->view()->loginScreen() && !shown->root()->restoring() && paints.painted();
        }))
        return nullptr;
    if (!signInThroughScreen(window->view(), window->root(), paints))
        return nullptr;
    return window;
}

// The simulator serving `documentFile`; false (and why, on stderr) when it does not come up.
bool startSimulator(SimulatorProcess& simulator, const QString& documentFile, bool verbose)
{
    QString error;
    if (simulator.start(documentFile, verbose, &error))
        return true;
    std::fprintf(stderr, "client_bench: %s\n", qPrintable(error));
    return false;
}

struct ClickFigures
{
    double medianMs = 0;
    double maxMs = 0;
    double documentMb = 0;
    bool ok = false;
};

// Conversation clicks in a workspace of `groups` service groups (the rest of the document filled
// to about `megabytes`), served by a simulator of its own: a warm-up click, then the first opens of
// nine other conversations (rows 2..10 of the sidebar), UI thread CPU until idle each.
ClickFigures measureGroupClicks(const ScratchProfile& profile, PaintWatch& paints, int groups,
                                double megabytes)
{
    ClickFigures figures;
    const std::string json
        = generateWorkspaceJson(static_cast<std::size_t>(megabytes * 1024 * 1024), groups);
    figures.documentMb = static_cast<double>(json.size()) / 1048576.0;
    const QString documentFile = profile.path() + QStringLiteral("/groups-%1.json").arg(groups);
    SimulatorProcess simulator;
    if (!writeDocument(documentFile, json) || !startSimulator(simulator, documentFile, false))
        return figures;
    std::unique_ptr<TaliroNativeApp> window = openSignedIn(simulator.baseUrl(), paints);
    if (!window) {
        std::fprintf(stderr, "client_bench: no sign-in with %d service groups\n", groups);
        return figures;
    }
    settle(500);
    std::vector<double> clicks;
    QWidget* chatPage = window->view()->pages()->page(QStringLiteral("messages"));
    for (int click = 0; click <= 9; ++click) {
        settle(200);  // the page of messages of the last click lands
        bool clicked = false;
        const double cpu
            = uiCpuOf([&] { clicked = bench::clickConversation(chatPage, 1 + click); });
        if (!clicked) {
            std::fprintf(stderr, "client_bench: no conversation to click with %d service groups\n",
                         groups);
            return figures;
        }
        if (click > 0)
            clicks.push_back(cpu);
    }
    figures.maxMs = *std::max_element(clicks.begin(), clicks.end());
    figures.medianMs = median(clicks);
    figures.ok = true;
    window->root()->logout();
    settle();
    window.reset();
    settle();
    return figures;
}

void printRow(const char* label, double ms, double baselineMs)
{
    std::printf("  %-50s %8.2f ms   %6.2fx\n", label, ms, ms / baselineMs);
}

void printBreakdown(const ResidentBreakdown& resident)
{
    std::printf("    of it: anonymous (heap, arenas, stacks, pixels) %.1f MB, libraries %.1f MB, "
                "fonts %.1f MB,"
                " other files %.1f MB\n",
                resident.anonymousKb / 1024.0, resident.librariesKb / 1024.0,
                resident.fontsKb / 1024.0, resident.otherFilesKb / 1024.0);
}

// The memory of a client that has just signed in, read after two seconds in which the shell is
// laid out and painted.
std::optional<ResidentMemory> settledMemoryOf(const QProcess& client)
{
    std::optional<ResidentMemory> memory;
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (auto now = residentMemory(client.processId()))
            memory = now;
    }
    return memory;
}

// The real client executable, started with a stored session for the simulator: it restores the
// session, fetches the document and shows the shell. Its VmHWM is read from /proc once it has
// opened the event stream (the last step of signing in) and painted.
//
// Under live events this process's own client runs beside it, signed in to the same simulator, so
// its resident memory can be read after malloc_trim (what the allocator keeps but does not use
// left out) at the same moments.
int measureRealClient(const ScratchProfile& profile, SimulatorProcess& simulator,
                      const QString& documentFile, double eventMinutes, PaintWatch& paints)
{
    const QString work = profile.path() + QStringLiteral("/client-work");
    if (!prepareRealClient(work, simulator.baseUrl()))
        return 1;
    QProcess client;
    const bool signedIn = startRealClientSignedIn(client, profile, work, simulator);
    const std::optional<ResidentMemory> memory = settledMemoryOf(client);
    const std::optional<ResidentBreakdown> breakdown = residentBreakdown(client.processId());
    stopClient(client);
    if (!signedIn || !memory) {
        std::fprintf(stderr,
                     "client_bench: the real client did not sign in with the stored session\n");
        return 1;
    }
    std::printf("\nreal client (%s, restored session, shell shown):\n",
                qPrintable(realClientExecutable()));
    std::printf("  peak resident memory (VmHWM)  %7.1f MB   (target < 100 MB)\n",
                memory->peakKb / 1024.0);
    std::printf("  resident memory now (VmRSS)   %7.1f MB\n", memory->currentKb / 1024.0);
    if (breakdown)
        printBreakdown(*breakdown);

    // The same client under live events: every 1.5 s a change that makes it refetch the document
    // (three of four kinds) or reload the chat; peak and resident memory after ten refetches,
    // then after `eventMinutes` more.
    SimulatorProcess live;
    QString liveStart;
    if (!live.start(documentFile, true, &liveStart, 1500)) {
        std::fprintf(stderr, "client_bench: %s\n", qPrintable(liveStart));
        return 1;
    }
    if (!prepareRealClient(work, live.baseUrl()))
        return 1;
    std::unique_ptr<TaliroNativeApp> inProcess = openSignedIn(live.baseUrl(), paints);
    if (!inProcess) {
        std::fprintf(stderr,
                     "client_bench: this process's client did not sign in to the live simulator\n");
        return 1;
    }
    settle(500);
    QProcess events;
    if (!startRealClientSignedIn(events, profile, work, live))
        return 1;
    live.markLog();
    // Both clients fetch the document on the same events: twenty fetches are about ten each.
    runUntil([&] { return live.countLogged("GET /api/bootstrap") >= 20; }, 240000);
    const int refetches = live.countLogged("GET /api/bootstrap") / 2;
    runUntil([&] { return false; }, 1000);  // the last refetch lands
    // Its log is not needed from here on: kept, it would grow this process while it is measured.
    live.markLog();
    const auto afterTen = residentMemory(events.processId());
    const auto afterTenBreakdown = residentBreakdown(events.processId());
    const double inProcessAfterTen = trimmedResidentMb();
    std::optional<ResidentMemory> afterEvents;
    double inProcessAfterEvents = 0;
    std::vector<double> trimmedSamples;
    if (eventMinutes > 0) {
        QElapsedTimer run;
        run.start();
        const auto span = static_cast<qint64>(eventMinutes * 60000);
        // A sample every minute (or tenth of the run), to tell growth from noise.
        const qint64 step = std::max<qint64>(1000, std::min<qint64>(60000, span / 10));
        for (qint64 next = step; next <= span; next += step) {
            runUntil([&] { return run.elapsed() >= next; }, static_cast<int>(step + 60000));
            live.markLog();
            trimmedSamples.push_back(trimmedResidentMb());
        }
        runUntil([&] { return false; }, 1000);
        live.markLog();
        afterEvents = residentMemory(events.processId());
        inProcessAfterEvents = trimmedResidentMb();
    }
    inProcess->root()->logout();
    settle();
    inProcess.reset();
    stopClient(events);
    if (afterTen) {
        std::printf("  after %d refetches on live events: peak %.1f MB, resident %.1f MB (target < "
                    "100 MB)\n",
                    refetches, afterTen->peakKb / 1024.0, afterTen->currentKb / 1024.0);
        if (afterTenBreakdown)
            printBreakdown(*afterTenBreakdown);
    }
    if (afterTen && afterEvents) {
        std::printf("  after %.1f more minutes of events (one every 1.5 s): resident %.1f MB "
                    "(%+.1f MB), peak %.1f MB\n",
                    eventMinutes, afterEvents->currentKb / 1024.0,
                    (afterEvents->currentKb - afterTen->currentKb) / 1024.0,
                    afterEvents->peakKb / 1024.0);
    }
    std::printf(
        "\nthis process's client beside it on the same events (resident after malloc_trim):\n");
    std::printf("  after about ten refetches %.1f MB\n", inProcessAfterTen);
    if (eventMinutes > 0) {
        std::printf("  after %.1f more minutes %.1f MB: %+.1f MB (target < +3 MB)\n", eventMinutes,
                    inProcessAfterEvents, inProcessAfterEvents - inProcessAfterTen);
        std::printf("  samples:");
        for (const double sample : trimmedSamples)
            std::printf(" %.1f", sample);
        std::printf("\n");
    }
    return 0;
}

// ---- The growth table: the same figures at several document sizes, in one run ----

// Refreshes with keys typed at each size of the growth table, and fresh processes signed in.
constexpr int kInputRefreshes = 12;
constexpr int kFreshRuns = 3;

// The stretch: the longest delay of a beat posted to the UI thread every millisecond.
struct InputFigures : KeysDuringRefreshes
{
    double builtMb = 0;  // resident (trimmed) with every page built, before the refreshes
    bool ok = false;
};

// With every page built and the chat on screen, its composer focused (as a person who has visited
// every page and come back to type): `refreshes` refreshes through the root (the sync button's
// path), each with one to three keys typed at random moments 40..700 ms after it starts (posted
// from a thread of their own), while a beat thread measures the UI thread's stretches away from
// its event loop. Each refresh lasts until the client is idle again (every page fed, the chat's
// loads landed) and its keys are painted; its peak resident memory (VmHWM reset before it) is
// taken above the resident figure before it (after malloc_trim).
//
// With `changes`, each refresh is the client's own on a live change instead: the changing device
// flips a notification, the simulator tells the client, and the client refetches once its wait
// for more events is over; the keys and the stretches are taken from the moment that refetch
// starts (what the changing device costs this process is left out), the peak from the change on.
InputFigures measureInputDuringRefreshes(TaliroNativeApp* window, int refreshes, unsigned seed,
                                         WorkspaceChanger* changes = nullptr)
{
    InputFigures figures;
    AppRoot* root = window->root();
    AppRootView* view = window->view();
    root->shellController()->select(QStringLiteral("messages"));
    ChatController* chat = chatOf(view);
    if (!waitUntilClientIdle(view, chat))
        std::fprintf(stderr, "client_bench: the chat did not come to rest once shown\n");
    QPlainTextEdit* field = chatComposerOf(view);
    if (!field) {
        std::fprintf(stderr, "client_bench: no chat composer to type into\n");
        return figures;
    }
    window->activateWindow();
    field->setFocus(Qt::MouseFocusReason);
    if (!runUntil([&] { return QApplication::focusWidget() == field; }, 5000))
        std::fprintf(stderr, "client_bench: the composer did not take the focus\n");
    if (!waitUntilClientIdle(view, chat))
        std::fprintf(stderr, "client_bench: the client did not come to rest before typing\n");
    figures.builtMb = trimmedResidentMb();

    auto* application = static_cast<BenchApplication*>(qApp);
    KeyToPaint keys(field);
    application->setKeyWatch(&keys);
    LoopStretchWatch loop;
    std::mt19937 random(seed);
    std::vector<double> latencies, stretches, peaks;
    for (int i = 0; i < refreshes; ++i) {
        // Cleared now and then: a long text would make each key's paint cost more.
        if (field->document()->characterCount() > 24) {
            field->clear();
            settle(100);
        }
        settle(200);
        malloc_trim(0);
        const auto before = residentMemory();
        resetPeakMemory();
        const WorkspaceDocument old = root->workspace();
        const auto done = std::make_shared<bool>(false);
        if (changes) {
            if (!changes->change() || !runUntil([&] { return root->syncing(); }, 30000)) {
                std::fprintf(stderr,
                             "client_bench: a live change did not make the client "
                             "refetch\n");
                application->setKeyWatch(nullptr);
                return figures;
            }
        }
        const double start = monotonicMs();
        loop.begin();
        keys.plan(plannedKeyMoments(random, start));
        if (changes)
            *done = true;  // the client's own refetch is under way
        else
            flagWhenDone(root->refresh(), done);
        double idleAt = 0;
        const bool idle
            = runUntil(
                  [&] {
                      return *done && !root->syncing() && !root->debouncePending() && !root->busy();
                  },
                  120000)
            && waitUntilClientIdle(view, chat, &idleAt)
            && runUntil([&] { return keys.settled(); }, 30000);
        double stretchAt = 0;
        const double stretch = loop.end(idleAt, &stretchAt);
        const auto after = residentMemory();
        if (!idle || root->workspace() == old || root->error()) {
            std::fprintf(stderr, "client_bench: a refresh with keys typed did not come to rest\n");
            application->setKeyWatch(nullptr);
            return figures;
        }
        stretches.push_back(stretch);
        if (after && before)
            peaks.push_back((after->peakKb - before->currentKb) / 1024.0);
        QString typed;
        for (const KeyToPaint::Typed& key : keys.takeLatencies(&figures.keysLost)) {
            latencies.push_back(key.latencyMs);
            figures.keysBeforeIdle += key.postedMs < idleAt ? 1 : 0;
            typed += QStringLiteral(" %1 (at %2)")
                         .arg(key.latencyMs, 0, 'f', 1)
                         .arg(key.postedMs - start, 0, 'f', 0);
        }
        std::fprintf(stderr,
                     "client_bench: %s refresh %d: idle %.0f ms after it began, longest stretch "
                     "%.1f ms (from %+.0f ms), keys painted after%s ms\n",
                     changes ? "live" : "sync", i + 1, idleAt - start, stretch, stretchAt - start,
                     qPrintable(typed));
    }
    application->setKeyWatch(nullptr);
    field->clear();
    settle(100);
    figures.take(refreshes, std::move(latencies), std::move(stretches), std::move(peaks));
    figures.ok = true;
    return figures;
}

struct FreshFigures
{
    int runs = 0;
    double signInMs = 0;  // button press to the first paint of the shell
    double signInShownMs = 0;  // and to the end of that paint pass (flushed)
    double signInUiCpuMs = 0;  // UI thread CPU from the press to that end
    double aiFirstShowMs = 0;  // UI thread CPU from the selection to the sidebar's first frame
    double aiFirstShowWallMs = 0;
};

// Fresh processes of the client's own start-up (session_probe) against a simulator serving
// `documentFile`, each with no stored session: signed in through the sign-in screen, then the
// assistant shown. The medians of `runs` runs; runs 0 when none reported.
FreshFigures measureFreshProcesses(const ScratchProfile& profile, const QString& documentFile,
                                   int runs)
{
    FreshFigures figures;
    SimulatorProcess quiet;
    QString error;
    const QString work = profile.path() + QStringLiteral("/probe-work");
    if (!quiet.start(documentFile, false, &error)) {
        std::fprintf(stderr, "client_bench: no simulator for the fresh processes: %s\n",
                     qPrintable(error));
        return figures;
    }
    // Each run signs in through the sign-in screen: only the brand file naming the simulator.
    writeBrandFile(work, quiet.baseUrl());
    std::vector<double> signIn, shown, cpu, ai, aiWall;
    for (int run = 0; run < runs; ++run) {
        // No stored session: the sign-in screen shows (each run stores the session it signs in
        // with). No remembered brand either: it names the server the last client in this profile
        // used (another simulator), and the sign-in screen would sign in there.
        QFile::remove(SecureSessionStore::protectedFilePath());
        QFile::remove(SecureSessionStore::legacyFilePath());
        QFile::remove(AppBrand::rememberedBrandFile());
        QProcess probe;
        probe.setProcessEnvironment(profile.environment());
        probe.setWorkingDirectory(work);
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(TALIRO_SESSION_PROBE), {});
        if (!probe.waitForStarted(10000)) {
            std::fprintf(stderr, "client_bench: cannot start %s\n", TALIRO_SESSION_PROBE);
            return figures;
        }
        runUntil([&] { return probe.state() == QProcess::NotRunning; }, 300000);
        if (probe.state() != QProcess::NotRunning)
            stopClient(probe);
        bool reported = false;
        for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.value(0) == "signed-in" && fields.size() >= 4) {
                signIn.push_back(fields[1].toDouble());
                shown.push_back(fields[2].toDouble());
                cpu.push_back(fields[3].toDouble());
                reported = true;
            } else if (fields.value(0) == "ai-first-show" && fields.size() >= 3) {
                ai.push_back(fields[1].toDouble());
                aiWall.push_back(fields[2].toDouble());
            } else if (!line.isEmpty()) {
                std::fprintf(stderr, "client_bench: session_probe: %s\n", line.constData());
            }
        }
        if (!reported)
            std::fprintf(stderr, "client_bench: session_probe did not report a sign-in\n");
    }
    QFile::remove(SecureSessionStore::protectedFilePath());
    figures.runs = static_cast<int>(signIn.size());
    figures.signInMs = median(signIn);
    figures.signInShownMs = median(shown);
    figures.signInUiCpuMs = median(cpu);
    figures.aiFirstShowMs = median(ai);
    figures.aiFirstShowWallMs = median(aiWall);
    return figures;
}

struct GrowthRow
{
    double documentMb = 0;
    double baseMs = 0;  // fetch + parse, median
    double signInMs = 0;  // login request to the first painted page
    double refreshDocMs = 0;  // the document part of a refresh: fetch .. pages fed
    double refreshIdleMs = 0;  // until idle: every page fed, the chat's loads landed
    double clickMs = 0;  // first opens of five conversations, UI thread CPU, median
    double firstShowMs = 0;  // first show of a page, UI thread CPU, median
    double firstShowWorstMs = 0;
    QString firstShowWorstId;
    double switchMs = 0;  // switch between shown pages, median
    double switchWorstMs = 0;
    std::vector<std::pair<QString, double>> firstShows;
    double signedInMb = 0;  // resident after malloc_trim, above the sign-in screen's own
    double answerStorageMb
        = 0;  // of it: what the answers' storage has mapped (the document's values)
    double refreshPeakMb = 0;  // VmHWM during a refresh above the resident figure before it, median
    double afterTenMb = 0;  // resident after ten refreshes (trimmed), above the sign-in screen's
    double realScreenMb = 0;  // the real executable's VmHWM at its sign-in screen
    double realSignedInMb = 0;  // the real executable's VmHWM, signed in
    double realAboveScreenMb = 0;
    double realAfterTenMb = 0;  // and after ten refetches on live events
    // The real executable's CPU (schedstat): at its sign-in screen; then what signing in with a
    // stored session costs above that screen (restore, fetch, parse, pages, first paint, the
    // chat's first loads, two seconds of settling); then a live event's refetch, the mean of ten
    // with what each event brought besides.
    ProcessCpu realScreenCpu;
    double realSignInUiMs = 0;
    double realSignInAllMs = 0;
    double realRefetchUiMs = 0;
    double realRefetchAllMs = 0;
    // Every page built, the chat's composer focused, refreshes through the root: how long a key
    // typed during one took to be painted, the UI thread's longest stretch away from its event
    // loop, and the refresh's peak above the resident figure before it.
    InputFigures input;
    // The same on live changes (a notification flipped by another device): the client's own
    // refetch, with the notifications section changed.
    InputFigures liveInput;
    // A fresh process of the client's own start-up (session_probe, the median of its runs): the
    // sign-in from the button press to the first painted page, and the assistant's first show.
    FreshFigures fresh;
    bool ok = false;
};

// The real executable's VmHWM at `documentFile`: signed in with a stored session (quiet simulator),
// then, in a fresh process, after ten refetches on live events.
void measureRealClientGrowth(const ScratchProfile& profile, const QString& documentFile,
                             GrowthRow& row)
{
    const QString work = profile.path() + QStringLiteral("/client-work");
    QString error;
    {
        // No stored session: the sign-in screen, and what it takes.
        SimulatorProcess quiet;
        QFile::remove(SecureSessionStore::protectedFilePath());
        QFile::remove(SecureSessionStore::legacyFilePath());
        if (!quiet.start(documentFile, true, &error))
            return;
        writeBrandFile(work, quiet.baseUrl());
        QProcess client;
        client.setProcessEnvironment(profile.environment());
        client.setWorkingDirectory(work);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startRealClient(client);
        if (!client.waitForStarted(10000))
            return;
        runUntil([] { return false; }, 1000);
        if (const auto memory = settledMemoryOf(client))
            row.realScreenMb = memory->peakKb / 1024.0;
        if (const auto cpu = processCpu(client.processId()))
            row.realScreenCpu = *cpu;
        stopClient(client);
    }
    {
        SimulatorProcess quiet;
        QProcess client;
        if (!quiet.start(documentFile, true, &error) || !prepareRealClient(work, quiet.baseUrl())
            || !startRealClientSignedIn(client, profile, work, quiet)) {
            std::fprintf(stderr, "client_bench: the real client did not sign in: %s\n",
                         qPrintable(error));
            return;
        }
        if (const auto memory = settledMemoryOf(client))
            row.realSignedInMb = memory->peakKb / 1024.0;
        row.realAboveScreenMb = row.realScreenMb > 0 ? row.realSignedInMb - row.realScreenMb : 0;
        if (const auto cpu = processCpu(client.processId());
            cpu && row.realScreenCpu.uiThreadMs > 0) {
            row.realSignInUiMs = cpu->uiThreadMs - row.realScreenCpu.uiThreadMs;
            row.realSignInAllMs = cpu->allThreadsMs - row.realScreenCpu.allThreadsMs;
        }
        stopClient(client);
    }
    SimulatorProcess live;
    QProcess client;
    if (!live.start(documentFile, true, &error, 1500) || !prepareRealClient(work, live.baseUrl())
        || !startRealClientSignedIn(client, profile, work, live)) {
        std::fprintf(stderr,
                     "client_bench: the real client did not sign in to the live simulator: %s\n",
                     qPrintable(error));
        return;
    }
    runUntil([] { return false; }, 500);  // the shell is painted
    const std::optional<ProcessCpu> signedIn = processCpu(client.processId());
    live.markLog();
    const bool ten = runUntil([&] { return live.countLogged("GET /api/bootstrap") >= 10; }, 300000);
    runUntil([] { return false; }, 1000);  // the last refetch lands
    if (const auto memory = residentMemory(client.processId()))
        row.realAfterTenMb = memory->peakKb / 1024.0;
    if (const auto cpu = processCpu(client.processId()); cpu && signedIn && ten) {
        row.realRefetchUiMs = (cpu->uiThreadMs - signedIn->uiThreadMs) / 10;
        row.realRefetchAllMs = (cpu->allThreadsMs - signedIn->allThreadsMs) / 10;
    }
    stopClient(client);
}

// One column of the growth table: a workspace of about `megabytes` served by a simulator of its
// own, a window of this process signed in to it.
GrowthRow measureGrowth(const ScratchProfile& profile, PaintWatch& paints, double megabytes)
{
    GrowthRow row;
    const QString documentFile = profile.path() + QStringLiteral("/growth-%1.json").arg(megabytes);
    if (const auto written = writeGeneratedWorkspace(documentFile, megabytes))
        row.documentMb = *written;
    else
        return row;
    SimulatorProcess simulator;
    if (!startSimulator(simulator, documentFile, true))
        return row;
    std::unique_ptr<TaliroNativeApp> window = openWindow(simulator.baseUrl());
    AppRoot* root = window->root();
    AppRootView* view = window->view();
    paints.watch(window.get());
    if (!runUntil([&] { return view->loginScreen() && !root->restoring() && paints.painted(); }))
        return row;
    settle(300);
    const double screenMb = trimmedResidentMb();

    // A warm-up sign-in, then three measured ones; signed out in between, the last stays in.
    std::vector<double> signIn;
    for (int round = 0; round <= 3; ++round) {
        double pressed = 0;
        if (!signInThroughScreen(view, root, paints, &pressed)) {
            std::fprintf(stderr, "client_bench: no sign-in at %.1f MB\n", megabytes);
            return row;
        }
        if (round > 0)
            signIn.push_back(paints.paintedAtMs() - pressed);
        if (round == 3)
            break;
        settle();
        if (!signOutToScreen(view, root, paints))
            return row;
        settle();
    }
    if (ChatController* chat = chatOf(view))
        runUntil([chat] { return chatQuiet(chat); });
    settle(500);
    row.signedInMb = trimmedResidentMb() - screenMb;
    row.answerStorageMb = static_cast<double>(SmallBlockResource::mappedBytes()) / 1048576.0;

    // Ten refreshes, each beside a fetch + parse of the same document, in turn first.
    QNetworkAccessManager* network = net::createNetworkManager(window.get());
    std::vector<double> base, refreshDoc, refreshIdle, peaks;
    const auto baseline = [&] {
        const auto fetched = std::make_shared<FetchResult>();
        fetchAndParse(network, QUrl(root->api()->baseUrl() + QStringLiteral("/api/bootstrap")),
                      root->api()->cookie().toUtf8(), fetched);
        if (!runUntil([&] { return fetched->done; }) || !fetched->ok)
            return false;
        base.push_back(fetched->totalMs);
        return true;
    };
    const auto refresh = [&] {
        malloc_trim(0);
        const auto before = residentMemory();
        resetPeakMemory();
        simulator.markLog();
        ChatController* chat = chatOf(view);
        const WorkspaceDocument old = root->workspace();
        const auto done = std::make_shared<bool>(false);
        const double start = monotonicMs();
        flagWhenDone(root->refresh(), done);
        if (!runUntil([&] { return *done; }) || root->workspace() == old || root->error()) {
            std::fprintf(stderr, "client_bench: the refresh brought no new document (%s)\n",
                         qPrintable(root->error().value_or(QStringLiteral("no error"))));
            return false;
        }
        refreshDoc.push_back(monotonicMs() - start);
        double idleAt = 0;
        if (!waitUntilClientIdle(view, chat, &idleAt)) {
            std::fprintf(stderr, "client_bench: the client did not come to rest after a refresh\n");
            return false;
        }
        refreshIdle.push_back(idleAt - start);
        if (const auto after = residentMemory(); after && before)
            peaks.push_back((after->peakKb - before->currentKb) / 1024.0);
        return true;
    };
    for (int i = 0; i < 10; ++i) {
        settle(100);
        const bool ok = i % 2 ? (refresh() && (settle(100), baseline()))
                              : (baseline() && (settle(100), refresh()));
        if (!ok) {
            std::fprintf(stderr, "client_bench: a refresh or its baseline failed at %.1f MB\n",
                         megabytes);
            return row;
        }
    }
    settle(500);
    row.afterTenMb = trimmedResidentMb() - screenMb;

    // First opens of five conversations (the one selected at sign-in left out).
    QWidget* chatPage = view->pages()->page(QStringLiteral("messages"));
    std::vector<double> clicks;
    for (int conversation = 1; conversation <= 5; ++conversation) {
        settle(200);
        bool clicked = false;
        clicks.push_back(
            uiCpuOf([&] { clicked = bench::clickConversation(chatPage, conversation); }));
        if (!clicked) {
            std::fprintf(stderr, "client_bench: no conversation %d to open at %.1f MB\n",
                         conversation, megabytes);
            return row;
        }
    }
    settle(200);
    // Every page shown for the first time, then once more.
    std::vector<double> shows, switches;
    WorkspaceShellController* controller = root->shellController();
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString& id : view->shell()->visibleModuleIds()) {
            settle(30);
            const double start = threadCpuMs();
            double cpu = uiCpuOf([&] { controller->select(id); });
            if (pass == 0 && id == QLatin1String("ai_workspace")) {
                // The assistant shows its conversations once it has reached its service: the
                // first show ends there (UI thread CPU, the wait for the answers left out).
                QWidget* page = view->pages()->page(id);
                runUntil(
                    [page] {
                        auto* sidebar = page
                            ? page->findChild<QWidget*>(QStringLiteral("ai-sidebar"))
                            : nullptr;
                        return !sidebar || sidebar->isVisible();
                    },
                    10000);
                uiCpuOf([] {});
                cpu = threadCpuMs() - start;
            }
            if (pass == 0) {
                shows.push_back(cpu);
                row.firstShows.emplace_back(id, cpu);
                if (cpu > row.firstShowWorstMs) {
                    row.firstShowWorstMs = cpu;
                    row.firstShowWorstId = id;
                }
            } else {
                switches.push_back(cpu);
                row.switchWorstMs = std::max(row.switchWorstMs, cpu);
            }
        }
    }
    row.baseMs = median(base);
    row.signInMs = median(signIn);
    row.refreshDocMs = median(refreshDoc);
    row.refreshIdleMs = median(refreshIdle);
    row.refreshPeakMb = median(peaks);
    row.clickMs = median(clicks);
    row.firstShowMs = median(shows);
    row.switchMs = median(switches);
    settle();
    row.input = measureInputDuringRefreshes(window.get(), kInputRefreshes,
                                            20260 + static_cast<unsigned>(megabytes * 10));
    WorkspaceChanger changes(simulator.baseUrl());
    row.liveInput = measureInputDuringRefreshes(
        window.get(), kInputRefreshes, 30260 + static_cast<unsigned>(megabytes * 10), &changes);
    if (!row.input.ok || !row.liveInput.ok)
        return row;
    root->logout();
    settle();
    window.reset();
    settle();
    measureRealClientGrowth(profile, documentFile, row);
    row.fresh = measureFreshProcesses(profile, documentFile, kFreshRuns);
    QFile::remove(documentFile);
    row.ok = true;
    return row;
}

void printGrowthTable(const std::vector<GrowthRow>& rows)
{
    std::printf("\nclient_bench growth: each time with its ratio to fetch + parse of the same "
                "document in the same"
                " run; memory in MB with its ratio to the document's JSON bytes\n");
    std::printf("  %-44s", "figure (goal)");
    for (const GrowthRow& row : rows)
        std::printf(" %19.2f MB", row.documentMb);
    std::printf("\n");
    // Each takes a member of the row or a function of it.
    const auto timeRow = [&](const char* label, auto figure) {
        std::printf("  %-44s", label);
        for (const GrowthRow& row : rows) {
            const double ms = std::invoke(figure, row);
            std::printf(" %10.1f ms %6.2fx", ms, ms / row.baseMs);
        }
        std::printf("\n");
    };
    // A time whose goal is a time, not a ratio.
    const auto msRow = [&](const char* label, auto figure) {
        std::printf("  %-44s", label);
        for (const GrowthRow& row : rows)
            std::printf(" %10.1f ms        ", std::invoke(figure, row));
        std::printf("\n");
    };
    const auto memoryRow = [&](const char* label, auto figure) {
        std::printf("  %-44s", label);
        for (const GrowthRow& row : rows) {
            const double mb = std::invoke(figure, row);
            std::printf(" %10.1f MB %6.2fx", mb, mb / row.documentMb);
        }
        std::printf("\n");
    };
    timeRow("fetch + parse (the baseline)", &GrowthRow::baseMs);
    timeRow("sign-in to the first painted page (<= 3x)", &GrowthRow::signInMs);
    timeRow("  a fresh process's first sign-in (<= 3x)",
            [](const GrowthRow& row) { return row.fresh.signInMs; });
    timeRow("    to that paint pass's end",
            [](const GrowthRow& row) { return row.fresh.signInShownMs; });
    timeRow("    its UI thread CPU", [](const GrowthRow& row) { return row.fresh.signInUiCpuMs; });
    timeRow("refresh, document part (<= 1.3x)", &GrowthRow::refreshDocMs);
    timeRow("refresh until idle (all fed, chat loads)", &GrowthRow::refreshIdleMs);
    timeRow("first open of a conversation, CPU (<= 16 ms)", &GrowthRow::clickMs);
    timeRow("first show of a page, median CPU", &GrowthRow::firstShowMs);
    timeRow("first show, worst page (<= 50 ms)", &GrowthRow::firstShowWorstMs);
    timeRow("switch between shown pages, median CPU", &GrowthRow::switchMs);
    timeRow("switch, worst page (<= 16 ms)", &GrowthRow::switchWorstMs);
    for (const auto& [title, input] :
         {std::pair{"every page built, chat composer focused, refreshes through the root:",
                    &GrowthRow::input},
          std::pair{"the same on a live change (a notification flipped elsewhere, the client's own "
                    "refetch):",
                    &GrowthRow::liveInput}}) {
        std::printf("  %s\n", title);
        const auto of = [input](auto field) {
            return [input, field](const GrowthRow& row) { return std::invoke(field, row.*input); };
        };
        msRow("key to paint during a refresh, median",
              of([](const InputFigures& f) { return f.key.median; }));
        msRow("  max (<= 33 ms at 20 MB, <= 50 at 50)",
              of([](const InputFigures& f) { return f.key.max; }));
        msRow("UI thread's longest stretch, median refresh",
              of([](const InputFigures& f) { return f.stretch.median; }));
        msRow("  max (<= 50 ms at 20 MB, <= 80 at 50)",
              of([](const InputFigures& f) { return f.stretch.max; }));
        memoryRow("peak in a refresh, all built, median (<= 1x)",
                  of([](const InputFigures& f) { return f.peakMb.median; }));
        memoryRow("  max (<= 1x)", of([](const InputFigures& f) { return f.peakMb.max; }));
    }
    msRow("NuviAI first show, fresh process, UI CPU",
          [](const GrowthRow& row) { return row.fresh.aiFirstShowMs; });
    std::printf("    (<= 50 ms; the wall time, the gateway's answers included:");
    for (const GrowthRow& row : rows)
        std::printf(" %.1f ms", row.fresh.aiFirstShowWallMs);
    std::printf(")\n");
    memoryRow("resident signed in above sign-in (<= 2x)", &GrowthRow::signedInMb);
    memoryRow("  of it: the answers' storage (slabs)", &GrowthRow::answerStorageMb);
    memoryRow("peak in a refresh above signed in (<= 1x)", &GrowthRow::refreshPeakMb);
    memoryRow("resident after 10 refreshes above sign-in", &GrowthRow::afterTenMb);
    memoryRow("real client VmHWM at the sign-in screen", &GrowthRow::realScreenMb);
    memoryRow("real client VmHWM signed in (<= 80 MB at 5)", &GrowthRow::realSignedInMb);
    memoryRow("  above its sign-in screen (<= 2x)", &GrowthRow::realAboveScreenMb);
    memoryRow("real client VmHWM after 10 refetches (< 100)", &GrowthRow::realAfterTenMb);
    timeRow("real client CPU, signing in: UI thread", &GrowthRow::realSignInUiMs);
    timeRow("  all threads", &GrowthRow::realSignInAllMs);
    timeRow("real client CPU, a live refetch: UI thread", &GrowthRow::realRefetchUiMs);
    timeRow("  all threads", &GrowthRow::realRefetchAllMs);
    for (const GrowthRow& row : rows) {
        std::printf("  at %.2f MB: %d refreshes with %d keys typed (%d of them before the client "
                    "was idle again, %d lost), on live changes %d with %d keys (%d, %d lost), "
                    "resident with every page built %.1f MB; %d fresh processes\n",
                    row.documentMb, row.input.refreshes, row.input.keys, row.input.keysBeforeIdle,
                    row.input.keysLost, row.liveInput.refreshes, row.liveInput.keys,
                    row.liveInput.keysBeforeIdle, row.liveInput.keysLost, row.input.builtMb,
                    row.fresh.runs);
    }
    for (const GrowthRow& row : rows) {
        std::printf("  first shows at %.2f MB (UI CPU ms):", row.documentMb);
        for (const auto& [id, ms] : row.firstShows)
            std::printf(" %s %.1f", qPrintable(id), ms);
        std::printf("; worst %s\n", qPrintable(row.firstShowWorstId));
    }
}

int runGrowth(const ScratchProfile& profile, std::vector<double> sizes)
{
    PaintWatch paints;
    qApp->installEventFilter(&paints);
    std::vector<GrowthRow> rows;
    for (const double megabytes : sizes) {
        GrowthRow row = measureGrowth(profile, paints, megabytes);
        if (!row.ok)
            return 1;
        rows.push_back(std::move(row));
        printGrowthTable(rows);  // what is measured so far, in case a later size does not finish
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    ScratchProfile profile;
    if (!profile.isValid())
        return 1;
    profile.apply();

    BenchApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Taliro"));
    app.setOrganizationName(QStringLiteral("Taliro"));
    ui::applyTheme(app);
    ui::installInputPolicy();
    if (argc > 1 && QByteArray(argv[1]) == "growth") {
        std::vector<double> sizes;
        for (int i = 2; i < argc; ++i)
            sizes.push_back(std::max(0.1, std::atof(argv[i])));
        if (sizes.empty())
            sizes = {0.5, 5, 20, 50};
        return runGrowth(profile, std::move(sizes));
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const double megabytes = argc > 2 ? std::max(0.1, std::atof(argv[2])) : 5.0;
    const int serviceGroups = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;
    const double eventMinutes = argc > 4 ? std::max(0.0, std::atof(argv[4])) : 0.0;
    const bool groupClicks = argc > 5 ? std::atoi(argv[5]) != 0 : true;

    const std::string json
        = generateWorkspaceJson(static_cast<std::size_t>(megabytes * 1024 * 1024), serviceGroups);
    const QString documentFile = profile.path() + QStringLiteral("/workspace.json");
    SimulatorProcess simulator;
    if (!writeDocument(documentFile, json) || !startSimulator(simulator, documentFile, true))
        return 1;

    const std::optional<ResidentMemory> beforeClient = residentMemory();
    std::unique_ptr<TaliroNativeApp> window = openWindow(simulator.baseUrl());
    AppRoot* root = window->root();
    AppRootView* view = window->view();
    PaintWatch paints;
    app.installEventFilter(&paints);
    RoundTrace trace;
    view->setPageCostObserver([&trace](const QString& id, const PageCost& cost) {
        trace.pageCost(id, cost.makeMs, cost.feedMs, cost.wallMs, cost.made);
    });
    QObject::connect(root, &AppRoot::changed, &app, [&trace, root] {
        trace.note(QStringLiteral("root changed (view drawn): signed in %1, busy %2")
                       .arg(root->signedIn() ? "yes" : "no", root->busy() ? "yes" : "no"));
    });

    const auto loginShown
        = [&] { return view->loginScreen() && !root->restoring() && paints.painted(); };
    paints.watch(window.get());
    if (!runUntil(loginShown)) {
        std::fprintf(stderr, "client_bench: the sign-in screen did not show\n");
        return 1;
    }

    QNetworkAccessManager* network = net::createNetworkManager(&app);
    std::vector<double> signIn, signInIdle, refreshIdle, refresh, baseline, fetchOnly, parseOnly,
        normalise, pagesUpdate, redraw, brandWrite, baselineCpu, refreshCpu;
    std::vector<double> clickCpu, firstShowCpu, switchCpu;
    QStringList firstShowIds;
    std::optional<ResidentMemory> afterSignIn;
    std::size_t documentBytes = 0;
    // Round 0 warms up (connections, caches, the first pages made) and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        // Sign-in: the person's path, password typed and the button pressed, until the shell has
        // been painted.
        double start = 0;
        simulator.markLog();
        trace.begin(RoundTrace::Phase::signIn, monotonicMs());
        if (!signInThroughScreen(view, root, paints, &start)) {
            std::fprintf(stderr, "client_bench: sign-in did not reach the shell: %s\n",
                         qPrintable(root->error().value_or(QString())));
            return 1;
        }
        signIn.push_back(paints.paintedAtMs() - start);
        signInIdle.push_back(monotonicMs() - start);
        trace.note(QStringLiteral("first paint of the shell"), paints.paintedAtMs());
        trace.note(QStringLiteral("shell painted and root idle: sign-in measured"));
        // What the client asks for after it is in: the event stream, the chat's directory.
        settle();
        trace.end();
        trace.simulatorLines(RoundTrace::Phase::signIn, simulator.loggedLines());
        // The first open of another conversation of the sidebar each round, one never opened in
        // this run (the first page of its messages arrives later and is not counted).
        {
            QWidget* chatPage = view->pages()->page(QStringLiteral("messages"));
            const double cpu = uiCpuOf([&] {
                if (!bench::clickConversation(chatPage, 1 + round))
                    std::fprintf(stderr, "client_bench: no conversation to click\n");
            });
            clickCpu.push_back(cpu);
        }
        if (round == 0) {
            // Every page shown for the first time, then once more (a switch between shown pages).
            WorkspaceShell* shell = view->shell();
            WorkspaceShellController* controller = root->shellController();
            for (int pass = 0; pass < 2; ++pass) {
                for (const QString& id : shell->visibleModuleIds()) {
                    settle(30);
                    const double from = monotonicMs();
                    const double cpu = uiCpuOf([&] { controller->select(id); });
                    (pass == 0 ? firstShowCpu : switchCpu).push_back(cpu);
                    trace.shown(id, cpu, pass == 0);
                    // For a profile recorded on the same clock (perf record -k CLOCK_MONOTONIC).
                    if (qEnvironmentVariableIsSet("TALIRO_BENCH_MARKS"))
                        std::fprintf(stderr, "client_bench mark: %s %s %.3f %.3f\n",
                                     pass == 0 ? "first-show" : "switch", qPrintable(id), from,
                                     monotonicMs());
                    if (pass == 0)
                        firstShowIds << id;
                }
            }
            settle(30);
            controller->select(QStringLiteral("messages"));
            settle();
        }
        if (round == 0) {
            afterSignIn = residentMemory();
            // What the pages made of the document: the rows of their lists.
            std::printf("client_bench: rows shown after sign-in:");
            for (const char* id : {"notifications", "tasks", "contacts", "customers", "approvals",
                                   "schedule", "files"}) {
                int rows = 0;
                if (QWidget* page = view->pages()->page(QString::fromLatin1(id)))
                    for (QAbstractItemView* list : page->findChildren<QAbstractItemView*>())
                        rows += list->model() ? list->model()->rowCount() : 0;
                std::printf(" %s %d", id, rows);
            }
            std::printf("\n");
        }

        // The baseline (fetch + parse alone, with the client's session cookie) and one refresh
        // through the root (fetch, parse, normalise, resolve, pages updated), in turn first.
        const auto measureBaseline = [&] {
            const auto fetched = std::make_shared<FetchResult>();
            const double cpu = processCpuMs();
            fetchAndParse(network, QUrl(root->api()->baseUrl() + QStringLiteral("/api/bootstrap")),
                          root->api()->cookie().toUtf8(), fetched);
            if (!runUntil([&] { return fetched->done; }) || !fetched->ok) {
                std::fprintf(stderr, "client_bench: the baseline request failed\n");
                return false;
            }
            baselineCpu.push_back(processCpuMs() - cpu);
            baseline.push_back(fetched->totalMs);
            fetchOnly.push_back(fetched->fetchMs);
            parseOnly.push_back(fetched->totalMs - fetched->fetchMs);
            documentBytes = fetched->bytes;
            return true;
        };
        const auto measureRefresh = [&] {
            ChatController* chat = chatOf(view);
            const WorkspaceDocument before = root->workspace();
            const auto done = std::make_shared<bool>(false);
            simulator.markLog();
            const double cpu = processCpuMs();
            const double start = monotonicMs();
            trace.begin(RoundTrace::Phase::refresh, start);
            flagWhenDone(root->refresh(), done);
            if (!runUntil([&] { return *done; }) || root->workspace() == before || root->error()) {
                std::fprintf(stderr, "client_bench: the refresh did not bring a new document\n");
                return false;
            }
            refresh.push_back(monotonicMs() - start);
            trace.note(QStringLiteral("refresh done: measured"));
            double idleAt = 0;
            if (!waitUntilClientIdle(view, chat, &idleAt)) {
                std::fprintf(stderr,
                             "client_bench: the client did not come to rest after the refresh\n");
                return false;
            }
            refreshIdle.push_back(idleAt - start);
            refreshCpu.push_back(processCpuMs() - cpu);
            trace.note(QStringLiteral("pages fed, the chat's loads landed, client idle: measured"),
                       idleAt);
            trace.end();
            trace.simulatorLines(RoundTrace::Phase::refresh, simulator.loggedLines());
            return true;
        };
        settle();
        if (round % 2 == 0) {
            if (!measureBaseline() || (settle(), !measureRefresh()))
                return 1;
        } else {
            if (!measureRefresh() || (settle(), !measureBaseline()))
                return 1;
        }
        settle();

        // Where a refresh goes beyond fetch + parse: normalising a parsed document, and a new
        // document handed to the root (modules resolved, every page fed).
        {
            std::optional<JsonValue> parsed = tryParseJson(json);
            double start = monotonicMs();
            JsonObject normalised = normalizeWorkspaceBootstrap(std::move(*parsed));
            normalise.push_back(monotonicMs() - start);
            start = monotonicMs();
            root->replaceSections(SectionedDocument(normalised));
            pagesUpdate.push_back(monotonicMs() - start);
            settle();
            // A redraw of the same state (the root redraws on each busy change too).
            start = monotonicMs();
            Q_EMIT root->changed();
            redraw.push_back(monotonicMs() - start);
            // The tenant brand, remembered on every fetch of the document.
            start = monotonicMs();
            root->brand().remember();
            brandWrite.push_back(monotonicMs() - start);
        }

        // Sign out for the next round; the sign-in screen comes back.
        settle();
        if (!signOutToScreen(view, root, paints))
            return 1;
        settle();
        if (round == 0) {
            for (auto* samples : {&signIn, &signInIdle, &refreshIdle, &refresh, &baseline,
                                  &fetchOnly, &parseOnly, &normalise, &pagesUpdate, &redraw,
                                  &brandWrite, &baselineCpu, &refreshCpu, &clickCpu})
                samples->clear();
        }
    }

    const double base = median(baseline);
    std::printf("client_bench: generated workspace %.2f MB served by the simulator (child "
                "process), %d rounds after a warm-up, medians\n",
                documentBytes / 1048576.0, rounds);
    std::printf("  %-50s %8s      %s\n", "", "time", "x fetch+parse");
    printRow("baseline: fetch + parse (GET, tryParseJson)", base, base);
    printRow("  fetch alone (GET until the body is read)", median(fetchOnly), base);
    printRow("  parse alone", median(parseOnly), base);
    printRow("sign-in: login request to the first painted page", median(signIn), base);
    printRow("  until the root is idle", median(signInIdle), base);
    printRow("refresh, document part (fetch .. pages fed)", median(refresh), base);
    printRow("  until idle (pages fed, the chat's loads landed)", median(refreshIdle), base);
    printRow("  normalise a parsed document", median(normalise), base);
    printRow("  new document to the root (resolve, pages fed)", median(pagesUpdate), base);
    printRow("  a redraw of the same state (root changed())", median(redraw), base);
    printRow("  the tenant brand remembered (file written)", median(brandWrite), base);
    std::printf("  sign-in / (fetch + parse) = %.2f (target <= 3.0), refresh / (fetch + parse) = "
                "%.2f (target <= 1.3)\n",
                median(signIn) / base, median(refresh) / base);
    const double baseCpu = median(baselineCpu);
    const double refreshCpuMedian = median(refreshCpu);
    std::printf("  client CPU time (both threads; the simulator's excluded): fetch + parse %.1f "
                "ms, refresh until idle %.1f ms,"
                " ratio %.2f\n",
                baseCpu, refreshCpuMedian, refreshCpuMedian / baseCpu);
    std::printf("  first open of a conversation (UI thread CPU until idle, a different one each "
                "round): median %.2f ms,"
                " max %.2f ms (target <= 16)\n",
                median(clickCpu), *std::max_element(clickCpu.begin(), clickCpu.end()));
    if (!firstShowCpu.empty()) {
        const std::vector<double> shown = firstShowCpu;  // median() sorts its samples
        const auto worst = std::max_element(shown.begin(), shown.end());
        std::printf("  first show of a page (UI thread CPU until idle): median %.2f ms, worst %.2f "
                    "ms (%s) (target <= 50)\n",
                    median(firstShowCpu), *worst,
                    qPrintable(firstShowIds.value(int(worst - shown.begin()))));
        std::printf("  switch between shown pages: median %.2f ms, worst %.2f ms (target <= 16)\n",
                    median(switchCpu), *std::max_element(switchCpu.begin(), switchCpu.end()));
        std::printf("  first shows:");
        for (int i = 0; i < firstShowIds.size(); ++i)
            std::printf(" %s %.1f", qPrintable(firstShowIds[i]), shown[std::size_t(i)]);
        std::printf("\n");
    }
    if (beforeClient && afterSignIn) {
        std::printf("\nin-process client (this benchmark, after the first sign-in):\n");
        std::printf("  peak resident memory (VmHWM)  %7.1f MB   (the benchmark's own generated "
                    "text included)\n",
                    afterSignIn->peakKb / 1024.0);
        std::printf("  before the window was made    %7.1f MB\n", beforeClient->peakKb / 1024.0);
    }

    // Memory of the in-process client: signed in, after ten refreshes, and under live events.
    {
        if (!signInThroughScreen(view, root, paints))
            return 1;
        settle(500);
        const double signedInMb = trimmedResidentMb();
        for (int i = 0; i < 10; ++i) {
            const auto done = std::make_shared<bool>(false);
            flagWhenDone(root->refresh(), done);
            if (!runUntil([&] { return *done; }))
                return 1;
            settle(100);
        }
        settle(500);
        const double refreshedMb = trimmedResidentMb();
        std::printf(
            "  resident after malloc_trim: signed in %.1f MB, after ten refreshes %.1f MB\n",
            signedInMb, refreshedMb);
        // A person who has opened every page once: every page made and fed on each refresh.
        WorkspaceShellController* controller = root->shellController();
        for (const QString& id : view->shell()->visibleModuleIds()) {
            controller->select(id);
            settle(30);
        }
        controller->select(QStringLiteral("messages"));
        settle(500);
        const double allShownMb = trimmedResidentMb();
        std::vector<double> allMadeRefresh, allMadeRefreshCpu;
        for (int i = 0; i < 10; ++i) {
            const auto done = std::make_shared<bool>(false);
            const double cpu = processCpuMs();
            const double start = monotonicMs();
            trace.begin(RoundTrace::Phase::allMadeRefresh, start);
            flagWhenDone(root->refresh(), done);
            if (!runUntil([&] { return *done; }))
                return 1;
            trace.end();
            allMadeRefresh.push_back(monotonicMs() - start);
            allMadeRefreshCpu.push_back(processCpuMs() - cpu);
            settle(100);
        }
        settle(500);
        std::printf("  every page shown once: resident after malloc_trim %.1f MB, after ten more "
                    "refreshes %.1f MB\n",
                    allShownMb, trimmedResidentMb());
        std::printf("  refresh with every page made: median %.1f ms (%.2fx fetch + parse), client "
                    "CPU %.1f ms (%.2fx)\n",
                    median(allMadeRefresh), median(allMadeRefresh) / base,
                    median(allMadeRefreshCpu), median(allMadeRefreshCpu) / baseCpu);
        root->logout();
        settle();
    }
    window.reset();
    settle();
    trace.print();

    // Clicks with many service groups: 2,000 and 20,000 in a small workspace, in this run.
    if (groupClicks) {
        const ClickFigures small = measureGroupClicks(profile, paints, 2000, 0.46);
        const ClickFigures large = measureGroupClicks(profile, paints, 20000, 0.46);
        if (!small.ok || !large.ok)
            return 1;
        std::printf("\nconversation click with many service groups (UI thread CPU until idle, "
                    "median of 9):\n");
        std::printf(
            "  2,000 groups (%.2f MB document)   median %6.2f ms, max %6.2f ms (target <= 8)\n",
            small.documentMb, small.medianMs, small.maxMs);
        std::printf("  20,000 groups (%.2f MB document)  median %6.2f ms, max %6.2f ms, %.2fx "
                    "2,000 (target <= 1.5x)\n",
                    large.documentMb, large.medianMs, large.maxMs, large.medianMs / small.medianMs);
    }
    return measureRealClient(profile, simulator, documentFile, eventMinutes, paints);
}
