// The unmodified `taliro` executable under an X server, measured from outside: what a person
// meets while the client refreshes its workspace document, at several document sizes (generated
// like client_bench's, served by the simulator). At each size a fresh client signed in with a
// stored session:
//  - the assistant ("ai_workspace") shown first, through its rail button (an XTest click): the
//    client's main (UI) thread CPU from the scheduler's counts (/proc/<pid>/task/<pid>/schedstat)
//    from the click until the first frame that shows its conversation sidebar (the sidebar's
//    "new conversation" button in its colour in the window's pixels; the page shows the sidebar
//    once its service has answered, so the wall time holds that wait, the CPU only the client's
//    own work), and the wall time;
//  - every other rail page shown once (UI thread CPU until the client is idle, for reading), then
//    the chat ("messages") with its composer focused by a click;
//  - refreshes through the shell's sync button (an XTest click), each with one to three keys typed
//    through XTest at random moments 40..700 ms after the click. A key's latency runs from just
//    before its XTest press to the first XDamage report on the composer after which the composer's
//    pixels (XGetImage) differ from those before the key in three columns or more (a letter; the
//    text cursor's blink changes one). Per refresh also the UI thread's longest stretch away from
//    its event loop, by proxy: its state in /proc/<pid>/task/<pid>/stat sampled every millisecond
//    by a thread of this process, the longest run of consecutive samples in state R (running or
//    waiting for a CPU: on a busy machine the wait counts too; a stretch spent blocked in the
//    kernel does not), from the first R sample to the next that is not R; beside it the longest
//    run of samples in which it was not asleep in its event loop's poll (by its wchan: a wait for
//    the disk or a lock counts, a loop that turns without sleeping counts too); and the refresh's
//    peak resident memory: VmHWM (reset through /proc/<pid>/clear_refs before the click) above the
//    VmRSS before it, per byte of the document's JSON.
// A refresh lasts until the simulator has answered the document, every key has been painted and
// the UI thread has had less than 3 ms of CPU in 300 ms. Then the same again with the client's own
// refetch on a live change: another device (an API session of this process) flips a notification,
// the simulator tells the client through its event stream and the client refetches once its live
// events' wait for more is over (the notifications section changed: the notifications page is
// fed); the keys are planned from the simulator's answer to the change plus that wait.
//
// Where the controls are: the same client in this process (a twin, restoring the same stored
// session, never mapped on the screen: Qt::WA_DontShowOnScreen) laid out at the real window's size
// names the rail buttons' module ids and centres, the sync button, the composer and the sidebar's
// button, then is deleted before anything is measured.
//
// Run: tools/with-own-xvfb --wm -screen 0 1366x768x24 -- build/bench/client/real_client_bench
//      [refreshes] [megabytes ...]   (default 12 refreshes at 5 20 50)

#include "bench_process.h"
#include "client_session.h"
#include "input_latency.h"
#include "x_client_window.h"

#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/module_page_switch.h"
#include "app/taliro_native_app.h"
#include "core/brand/app_brand.h"
#include "shell/workspace_shell.h"
#include "shell/workspace_shell_controller.h"
#include "ui/interface_locale.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

using namespace taliro;
using namespace taliro::bench;

namespace {

// A file of /proc read again and again through one descriptor.
class ProcFile
{
public:
    explicit ProcFile(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    { }
    ~ProcFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ProcFile(const ProcFile&) = delete;
    ProcFile& operator=(const ProcFile&) = delete;
    // The file's text now (at most 1 KiB), empty when it cannot be read.
    std::string_view read()
    {
        if (m_fd < 0)
            return {};
        const ssize_t n = ::pread(m_fd, m_buffer, sizeof m_buffer - 1, 0);
        return n > 0 ? std::string_view(m_buffer, static_cast<std::size_t>(n)) : std::string_view();
    }

private:
    int m_fd;
    char m_buffer[1024];
};

// The main thread's time on a CPU so far (schedstat), in ms.
class MainThreadCpu
{
public:
    explicit MainThreadCpu(qint64 pid)
        : m_file(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid))
    { }
    double ms()
    {
        const std::string_view text = m_file.read();
        return std::strtod(std::string(text.substr(0, text.find(' '))).c_str(), nullptr) / 1e6;
    }

private:
    ProcFile m_file;
};

// The main thread sampled every millisecond by a thread of this process, two kinds of runs of
// consecutive samples: in state R (running, or waiting for a CPU), and away from its event loop's
// wait (in any state but asleep in poll or epoll, by its wchan: running, blocked on the disk, on a
// lock, in a sleep).
class StateSampler
{
public:
    explicit StateSampler(qint64 pid)
        : m_stat(QStringLiteral("/proc/%1/task/%1/stat").arg(pid)),
          m_wchan(QStringLiteral("/proc/%1/task/%1/wchan").arg(pid)),
          m_thread([this](const std::stop_token& stop) { sample(stop); })
    { }
    ~StateSampler()
    {
        m_thread.request_stop();
        m_thread.join();
    }
    // Forgets the runs so far.
    void begin()
    {
        const std::lock_guard lock(m_mutex);
        m_running.runs.clear();
        m_away.runs.clear();
    }
    // The longest run that began before `untilMs` (a run still going counts until now), in ms:
    // of running samples, and of samples away from the event loop's wait.
    double longestRunning(double untilMs) { return longest(m_running, untilMs); }
    double longestAway(double untilMs) { return longest(m_away, untilMs); }

private:
    struct Runs
    {
        std::vector<std::pair<double, double>> runs;
        double start = -1;
        void note(bool in, double now)
        {
            if (in && start < 0) {
                start = now;
            } else if (!in && start >= 0) {
                runs.emplace_back(start, now);
                start = -1;
            }
        }
    };

    double longest(const Runs& kind, double untilMs)
    {
        const std::lock_guard lock(m_mutex);
        double longest = 0;
        for (const auto& [start, end] : kind.runs) {
            if (start <= untilMs)
                longest = std::max(longest, end - start);
        }
        if (kind.start >= 0 && kind.start <= untilMs)
            longest = std::max(longest, monotonicMs() - kind.start);
        return longest;
    }

    static bool inEventLoopWait(std::string_view wchan)
    {
        for (const std::string_view wait : {"poll_schedule_timeout", "do_sys_poll", "do_select",
                                            "core_sys_select", "ep_poll", "do_epoll_wait"}) {
            if (wchan.substr(0, wait.size()) == wait)
                return true;
        }
        return false;
    }

    void sample(const std::stop_token& stop)
    {
        using namespace std::chrono_literals;
        auto next = std::chrono::steady_clock::now();
        while (!stop.stop_requested()) {
            next = std::max(next + 1ms, std::chrono::steady_clock::now());
            std::this_thread::sleep_until(next);
            const std::string_view text = m_stat.read();
            const std::size_t close = text.rfind(')');
            if (close == std::string_view::npos || close + 2 >= text.size())
                continue;
            const char state = text[close + 2];
            const bool waiting = state == 'S' && inEventLoopWait(m_wchan.read());
            const double now = monotonicMs();
            const std::lock_guard lock(m_mutex);
            m_running.note(state == 'R', now);
            m_away.note(!waiting, now);
        }
    }

    ProcFile m_stat;
    ProcFile m_wchan;
    std::mutex m_mutex;
    Runs m_running;
    Runs m_away;
    std::jthread m_thread;
};

// Where the controls of the real window are, read from a twin laid out at its size.
struct Layout
{
    std::vector<std::pair<QString, QPoint>> rail;  // module id, centre; top to bottom
    QPoint sync;
    QPoint rest;  // where the pointer waits: the app bar's empty middle
    QRect composer;  // the chat composer's text area
    // Two pixels of the assistant's "new conversation" button and their colours once shown.
    std::vector<std::pair<QPoint, QRgb>> sidebar;
};

QPoint centreIn(QWidget* window, QWidget* widget)
{
    return widget->mapTo(window, widget->rect().center());
}

// The twin: this process's own client restoring the session stored for `baseUrl`, laid out at
// `size` without being mapped on the screen.
std::optional<Layout> layoutOf(const QString& baseUrl, QSize size)
{
    AppBrand brand = AppBrand::defaults();
    brand.serverUrl = baseUrl;
    auto twin
        = std::make_unique<TaliroNativeApp>(brand, nullptr, nullptr, TaliroNativeApp::Restore::now);
    twin->setAttribute(Qt::WA_DontShowOnScreen);
    twin->resize(size);
    twin->show();
    AppRoot* root = twin->root();
    AppRootView* view = twin->view();
    if (!runUntil([&] { return root->signedIn() && !root->busy() && view->shell(); }, 120000)) {
        std::fprintf(stderr, "real_client_bench: the twin did not sign in\n");
        return std::nullopt;
    }
    settle(500);
    Layout layout;
    WorkspaceShell* shell = view->shell();
    for (QToolButton* button : shell->findChildren<QToolButton*>()) {
        if (button->property("navDestination").toBool()
            && button->objectName().startsWith(QLatin1String("shell-rail-")) && button->isVisible())
            layout.rail.emplace_back(button->property("moduleId").toString(),
                                     centreIn(twin.get(), button));
    }
    std::sort(layout.rail.begin(), layout.rail.end(),
              [](const auto& a, const auto& b) { return a.second.y() < b.second.y(); });
    auto* sync = shell->findChild<QWidget*>(QStringLiteral("shell-sync-button"));
    auto* appBar = shell->findChild<QWidget*>(QStringLiteral("shell-app-bar"));
    if (!sync || !appBar)
        return std::nullopt;
    layout.sync = centreIn(twin.get(), sync);
    layout.rest = centreIn(twin.get(), appBar);

    root->shellController()->select(QStringLiteral("messages"));
    settle(500);
    QPlainTextEdit* field = chatComposerOf(view);
    if (!field) {
        std::fprintf(stderr, "real_client_bench: the twin has no chat composer\n");
        return std::nullopt;
    }
    layout.composer
        = QRect(field->viewport()->mapTo(twin.get(), QPoint(0, 0)), field->viewport()->size());

    root->shellController()->select(QStringLiteral("ai_workspace"));
    QWidget* assistant = view->pages()->page(QStringLiteral("ai_workspace"));
    // The page shows its spinner first and makes the sidebar after it (or once connected).
    QPointer<QWidget> sidebar;
    const auto sidebarShown = [&] {
        if (!sidebar && assistant)
            sidebar = assistant->findChild<QWidget*>(QStringLiteral("ai-sidebar"));
        return sidebar && sidebar->isVisible();
    };
    if (runUntil(sidebarShown, 30000)) {
        settle(300);
        auto* button = sidebar->findChild<QWidget*>(QStringLiteral("ai-new-conversation"));
        const QImage shot = twin->grab().toImage();
        if (const QString folder = qEnvironmentVariable("TALIRO_BENCH_SHOTS"); !folder.isEmpty())
            shot.save(folder + QStringLiteral("/twin-assistant.png"));
        if (button) {
            const QRect area(button->mapTo(twin.get(), QPoint(0, 0)), button->size());
            for (const QPoint at : {QPoint(area.left() + 8, area.center().y()),
                                    QPoint(area.right() - 8, area.center().y())})
                layout.sidebar.emplace_back(at, shot.pixel(at));
        }
    }
    twin.reset();
    settle(300);
    malloc_trim(0);
    return layout;
}

// With TALIRO_BENCH_SHOTS naming a folder: the window's pixels at a step, saved there as
// <size>-<step>.png, to see what the client showed.
void shoot(XClientWindow& window, double megabytes, const char* step)
{
    const QString folder = qEnvironmentVariable("TALIRO_BENCH_SHOTS");
    if (!folder.isEmpty())
        window.grab(QRect(QPoint(0, 0), window.size()))
            .save(
                QStringLiteral("%1/%2-%3.png").arg(folder).arg(megabytes).arg(QLatin1String(step)));
}

bool sameColour(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24
        && std::abs(qBlue(a) - qBlue(b)) <= 24;
}

// What a run of refreshes showed. The stretch: the longest run of running samples.
struct Refreshes : KeysDuringRefreshes
{
    Spread away;  // ms, the longest run of samples away from the event loop's wait
    double untilIdleMs = 0;  // median, from the refresh's start
};

struct Row
{
    double documentMb = 0;
    Refreshes sync;  // through the sync button
    Refreshes live;  // the client's own on a live change
    double aiCpuMs = -1, aiWallMs = -1;
    double firstShowMedianMs = 0, firstShowWorstMs = 0;
    QString firstShowWorstId;
    double builtMb = 0;  // VmRSS with every rail page shown
    bool ok = false;
};

// One real client driven through its window.
class Driver
{
public:
    Driver(QProcess& client, XClientWindow& window)
        : m_window(window), m_cpu(client.processId()) { }

    double cpuMs() { return m_cpu.ms(); }

    // Runs until the UI thread has had less than 3 ms of CPU in 300 ms (and `also()` holds), at
    // most `timeoutMs`; gives when that quiet began, or -1 on time-out. Damage is read and, with
    // keys planned, handled.
    double untilQuiet(int timeoutMs, const std::function<bool()>& also = {})
    {
        const double start = monotonicMs();
        std::deque<std::pair<double, double>> samples;  // time, CPU
        double lastSample = -1;
        while (monotonicMs() - start < timeoutMs) {
            pump(2);
            const double now = monotonicMs();
            if (now - lastSample < 20)
                continue;
            lastSample = now;
            samples.emplace_back(now, cpuMs());
            while (samples.size() > 1 && now - samples[1].first >= 300)
                samples.pop_front();
            if (now - samples.front().first >= 300
                && samples.back().second - samples.front().second < 3 && (!also || also()))
                return samples.front().first;
        }
        return -1;
    }

    // Keys to type at these monotonicMs() moments into the composer at `field`.
    void plan(const std::vector<double>& atMs, QRect field)
    {
        m_field = field;
        for (const double at : atMs)
            m_keys.push_back(Key{at});
    }
    bool keysSettled() const
    {
        return std::all_of(m_keys.begin(), m_keys.end(),
                           [](const Key& key) { return key.lost || key.paintedMs >= 0; });
    }
    // The keys painted: when each was sent and its latency; how many were not seen (added to
    // `lost`).
    std::vector<std::pair<double, double>> takeLatencies(int* lost)
    {
        std::vector<std::pair<double, double>> latencies;
        for (const Key& key : m_keys) {
            if (key.lost)
                ++*lost;
            else
                latencies.emplace_back(key.sentMs, key.paintedMs - key.sentMs);
        }
        m_keys.clear();
        return latencies;
    }
    int typed() const { return m_typed; }

    // Waits up to `ms` for the server (or a planned key), handling what comes.
    void pump(int ms)
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        double now = monotonicMs();
        for (Key& key : m_keys) {
            if (key.sentMs < 0 && key.plannedMs <= now) {
                key.before = m_window.grab(m_field);
                key.sentMs = monotonicMs();
                m_window.type(typedLetter(m_typed++));
            } else if (key.sentMs >= 0 && key.paintedMs < 0 && !key.lost
                       && now - key.sentMs > 10000) {
                key.lost = true;
            }
        }
        handleDamage();
        now = monotonicMs();
        double wait = ms;
        for (const Key& key : m_keys) {
            if (key.sentMs < 0)
                wait = std::min(wait, key.plannedMs - now);
        }
        pollfd descriptor{m_window.fd(), POLLIN, 0};
        if (wait > 0)
            ::poll(&descriptor, 1, static_cast<int>(std::ceil(wait)));
        handleDamage();
    }

private:
    struct Key
    {
        double plannedMs = 0;
        double sentMs = -1;
        double paintedMs = -1;
        bool lost = false;
        QImage before;
    };

    void handleDamage()
    {
        const std::vector<QRect> areas = m_window.takeDamage();
        const bool waiting = std::any_of(m_keys.begin(), m_keys.end(), [](const Key& key) {
            return key.sentMs >= 0 && key.paintedMs < 0 && !key.lost;
        });
        if (!waiting || std::none_of(areas.begin(), areas.end(), [this](const QRect& area) {
                return area.intersects(m_field);
            }))
            return;
        const QImage now = m_window.grab(m_field);
        const double at = monotonicMs();
        for (Key& key : m_keys) {
            if (key.sentMs >= 0 && key.paintedMs < 0 && !key.lost
                && changedColumns(key.before, now) >= 3)
                key.paintedMs = at;
        }
    }

    XClientWindow& m_window;
    MainThreadCpu m_cpu;
    QRect m_field;
    std::vector<Key> m_keys;
    int m_typed = 0;
};

// The assistant shown first through its rail button: UI thread CPU and wall time until its
// sidebar shows in the window; false when it does not show.
bool measureAssistant(Driver& driver, XClientWindow& window, const Layout& layout, QPoint button,
                      Row& row)
{
    if (layout.sidebar.empty())
        return false;
    QRect probes;
    for (const auto& [at, colour] : layout.sidebar)
        probes |= QRect(at, QSize(1, 1));
    const double cpu = driver.cpuMs();
    window.takeDamage();
    window.click(button);
    const double start = monotonicMs();  // the button let go
    window.move(layout.rest);
    while (monotonicMs() - start < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        pollfd descriptor{window.fd(), POLLIN, 0};
        ::poll(&descriptor, 1, 5);
        const std::vector<QRect> areas = window.takeDamage();
        if (std::none_of(areas.begin(), areas.end(),
                         [&](const QRect& area) { return area.intersects(probes); }))
            continue;
        const QImage now = window.grab(probes);
        const bool shown
            = std::all_of(layout.sidebar.begin(), layout.sidebar.end(), [&](const auto& probe) {
                  return sameColour(now.pixel(probe.first - probes.topLeft()), probe.second);
              });
        if (shown) {
            row.aiCpuMs = driver.cpuMs() - cpu;
            row.aiWallMs = monotonicMs() - start;
            return true;
        }
    }
    return false;
}

// `count` refreshes, each with one to three keys typed at random moments 40..700 ms after it
// starts: through the sync button, or (with `changes`) the client's own refetch on a live change
// (another device flips a notification; the keys are planned from the simulator's answer to it
// plus the time the client's live events wait for more, when its refetch starts). False (and the
// client stopped) when a refresh does not come to rest.
bool runRefreshes(Driver& driver, XClientWindow& window, SimulatorProcess& simulator,
                  QProcess& client, const Layout& layout, StateSampler& sampler, int count,
                  unsigned seed, WorkspaceChanger* changes, double megabytes, Refreshes& out)
{
    // How long the client's live events wait for more before it refetches (its production one).
    const double liveEventWaitMs = static_cast<double>(AppRootTimings().debounce.count());
    std::mt19937 random(seed);
    std::vector<double> latencies, stretches, aways, peaks, durations;
    int typedAtClear = driver.typed();
    for (int i = 0; i < count; ++i) {
        if (driver.typed() - typedAtClear > 20) {
            window.clearField();
            typedAtClear = driver.typed();
        }
        if (driver.untilQuiet(30000) < 0)
            std::fprintf(stderr,
                         "real_client_bench: the client did not come to rest before a "
                         "refresh\n");
        const auto before = residentMemory(client.processId());
        resetPeakMemory(client.processId());
        simulator.markLog();
        sampler.begin();
        double start = 0;
        if (changes) {
            if (!changes->change()) {
                std::fprintf(stderr, "real_client_bench: the live change failed\n");
                stopClient(client);
                return false;
            }
            start = monotonicMs() + liveEventWaitMs;
        } else {
            // The refresh starts as the button is let go; the keys are planned from there.
            window.click(layout.sync);
            start = monotonicMs();
            window.move(layout.rest);
        }
        driver.plan(plannedKeyMoments(random, start), layout.composer);
        const double quiet = driver.untilQuiet(180000, [&] {
            return simulator.countLogged("GET /api/bootstrap") > 0 && driver.keysSettled();
        });
        if (quiet < 0) {
            std::fprintf(stderr,
                         "real_client_bench: a refresh did not come to rest (document asked: %s, "
                         "keys painted: %s)\n",
                         simulator.countLogged("GET /api/bootstrap") > 0 ? "yes" : "no",
                         driver.keysSettled() ? "yes" : "no");
            stopClient(client);
            return false;
        }
        stretches.push_back(sampler.longestRunning(quiet));
        aways.push_back(sampler.longestAway(quiet));
        durations.push_back(quiet - start);
        if (const auto after = residentMemory(client.processId()); after && before)
            peaks.push_back((after->peakKb - before->currentKb) / 1024.0);
        const int lostBefore = out.keysLost;
        QString keys;
        for (const auto& [sent, latency] : driver.takeLatencies(&out.keysLost)) {
            latencies.push_back(latency);
            out.keysBeforeIdle += sent < quiet ? 1 : 0;
            keys += QStringLiteral(" %1").arg(latency, 0, 'f', 1);
        }
        std::fprintf(stderr,
                     "real_client_bench: %.1f MB, %s refresh %d: idle %.0f ms after it began, "
                     "longest R run %.1f ms, away from poll %.1f ms, keys painted after%s ms, %d "
                     "not seen\n",
                     megabytes, changes ? "live" : "sync", i + 1, quiet - start, stretches.back(),
                     aways.back(), qPrintable(keys), out.keysLost - lostBefore);
    }
    out.take(count, std::move(latencies), std::move(stretches), std::move(peaks));
    out.away = spreadOf(aways);
    out.untilIdleMs = median(durations);
    return true;
}

Row measureSize(const ScratchProfile& profile, double megabytes, int refreshes)
{
    Row row;
    const QString documentFile = profile.path() + QStringLiteral("/real-%1.json").arg(megabytes);
    if (const auto written = writeGeneratedWorkspace(documentFile, megabytes))
        row.documentMb = *written;
    else
        return row;
    SimulatorProcess simulator;
    QString error;
    const QString work = profile.path() + QStringLiteral("/client-work");
    if (!simulator.start(documentFile, true, &error)) {
        std::fprintf(stderr, "real_client_bench: %s\n", qPrintable(error));
        return row;
    }
    // The session stored for this simulator; no brand remembered from another one.
    QFile::remove(AppBrand::rememberedBrandFile());
    if (!prepareRealClient(work, simulator.baseUrl()))
        return row;
    QProcess client;
    if (!startRealClientSignedIn(client, profile, work, simulator)) {
        std::fprintf(stderr, "real_client_bench: the client did not sign in\n");
        return row;
    }
    const std::unique_ptr<XClientWindow> window = XClientWindow::find(client.processId(), 30000);
    if (!window) {
        std::fprintf(stderr, "real_client_bench: no window of the client (or no XTest/DAMAGE)\n");
        stopClient(client);
        return row;
    }
    Driver driver(client, *window);
    driver.untilQuiet(60000);
    const std::optional<Layout> layout = layoutOf(simulator.baseUrl(), window->size());
    if (!layout || layout->rail.empty()) {
        stopClient(client);
        return row;
    }
    // The window made active first, as a person's first click does (a click on an inactive window
    // would only activate it).
    window->click(layout->rest);
    driver.untilQuiet(60000);
    simulator.markLog();

    // The assistant first, in the fresh client.
    const auto railButton = [&](const QString& id) -> std::optional<QPoint> {
        for (const auto& [module, at] : layout->rail) {
            if (module == id)
                return at;
        }
        return std::nullopt;
    };
    shoot(*window, megabytes, "signed-in");
    if (const auto assistant = railButton(QStringLiteral("ai_workspace"))) {
        if (!measureAssistant(driver, *window, *layout, *assistant, row))
            std::fprintf(stderr, "real_client_bench: the assistant's sidebar did not show\n");
        shoot(*window, megabytes, "assistant");
        if (driver.untilQuiet(30000) < 0)
            std::fprintf(stderr,
                         "real_client_bench: the client did not come to rest after the "
                         "assistant's first show\n");
    } else {
        std::fprintf(stderr, "real_client_bench: no rail button for the assistant\n");
    }
    // Every other rail page once.
    std::vector<double> shows;
    for (const auto& [id, at] : layout->rail) {
        if (id == QLatin1String("ai_workspace") || id == QLatin1String("messages"))
            continue;
        const double cpu = driver.cpuMs();
        window->click(at);
        window->move(layout->rest);
        if (driver.untilQuiet(20000) < 0)
            std::fprintf(stderr,
                         "real_client_bench: the client did not come to rest after "
                         "showing %s\n",
                         qPrintable(id));
        const double used = driver.cpuMs() - cpu;
        shoot(*window, megabytes, qPrintable(QStringLiteral("page-") + id));
        shows.push_back(used);
        if (used > row.firstShowWorstMs) {
            row.firstShowWorstMs = used;
            row.firstShowWorstId = id;
        }
        simulator.markLog();
    }
    row.firstShowMedianMs = median(shows);
    // The chat, its composer focused by a click; a key typed to see that it lands there.
    if (const auto chat = railButton(QStringLiteral("messages")))
        window->click(*chat);
    driver.untilQuiet(20000);
    window->click(layout->composer.center());
    window->move(layout->rest);
    driver.untilQuiet(5000);
    driver.plan({monotonicMs()}, layout->composer);
    driver.untilQuiet(10000, [&] { return driver.keysSettled(); });
    int lost = 0;
    driver.takeLatencies(&lost);
    if (lost) {
        std::fprintf(stderr, "real_client_bench: a key typed into the composer did not show\n");
        stopClient(client);
        return row;
    }
    shoot(*window, megabytes, "typed");
    window->clearField();
    driver.untilQuiet(5000);
    simulator.markLog();
    if (const auto memory = residentMemory(client.processId()))
        row.builtMb = memory->currentKb / 1024.0;

    StateSampler sampler(client.processId());
    const unsigned seed = 4242 + static_cast<unsigned>(megabytes * 10);
    if (!runRefreshes(driver, *window, simulator, client, *layout, sampler, refreshes, seed,
                      nullptr, megabytes, row.sync))
        return row;
    WorkspaceChanger changes(simulator.baseUrl());
    if (!runRefreshes(driver, *window, simulator, client, *layout, sampler, refreshes, seed + 1,
                      &changes, megabytes, row.live))
        return row;
    stopClient(client);
    QFile::remove(documentFile);
    row.ok = true;
    return row;
}

void printTable(const std::vector<Row>& rows)
{
    std::printf(
        "\nreal_client_bench: the real client (%s) under X, driven through XTest; memory in "
        "MB with its ratio to the document's JSON bytes\n",
        qPrintable(realClientExecutable()));
    std::printf("  %-52s", "figure (goal)");
    for (const Row& row : rows)
        std::printf(" %14.2f MB", row.documentMb);
    std::printf("\n");
    // Each takes a member of the row or a function of it.
    const auto msRow = [&](const char* label, auto figure) {
        std::printf("  %-52s", label);
        for (const Row& row : rows)
            std::printf(" %14.1f ms", std::invoke(figure, row));
        std::printf("\n");
    };
    const auto memoryRow = [&](const char* label, auto figure) {
        std::printf("  %-52s", label);
        for (const Row& row : rows) {
            const double mb = std::invoke(figure, row);
            std::printf(" %7.1f MB %5.2fx", mb, mb / row.documentMb);
        }
        std::printf("\n");
    };
    for (const auto& [title, refreshes] :
         {std::pair{"refreshes through the sync button:", &Row::sync},
          std::pair{"the client's own refetch on a live change (a notification flipped):",
                    &Row::live}}) {
        std::printf("  %s\n", title);
        const auto of = [refreshes](auto field) {
            return
                [refreshes, field](const Row& row) { return std::invoke(field, row.*refreshes); };
        };
        msRow("key to paint (XTest to XDamage), median",
              of([](const Refreshes& r) { return r.key.median; }));
        msRow("  max (<= 33 ms at 20 MB, <= 50 at 50)",
              of([](const Refreshes& r) { return r.key.max; }));
        msRow("UI thread's longest R run per refresh, median",
              of([](const Refreshes& r) { return r.stretch.median; }));
        msRow("  max (<= 50 ms at 20 MB, <= 80 at 50)",
              of([](const Refreshes& r) { return r.stretch.max; }));
        msRow("UI thread's longest run away from poll, median",
              of([](const Refreshes& r) { return r.away.median; }));
        msRow("  max", of([](const Refreshes& r) { return r.away.max; }));
        memoryRow("VmHWM above VmRSS before, median (<= 1x)",
                  of([](const Refreshes& r) { return r.peakMb.median; }));
        memoryRow("  max (<= 1x)", of([](const Refreshes& r) { return r.peakMb.max; }));
        msRow("from its start until idle, median", of(&Refreshes::untilIdleMs));
    }
    msRow("NuviAI first show, UI thread CPU (<= 50 ms)", &Row::aiCpuMs);
    msRow("  wall time, its service's answers included", &Row::aiWallMs);
    msRow("first show of another rail page, UI CPU, median", &Row::firstShowMedianMs);
    msRow("  worst", &Row::firstShowWorstMs);
    memoryRow("VmRSS signed in, every rail page shown", &Row::builtMb);
    for (const Row& row : rows)
        std::printf("  at %.2f MB: %d sync refreshes, %d keys typed (%d of them before the client "
                    "was idle again, %d not seen painted); %d live ones, %d keys (%d, %d); worst "
                    "first show %s\n",
                    row.documentMb, row.sync.refreshes, row.sync.keys, row.sync.keysBeforeIdle,
                    row.sync.keysLost, row.live.refreshes, row.live.keys, row.live.keysBeforeIdle,
                    row.live.keysLost, qPrintable(row.firstShowWorstId));
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "real_client_bench: needs an X server: run it under "
                     "tools/with-own-xvfb --wm -screen 0 1366x768x24 -- ...\n");
        return 2;
    }
    // The client and this process's twin on the X server, not offscreen.
    qputenv("QT_QPA_PLATFORM", "xcb");
    ScratchProfile profile;
    if (!profile.isValid())
        return 1;
    profile.apply();

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Taliro"));
    app.setOrganizationName(QStringLiteral("Taliro"));
    ui::installInterfaceLocale();
    ui::applyTheme(app);

    const int refreshes = argc > 1 ? std::max(10, std::atoi(argv[1])) : 12;
    std::vector<double> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::max(0.1, std::atof(argv[i])));
    if (sizes.empty())
        sizes = {5, 20, 50};
    std::vector<Row> rows;
    for (const double megabytes : sizes) {
        Row row = measureSize(profile, megabytes, refreshes);
        if (!row.ok)
            return 1;
        rows.push_back(std::move(row));
        printTable(rows);
        std::fflush(stdout);
    }
    return 0;
}
