// The meeting console taking a refreshed document: feeding it, laying the page out and painting
// it once, for small and large workspaces in one run. The console reads only the first 12
// records, so 10,000 records must cost what 1,000 do; plans and groups are read whole, so ten
// times as many may cost at most about ten times as much; unchanged plans and groups rebuild no
// selector items. Run: QT_QPA_PLATFORM=offscreen meeting_console_bench

#include "bootstrap_generator.h"
#include "core/json/json.h"
#include "core/meetings/meeting_console_controller.h"
#include "features/meetings/meeting_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include <algorithm>
#include <cstdio>

using namespace taliro;

namespace {

WorkspaceDocument documentOf(int records, int plans, int groups)
{
    const std::string text = bench::generateMeetingWorkspaceJson(records, plans, groups);
    auto value = tryParseJson(text);
    if (!value || !value->is_object()) {
        std::fprintf(stderr, "generated document does not parse\n");
        std::exit(1);
    }
    return std::make_shared<const SectionedDocument>(std::move(value->as_object()));
}

struct Result
{
    double bestMs = 0;
    bool itemsKept = true;
};

// Best of `runs` refreshes: a new document of the same content each time (as the root hands
// over after a refetch), then layout and one paint of the visible page.
Result measure(int records, int plans, int groups, int runs)
{
    meetings::MeetingPage page;
    page.resize(1280, 800);
    page.show();
    QImage canvas(page.size(), QImage::Format_ARGB32_Premultiplied);
    page.setInputs({{}, documentOf(records, plans, groups), {}});
    QApplication::processEvents();
    const int revision = page.controller()->itemRevision();

    std::vector<WorkspaceDocument> refreshed;
    for (int i = 0; i < runs; ++i)
        refreshed.push_back(documentOf(records, plans, groups));

    Result result;
    result.bestMs = 1e18;
    for (const WorkspaceDocument& document : refreshed) {
        QElapsedTimer timer;
        timer.start();
        page.setInputs({{}, document, {}});
        page.layout()->activate();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter painter(&canvas);
        page.QWidget::render(&painter);
        painter.end();
        result.bestMs = std::min(result.bestMs, timer.nsecsElapsed() / 1e6);
    }
    result.itemsKept = page.controller()->itemRevision() == revision;
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    constexpr int kRuns = 60;

    const Result records1k = measure(1000, 20, 20, kRuns);
    const Result records10k = measure(10000, 20, 20, kRuns);
    const Result lists200 = measure(100, 200, 200, kRuns);
    const Result lists2000 = measure(100, 2000, 2000, kRuns);
    const Result big = measure(10000, 2000, 2000, kRuns);

    const double recordRatio = records10k.bestMs / records1k.bestMs;
    const double listRatio = lists2000.bestMs / lists200.bestMs;
    std::printf("refresh + layout + paint, best of %d:\n", kRuns);
    std::printf("  1,000 records:                 %7.2f ms\n", records1k.bestMs);
    std::printf("  10,000 records:                %7.2f ms  (x%.2f, limit x1.10)\n",
                records10k.bestMs, recordRatio);
    std::printf("  200 plans and 200 groups:      %7.2f ms\n", lists200.bestMs);
    std::printf("  2,000 plans and 2,000 groups:  %7.2f ms  (x%.2f, limit x11)\n", lists2000.bestMs,
                listRatio);
    std::printf("  10,000 records, 2,000 + 2,000: %7.2f ms  (limit 16 ms)\n", big.bestMs);
    const bool kept = records1k.itemsKept && records10k.itemsKept && lists200.itemsKept
        && lists2000.itemsKept && big.itemsKept;
    std::printf("  selector items rebuilt on unchanged refreshes: %s\n", kept ? "no" : "YES");
    const bool ok = recordRatio <= 1.1 && listRatio <= 11 && big.bestMs <= 16 && kept;
    std::printf("%s\n", ok ? "within limits" : "OUTSIDE LIMITS");
    return ok ? 0 : 1;
}
