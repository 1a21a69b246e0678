// The chat page in real-sized workspaces, offscreen, against the platform simulator (a child
// process) serving a generated document, in one run:
//
//   build/bench/chat/chat_click_bench [megabytes] [clicks]
//
// For the workspace of about `megabytes` (5.4 by default, the generator's share of service
// groups) and for 2,000 and 20,000 service groups (0.46 MB of the rest), the page at 1280x800:
// - click: a conversation of the sidebar opened (rows 1..7 in turn: opened for the first time,
//   as after a sign-in, but for the last three), UI thread CPU for the click and what it queued
//   until a pass of the event loop finds nothing to do (as client_bench counts it);
// - click, landed: the same from the click until its page of messages and the group's three
//   contexts have arrived and are shown;
// - new document: the root hands the shown page a new document (the same content in a new
//   object, as a refresh does), until idle; and the same while the page is hidden;
// - live event: the chat's revision raised while shown (directory, newest page and contexts
//   loaded again), until they have landed;
// each against two baselines of the same run: a parse of the document's text and one paint of the
// whole page (grabbed into a picture). Medians of `clicks` (default 9, after a warm-up).
// Then first opens, in a page of their own at `megabytes` and at 20 MB: 5 distinct conversations
// (CHAT_CLICK_BENCH_FIRST_OPENS=n for another number), none opened before, each clicked once;
// until idle and until its page and contexts have landed, against the same two baselines.
//
// For a profiler: CHAT_CLICK_BENCH_ONLY=clicks runs the clicks of the large workspace only (the
// click is clickOnce(), what lands after it landed(): valgrind --tool=callgrind
// --toggle-collect='*clickOnce*' --toggle-collect='*landed*'), CHAT_CLICK_BENCH_ONLY=large the
// large workspace's figures only, CHAT_CLICK_BENCH_ONLY=paints lists what each click painted,
// CHAT_CLICK_BENCH_ONLY=first the first opens at `megabytes` only (firstOpens(); clickOnce() and
// landed() as above), CHAT_CLICK_BENCH_ONLY=documents runs the new documents and live events only
// (newDocument(), liveEvent()); with CHAT_CLICK_BENCH_GROUPS=2000 these runs have that many groups
// (and `megabytes` of the rest, 0.46 as below); CHAT_CLICK_BENCH_SHOTS=folder saves the page after
// a click at 1280x800 and 800x600 there.

#include "bench_process.h"
#include "bench_stats.h"
#include "bootstrap_generator.h"
#include "conversation_click.h"
#include "ui_thread_cpu.h"

#include "core/api/api_client.h"
#include "core/api/authenticated_fetcher.h"
#include "core/chat/chat_controller.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "core/json/json.h"
#include "core/json/lenient.h"
#include "features/chat/chat_workspace_page.h"
#include "features/chat/conversation_list_model.h"
#include "ui/input_policy.h"
#include "ui/theme/theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <QPaintEvent>
#include <QPixmap>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>

using namespace taliro;
using namespace taliro::bench;

namespace {

// Runs the event loop until `done()` holds, at most `timeoutMs`; false on time-out. It sleeps
// while nothing happens (a timer wakes it now and then to look at the clock), so the thread's
// CPU time counts what the client does, not the wait for the simulator's answers.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Lets the event loop run (sleeping while it is idle) for `ms`.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    runUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

QCoro::Task<void> signIn(ApiClient* api, bool* done, JsonObject* user)
{
    JsonObject credentials;
    credentials["account"] = "admin";
    credentials["password"] = "taliro-demo-2026";
    try {
        const JsonObject answer = co_await api->post(QStringLiteral("/api/login"), credentials);
        *user = asMap(field(answer, "user"));
    } catch (...) { }
    *done = true;
}

QCoro::Task<void> fetchDocument(ApiClient* api, bool* done, JsonObject* document)
{
    try {
        JsonObject answer = co_await api->get(QStringLiteral("/api/bootstrap"));
        *document = normalizeWorkspaceBootstrap(JsonValue(std::move(answer)));
    } catch (...) { }
    *done = true;
}

// Notes what painted (class, object name, painted rectangle) and which named widgets were
// resized, in order, while it listens.
class PaintLog : public QObject
{
public:
    bool listening = false;
    QStringList lines;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (listening && object->isWidgetType() && event->type() == QEvent::Resize
            && !object->objectName().isEmpty()) {
            const QSize size = static_cast<QWidget*>(object)->size();
            lines << QStringLiteral("-- resized %1 %2x%3")
                         .arg(object->objectName())
                         .arg(size.width())
                         .arg(size.height());
        }
        if (listening && event->type() == QEvent::Paint && object->isWidgetType()) {
            const QRect r = static_cast<QPaintEvent*>(event)->rect();
            QString name = object->objectName();
            for (QObject* up = object->parent(); name.isEmpty() && up; up = up->parent())
                if (!up->objectName().isEmpty())
                    name = QStringLiteral("in ") + up->objectName();
            lines << QStringLiteral("%1 %2 %3x%4")
                         .arg(QLatin1String(object->metaObject()->className()), name)
                         .arg(r.width())
                         .arg(r.height());
        }
        return false;
    }
};

// A click's figures and the baselines they are set against.
struct ClickFigures
{
    double documentMb = 0;
    double parseMs = 0;
    double repaintMs = 0;
    double clickMs = 0;  // until idle
    double clickMaxMs = 0;
    double landedMs = 0;  // until its page and contexts are shown
    bool ok = false;
};

struct Figures : ClickFigures
{
    double newDocumentMs = 0;
    double hiddenDocumentMs = 0;
    double liveEventMs = 0;
};

struct FirstOpens : ClickFigures
{
    int opened = 0;
};

// The page of one workspace, signed in to its own simulator.
class Rig
{
public:
    bool open(const ScratchProfile& profile, double megabytes, int groups)
    {
        m_json = generateWorkspaceJson(std::size_t(megabytes * 1024 * 1024), groups);
        const QString documentFile = profile.path() + QStringLiteral("/chat-%1.json").arg(groups);
        QFile file(documentFile);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(m_json.data(), qint64(m_json.size())) != qint64(m_json.size()))
            return false;
        file.close();
        QString error;
        if (!m_simulator.start(documentFile, false, &error)) {
            std::fprintf(stderr, "chat_click_bench: %s\n", qPrintable(error));
            return false;
        }
        m_api = std::make_unique<ApiClient>(m_simulator.baseUrl());
        bool done = false;
        signIn(m_api.get(), &done, &m_user);
        if (!runUntil([&] { return done; }) || m_user.empty())
            return false;
        JsonObject document;
        done = false;
        fetchDocument(m_api.get(), &done, &document);
        if (!runUntil([&] { return done; }) || document.empty())
            return false;
        m_document = std::make_shared<const SectionedDocument>(std::move(document));

        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 800);
        m_page = new chat::ChatWorkspacePage(nullptr, m_window.get());
        m_page->setGeometry(0, 0, 1280, 800);
        feed();
        m_window->show();
        // The directory, the first conversation's page and its contexts.
        settle(500);
        return runUntil(
            [&] { return !m_page->controller()->isDirectoryLoading() && conversationRows() > 6; });
    }

    void feed(int revision = 0)
    {
        ChatWorkspaceInputs inputs;
        inputs.ops = m_api->pageOperations();
        inputs.fetcher = std::make_shared<AuthenticatedFetcher>(m_api.get());
        inputs.user = m_user;
        inputs.workspace = m_document;
        inputs.revision = revision;
        inputs.onWorkspaceChanged = [this](SectionedDocument next) {
            m_document
                = std::make_shared<const SectionedDocument>(m_document->withSectionsOf(next));
            feed(m_revision);
        };
        m_revision = revision;
        m_page->setInputs(std::move(inputs));
    }

    int conversationRows() const
    {
        auto* list
            = m_page->findChild<QAbstractItemView*>(QStringLiteral("chat-conversation-list"));
        return list && list->model() ? list->model()->rowCount() : 0;
    }

    // A click on row `row` of the conversation list, as the pointer does it.
    __attribute__((noinline)) bool clickOnce(int row)
    {
        if (!bench::clickConversation(m_page, row))
            return false;
        drainEvents();
        return true;
    }

    // Until the selection's page and (for a group) its contexts are no longer loading.
    __attribute__((noinline)) bool landed()
    {
        ChatController* chat = m_page->controller();
        return runUntil([&] {
            return !chat->isLoadingMessages() && !chat->isDirectoryLoading()
                && !chat->isLoadingGroupContexts();
        });
    }

    // The baselines a click is set against: parsing the whole document and repainting the page.
    void baselines(std::vector<double>& parse, std::vector<double>& repaint)
    {
        settle(150);
        {
            const double start = threadCpuMs();
            const std::optional<JsonValue> parsed = tryParseJson(m_json);
            parse.push_back(threadCpuMs() - start);
        }
        {
            const double start = threadCpuMs();
            const QPixmap shot = m_page->grab();
            repaint.push_back(threadCpuMs() - start);
        }
        settle(50);
    }

    // A click on `row`: its CPU until the click has been handled and until the page has landed.
    bool timedClick(int row, std::vector<double>& click, std::vector<double>& landedCpu)
    {
        const double start = threadCpuMs();
        if (!clickOnce(row))
            return false;
        click.push_back(threadCpuMs() - start);
        if (!landed())
            return false;
        drainEvents();
        landedCpu.push_back(threadCpuMs() - start);
        return true;
    }

    static void clickFigures(ClickFigures& figures, std::vector<double>& parse,
                             std::vector<double>& repaint, std::vector<double>& click,
                             std::vector<double>& landedCpu)
    {
        figures.clickMaxMs = *std::max_element(click.begin(), click.end());
        figures.parseMs = median(parse);
        figures.repaintMs = median(repaint);
        figures.clickMs = median(click);
        figures.landedMs = median(landedCpu);
    }

    Figures measure(int clicks)
    {
        Figures figures;
        figures.documentMb = double(m_json.size()) / 1048576.0;
        std::vector<double> parse, repaint, click, landedCpu, fresh, hidden, live;
        for (int round = 0; round <= clicks; ++round) {
            baselines(parse, repaint);
            // Another row each time (row 0 stays the first selection), among those in view: each
            // conversation opens for the first time, as after a sign-in.
            if (!timedClick(1 + round % 7, click, landedCpu))
                return figures;
            settle(50);
            fresh.push_back(newDocument());
            settle(50);
            m_page->hide();
            hidden.push_back(newDocument());
            m_page->show();
            drainEvents();
            settle(50);
            const double liveCpu = liveEvent();
            if (liveCpu < 0)
                return figures;
            live.push_back(liveCpu);
            if (round == 0) {
                for (auto* samples : {&parse, &repaint, &click, &landedCpu, &fresh, &hidden, &live})
                    samples->clear();
            }
        }
        clickFigures(figures, parse, repaint, click, landedCpu);
        figures.newDocumentMs = median(fresh);
        figures.hiddenDocumentMs = median(hidden);
        figures.liveEventMs = median(live);
        figures.ok = true;
        return figures;
    }

    // The same content in a new document (made before the clock starts) handed to the page,
    // until idle: UI thread CPU. The old document is freed after the clock stops (in the client
    // the root lets go of it).
    __attribute__((noinline)) double newDocument()
    {
        WorkspaceDocument next = std::make_shared<const SectionedDocument>(*m_document);
        const WorkspaceDocument previous = m_document;
        return uiCpuOf([&] {
            m_document = std::move(next);
            feed(m_revision);
        });
    }

    // `count` conversations opened one after another, each for the first time since the page was
    // made (as after a sign-in; none of them was selected before), UI thread CPU of the click
    // until idle and until its page and contexts have landed; the baselines (a parse of the
    // document's text, one paint of the whole page) measured before each click.
    FirstOpens firstOpens(int count)
    {
        FirstOpens figures;
        figures.documentMb = double(m_json.size()) / 1048576.0;
        auto* list
            = m_page->findChild<QAbstractItemView*>(QStringLiteral("chat-conversation-list"));
        auto* rows = list ? qobject_cast<chat::ConversationListModel*>(list->model()) : nullptr;
        if (!rows)
            return figures;
        QSet<QString> opened;
        if (const auto& selected = m_page->controller()->selectedId())
            opened.insert(m_page->controller()->selectedKind() + u':' + *selected);
        std::vector<double> parse, repaint, click, landedCpu;
        for (int row = 0; figures.opened < count && row < rows->rowCount(); ++row) {
            const std::optional<chat::ConversationTile> tile = rows->tile(row);
            if (!tile || opened.contains(tile->kind + u':' + tile->id))
                continue;
            opened.insert(tile->kind + u':' + tile->id);
            baselines(parse, repaint);
            if (!timedClick(row, click, landedCpu))
                return figures;
            if (m_page->controller()->selectedId() != tile->id)
                return figures;  // the click opened another conversation than the row showed
            ++figures.opened;
        }
        if (figures.opened < count)
            return figures;
        clickFigures(figures, parse, repaint, click, landedCpu);
        figures.ok = true;
        return figures;
    }

    // The revision raised, until the directory, the page and the contexts have landed; -1 when
    // they do not.
    __attribute__((noinline)) double liveEvent()
    {
        const double start = threadCpuMs();
        feed(m_revision + 1);
        if (!landed())
            return -1;
        drainEvents();
        return threadCpuMs() - start;
    }

    bool documentsOnly(int rounds)
    {
        for (int round = 0; round < rounds; ++round) {
            settle(50);
            newDocument();
            m_page->hide();
            newDocument();
            m_page->show();
            drainEvents();
            if (liveEvent() < 0)
                return false;
        }
        return true;
    }

    bool clicksOnly(int clicks, PaintLog* paints)
    {
        for (int round = 0; round < clicks; ++round) {
            settle(50);
            if (paints) {
                paints->lines.clear();
                paints->listening = true;
            }
            if (!clickOnce(1 + round % 7) || !landed())
                return false;
            drainEvents();
            if (paints) {
                paints->listening = false;
                std::printf("click %d painted:\n  %s\n", round,
                            qPrintable(paints->lines.join(QStringLiteral("\n  "))));
            }
        }
        return true;
    }

    // The window at 1280x800 and 800x600 after a click on row 2, as PNG files in `folder`.
    bool screenshots(const QString& folder)
    {
        settle(50);
        if (!clickOnce(2) || !landed())
            return false;
        bool ok = true;
        for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
            m_window->resize(size);
            m_page->setGeometry(QRect(QPoint(0, 0), size));
            settle(200);
            ok = m_window->grab().save(QStringLiteral("%1/chat-%2x%3.png")
                                           .arg(folder)
                                           .arg(size.width())
                                           .arg(size.height()))
                && ok;
        }
        return ok;
    }

private:
    std::string m_json;
    SimulatorProcess m_simulator;
    std::unique_ptr<ApiClient> m_api;
    JsonObject m_user;
    WorkspaceDocument m_document;
    std::unique_ptr<QWidget> m_window;
    chat::ChatWorkspacePage* m_page = nullptr;
    int m_revision = 0;
};

int groupsOf(const QString& text)
{
    return text.isEmpty() ? 0 : text.toInt();
}

void print(const char* label, const Figures& f)
{
    std::printf("%s (%.2f MB document)\n", label, f.documentMb);
    std::printf("  baselines: parse of the document %7.2f ms, repaint of the whole page %6.2f ms\n",
                f.parseMs, f.repaintMs);
    std::printf("  click (until idle)              %7.2f ms (max %6.2f)  %5.2fx repaint\n",
                f.clickMs, f.clickMaxMs, f.clickMs / f.repaintMs);
    std::printf("  click, page and contexts landed %7.2f ms              %5.2fx repaint\n",
                f.landedMs, f.landedMs / f.repaintMs);
    std::printf("  new document, page shown        %7.2f ms              %5.3fx parse\n",
                f.newDocumentMs, f.newDocumentMs / f.parseMs);
    std::printf("  new document, page hidden       %7.2f ms              %5.3fx parse\n",
                f.hiddenDocumentMs, f.hiddenDocumentMs / f.parseMs);
    std::printf("  live chat event, landed         %7.2f ms              %5.3fx parse\n",
                f.liveEventMs, f.liveEventMs / f.parseMs);
}

void print(const FirstOpens& f)
{
    std::printf("first opens of %d distinct conversations (%.2f MB document)\n", f.opened,
                f.documentMb);
    std::printf("  baselines: parse of the document %7.2f ms, repaint of the whole page %6.2f ms\n",
                f.parseMs, f.repaintMs);
    std::printf("  first open (until idle)         %7.2f ms (max %6.2f)  %5.2fx repaint\n",
                f.clickMs, f.clickMaxMs, f.clickMs / f.repaintMs);
    std::printf(
        "  first open, page and contexts   %7.2f ms              %5.2fx repaint, %5.3fx parse\n",
        f.landedMs, f.landedMs / f.repaintMs, f.landedMs / f.parseMs);
}

// First opens of `count` distinct conversations in a page of its own over `megabytes`.
bool runFirstOpens(const ScratchProfile& profile, double megabytes, int count)
{
    Rig rig;
    FirstOpens figures;
    if (!rig.open(profile, megabytes, 0) || !(figures = rig.firstOpens(count)).ok) {
        std::fprintf(stderr,
                     "chat_click_bench: the first opens of the %.1f MB workspace did not run\n",
                     megabytes);
        return false;
    }
    print(figures);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 5.4;
    const int clicks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    ScratchProfile profile;
    if (!profile.isValid())
        return 1;
    profile.apply();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::applyTheme(app);
    ui::installInputPolicy();

    const QString only = qEnvironmentVariable("CHAT_CLICK_BENCH_ONLY");
    if (const QString folder = qEnvironmentVariable("CHAT_CLICK_BENCH_SHOTS"); !folder.isEmpty()) {
        Rig rig;
        return rig.open(profile, megabytes, 0) && rig.screenshots(folder) ? 0 : 1;
    }
    const int firstOpenCount = qEnvironmentVariableIsSet("CHAT_CLICK_BENCH_FIRST_OPENS")
        ? std::max(1, qEnvironmentVariableIntValue("CHAT_CLICK_BENCH_FIRST_OPENS"))
        : 5;
    if (only == QLatin1String("first"))
        return runFirstOpens(profile, megabytes, firstOpenCount) ? 0 : 1;
    if (only == QLatin1String("documents")) {
        Rig rig;
        return rig.open(profile, megabytes,
                        groupsOf(qEnvironmentVariable("CHAT_CLICK_BENCH_GROUPS")))
                && rig.documentsOnly(clicks)
            ? 0
            : 1;
    }
    if (only == QLatin1String("clicks") || only == QLatin1String("paints")) {
        PaintLog paints;
        if (only == QLatin1String("paints"))
            app.installEventFilter(&paints);
        Rig rig;
        if (!rig.open(profile, megabytes, groupsOf(qEnvironmentVariable("CHAT_CLICK_BENCH_GROUPS")))
            || !rig.clicksOnly(clicks, only == QLatin1String("paints") ? &paints : nullptr)) {
            std::fprintf(stderr, "chat_click_bench: the clicks did not run\n");
            return 1;
        }
        return 0;
    }

    std::printf("chat_click_bench: UI thread CPU, medians of %d after a warm-up\n", clicks);
    Figures large;
    {
        Rig rig;
        if (!rig.open(profile, megabytes, 0) || !(large = rig.measure(clicks)).ok) {
            std::fprintf(stderr, "chat_click_bench: the %.1f MB workspace did not run\n",
                         megabytes);
            return 1;
        }
    }
    print("workspace of the generator's shares", large);
    std::printf("  (targets: click <= 16 ms)\n");
    // Distinct conversations, each opened once, in a page of its own per size.
    for (const double size :
         megabytes == 20.0 ? std::vector<double>{20.0} : std::vector<double>{megabytes, 20.0}) {
        if (!runFirstOpens(profile, size, firstOpenCount))
            return 1;
    }
    std::printf("  (targets: first open <= 16 ms at 5.4 and 20 MB)\n");
    if (qEnvironmentVariable("CHAT_CLICK_BENCH_ONLY") == QLatin1String("large"))
        return 0;
    Figures groups2k;
    Figures groups20k;
    for (auto [groups, figures] : {std::pair{2000, &groups2k}, std::pair{20000, &groups20k}}) {
        Rig rig;
        if (!rig.open(profile, 0.46, groups) || !(*figures = rig.measure(clicks)).ok) {
            std::fprintf(stderr, "chat_click_bench: the workspace of %d groups did not run\n",
                         groups);
            return 1;
        }
    }
    print("2,000 service groups", groups2k);
    print("20,000 service groups", groups20k);
    std::printf(
        "  click with 20,000 groups / 2,000: %.2fx (targets: 2,000 <= 8 ms, ratio <= 1.5x)\n",
        groups20k.clickMs / groups2k.clickMs);
    return 0;
}
