// The meeting room under load, in one run: the room session taking engine callbacks (joins,
// toggles, leaves) at 50 and 500 participants, and the room page offscreen at 1280x800
// reacting to one toggle in a 4- and a 49-tile room and to the 49th join (callback, notify,
// tile update, repaint of what changed). Run: QT_QPA_PLATFORM=offscreen meeting_room_bench

#include "bench_stats.h"
#include "core/api/api_client.h"
#include "core/meetings/native_trtc_meeting_controller.h"
#include "fake_platform_server.h"
#include "fake_trtc_cloud.h"
#include "features/meetings/native_trtc_meeting_page.h"
#include "json_fixture.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace taliro;
using namespace taliro::meetings;
using namespace taliro::testing;

namespace {

const char kCredentials[]
    = R"({"sdkAppId":1400000001,"userId":"u1","userSig":"s","roomId":8801,"meetingId":"ms-1",)"
      R"("meetingEntryId":"E1","canEnd":true,"recordingReady":true})";

class NullClipboard : public ClipboardSink
{
public:
    void setText(const QString&) override { }
};

// Delivers everything the engine queued and what it caused, until nothing is left.
void drain()
{
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    QApplication::sendPostedEvents();
}

bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 5000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct Room
{
    FakePlatformServer server;
    std::unique_ptr<ApiClient> api;
    FakeTrtcCloudProvider provider;
    FakeWindowPlacer placer;
    NullClipboard clipboard;

    Room()
    {
        server.on("PUT", "/api/trtc/session/*").reply(200, "{}");
        api = std::make_unique<ApiClient>(server.baseUrl());
    }

    MeetingRoomInputs inputs() const
    {
        MeetingRoomInputs in;
        in.operations = api->pageOperations();
        in.credentials = fixtureObject(kCredentials);
        in.conversationKind = "group";
        in.conversationId = "g1";
        return in;
    }
};

QString userId(int i)
{
    return QStringLiteral("user-%1").arg(i, 4, 10, QLatin1Char('0'));
}

// Microseconds per callback for `participants` people joining, toggling video and audio 20 times
// each, and leaving; best of `runs`.
double callbackCost(int participants, int runs)
{
    double best = 1e18;
    for (int run = 0; run < runs; ++run) {
        Room room;
        NativeTrtcMeetingController controller(room.inputs(), &room.provider, &room.placer,
                                               &room.clipboard);
        auto join = controller.join();
        if (!waitUntil([&] { return room.provider.cloud() != nullptr; }))
            return -1;
        FakeTrtcCloud* cloud = room.provider.cloud();
        cloud->emitEnterRoom(1);
        if (!waitUntil([&] { return controller.joined() && !controller.busy(); }))
            return -1;

        // The same number of callbacks at every size: a small room goes through more cycles of
        // joining, toggling and leaving, so both figures cover the same amount of work.
        const int cycles = std::max(1, 500 / participants);
        QElapsedTimer timer;
        timer.start();
        for (int cycle = 0; cycle < cycles; ++cycle) {
            for (int i = 0; i < participants; ++i)
                cloud->emitRemoteUserEnter(userId(i));
            drain();
            for (int round = 0; round < 10; ++round) {
                // An engine reports as things happen; the queue is delivered every 25 users
                // (50 callbacks) rather than left to pile up thousands deep.
                for (int i = 0; i < participants; ++i) {
                    cloud->emitVideoAvailable(userId(i), round % 2 == 0);
                    cloud->emitAudioAvailable(userId(i), round % 2 == 0);
                    if (i % 25 == 24)
                        drain();
                }
                drain();
            }
            for (int i = 0; i < participants; ++i)
                cloud->emitRemoteUserLeave(userId(i));
            drain();
        }
        const double events = participants * 22.0 * cycles;
        best = std::min(best, timer.nsecsElapsed() / 1e3 / events);
        if (controller.remoteUserCount() != 0)
            return -1;
        controller.dispose();
    }
    return best;
}

// Counts the widgets painted, to show that a toggle repaints what it changed and no more.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++painted;
        return false;
    }
    qint64 painted = 0;
};

struct PageFigures
{
    double toggleMs = 0;
    double paintsPerToggle = 0;
    double joinMs = 0;
    bool tilesKept = true;
};

// A room page with `tiles` tiles (the local one included): median of one video toggle, then of
// the last participant joining, each delivered, rendered and repainted.
PageFigures pageCost(int tiles, int runs)
{
    Room room;
    NativeTrtcMeetingPage page(room.inputs(), &room.provider, nullptr, &room.placer,
                               &room.clipboard);
    page.resize(1280, 800);
    page.show();
    if (!waitUntil([&] { return room.provider.cloud() != nullptr; }))
        return {-1, -1, false};
    FakeTrtcCloud* cloud = room.provider.cloud();
    cloud->emitEnterRoom(1);
    if (!waitUntil([&] { return page.controller()->joined() && !page.controller()->busy(); }))
        return {-1, -1, false};
    for (int i = 1; i < tiles - 1; ++i)
        cloud->emitRemoteUserEnter(userId(i));
    drain();
    page.repaint();
    drain();

    PageFigures figures;
    const int tileCount = page.findChildren<MeetingTile*>().size();
    std::vector<double> toggles;
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        cloud->emitVideoAvailable(userId(1 + run % (tiles - 2)), run % 2 == 0);
        drain();  // the callback, the page's update and the repaint of what changed
        toggles.push_back(timer.nsecsElapsed() / 1e6);
    }
    qApp->removeEventFilter(&counter);
    figures.paintsPerToggle = double(counter.painted) / runs;
    figures.toggleMs = bench::median(toggles);
    figures.tilesKept = page.findChildren<MeetingTile*>().size() == tileCount;

    std::vector<double> joins;
    for (int run = 0; run < runs; ++run) {
        const QString last = QStringLiteral("late-%1").arg(run);
        QElapsedTimer timer;
        timer.start();
        cloud->emitRemoteUserEnter(last);
        drain();
        joins.push_back(timer.nsecsElapsed() / 1e6);
        cloud->emitRemoteUserLeave(last);
        drain();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        page.repaint();
    }
    figures.joinMs = bench::median(joins);
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    const double per50 = callbackCost(50, 7);
    const double per500 = callbackCost(500, 7);
    const PageFigures small = pageCost(4, 40);
    const PageFigures large = pageCost(49, 40);
    if (per50 < 0 || per500 < 0 || small.toggleMs < 0 || large.toggleMs < 0) {
        std::fprintf(stderr, "the room did not come up\n");
        return 2;
    }

    const double callbackRatio = per500 / per50;
    const double toggleRatio = large.toggleMs / small.toggleMs;
    std::printf("engine callbacks (joins, 20 toggles each, leaves; 11,000 in all), best of 7, per "
                "callback:\n");
    std::printf("  50 participants:   %7.2f us\n", per50);
    std::printf("  500 participants:  %7.2f us  (x%.2f, limit x1.3)\n", per500, callbackRatio);
    std::printf("room page 1280x800, one toggle delivered and repainted, median of 40:\n");
    std::printf("  4 tiles:           %7.2f ms\n", small.toggleMs);
    std::printf("  49 tiles:          %7.2f ms  (x%.2f, limits 16 ms and x2)\n", large.toggleMs,
                toggleRatio);
    std::printf("  widgets painted per toggle: %.1f (4 tiles), %.1f (49 tiles)\n",
                small.paintsPerToggle, large.paintsPerToggle);
    std::printf("  tiles created by toggles: %s\n",
                small.tilesKept && large.tilesKept ? "none" : "SOME");
    std::printf("  49th join:         %7.2f ms  (limit 16 ms)\n", large.joinMs);
    const bool ok = callbackRatio <= 1.3 && large.toggleMs <= 16 && toggleRatio <= 2
        && large.joinMs <= 16 && small.tilesKept && large.tilesKept;
    std::printf("%s\n", ok ? "within limits" : "OUTSIDE LIMITS");
    return ok ? 0 : 1;
}
