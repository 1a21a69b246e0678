// The finance report, the training records and the announcements of a large workspace (the
// subject-planning benchmark's 10,000 plans with 50,000 lessons and 20,000 payment orders, plus
// 5,000 training records and 1,000 announcements)
// against the parse of the same document, the same at ten times the size, and the refresh of
// the three pages: models updated in place, only visible rows painted, no widgets made
// by a carousel turn or an unchanged refresh. Run: QT_QPA_PLATFORM=offscreen tutoring_records_bench

#include "bench_stats.h"
#include "subject_planning_generator.h"

#include "core/json/json.h"
#include "core/subject_planning/subject_planning_reports.h"
#include "features/announcements/announcement_carousel.h"
#include "features/announcements/announcement_list.h"
#include "features/announcements/announcements_workspace_page.h"
#include "features/subject_planning/report_lists.h"
#include "features/subject_planning/subject_planning_reports_page.h"
#include "features/training/training_record_list.h"
#include "features/training/training_workspace_page.h"
#include "ui/row_list_view.h"
#include "ui/toast.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QAbstractItemDelegate>
#include <QTest>

#include <climits>
#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace taliro;
using namespace taliro::subject_planning;
using taliro::announcements::AnnouncementsWorkspacePage;
using taliro::training::TrainingWorkspacePage;

namespace {

class NullToast : public ui::ToastHost
{
public:
    void showToast(const QString&) override { }
};

// Counts the rows a view paints and measures, passing both to the page's own delegate.
class CountingDelegate : public QAbstractItemDelegate
{
public:
    explicit CountingDelegate(QAbstractItemDelegate* inner) : m_inner(inner) { }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        ++asked;
        m_inner->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++asked;
        return m_inner->sizeHint(option, index);
    }
    mutable qint64 asked = 0;

private:
    QAbstractItemDelegate* m_inner;
};

WorkspaceDocument parse(const std::string& text)
{
    auto parsed = tryParseJson(text);
    if (!parsed || !parsed->is_object())
        qFatal("generated document does not parse");
    return std::make_shared<const SectionedDocument>(std::move(parsed->as_object()));
}

struct Figures
{
    double parseMs = 0;
    double financeMs = 0;  // report of the orders and its list model, through the page
    double reportMs = 0;  // the report alone (flatten, sort, metrics, row texts)
    double trainingMs = 0;  // training view and its model, through the page
    double announcementsMs = 0;
    int orders = 0;
    int records = 0;
    int published = 0;
    qint64 cardWidgets = 0;  // card widgets the carousel made
};

Figures measure(int scale, int runs)
{
    const std::string text = bench::generateTutoringRecordsJson(
        10000 * scale, 50000 * scale, 20000 * scale, 5000 * scale, 1000 * scale);
    std::vector<double> parses, reports, finances, trainings, announcements;
    Figures figures;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const WorkspaceDocument document = parse(text);
        parses.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        const FinanceReport report = financeReport(*document);
        reports.push_back(timer.nsecsElapsed() / 1e6);

        SubjectPlanningReportsPage finance(SubjectPlanningReportsView::finance);
        NullToast toast;
        TrainingWorkspacePage training(&toast);
        AnnouncementsWorkspacePage notices(&toast);

        timer.restart();
        finance.setInputs({document, SubjectPlanningReportsView::finance});
        finances.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        training.setInputs({document, {}, {}, {}});
        trainings.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        notices.setInputs({document, {}, {}, {}, {}});
        announcements.push_back(timer.nsecsElapsed() / 1e6);
        figures.orders = finance.model()->rowCount();
        figures.records = training.model()->rowCount();
        figures.published = notices.carousel()->count();
        figures.cardWidgets = notices.carousel()->widgetsCreated();
    }
    figures.parseMs = bench::median(parses);
    figures.financeMs = bench::median(finances);
    figures.reportMs = bench::median(reports);
    figures.trainingMs = bench::median(trainings);
    figures.announcementsMs = bench::median(announcements);
    return figures;
}

struct RefreshFigures
{
    qint64 financeAsked = 0, trainingAsked = 0, noticesAsked = 0;
    int financeRows = 0, trainingRows = 0, noticeRows = 0;
    qint64 widgetsBefore = 0, widgetsAfter = 0;
    qint64 carouselMade = 0;
};

// Shown pages take a second, equal document: rows are updated in place and a repaint asks only
// for the rows in view; the carousel turns and the refreshes make no widgets.
RefreshFigures refreshInPlace()
{
    const std::string text = bench::generateTutoringRecordsJson(10000, 50000, 20000, 5000, 1000);
    const WorkspaceDocument first = parse(text), second = parse(text);

    NullToast toast;
    SubjectPlanningReportsPage finance(SubjectPlanningReportsView::finance);
    TrainingWorkspacePage training(&toast);
    AnnouncementsWorkspacePage notices(&toast);
    for (QWidget* page : {static_cast<QWidget*>(&finance), static_cast<QWidget*>(&training),
                          static_cast<QWidget*>(&notices)}) {
        page->resize(1280, 800);
        page->show();
    }
    finance.setInputs({first, SubjectPlanningReportsView::finance});
    training.setInputs({first, {}, {}, {}});
    notices.setInputs({first, {}, {}, {}, {}});
    (void)QTest::qWaitForWindowExposed(&notices);
    QApplication::processEvents();

    CountingDelegate financeRows(finance.list()->itemDelegate()),
        trainingRows(training.list()->itemDelegate()), noticeRows(notices.list()->itemDelegate());
    finance.list()->setItemDelegate(&financeRows);
    training.list()->setItemDelegate(&trainingRows);
    notices.list()->setItemDelegate(&noticeRows);
    finance.repaint();
    training.repaint();
    notices.repaint();
    QApplication::processEvents();

    RefreshFigures figures;
    const auto widgetCount = [&] {
        return qint64(finance.findChildren<QWidget*>().size()
                      + training.findChildren<QWidget*>().size()
                      + notices.findChildren<QWidget*>().size());
    };
    figures.widgetsBefore = widgetCount();
    const qint64 made = notices.carousel()->widgetsCreated();
    financeRows.asked = trainingRows.asked = noticeRows.asked = 0;

    finance.setInputs({second, SubjectPlanningReportsView::finance});
    training.setInputs({second, {}, {}, {}});
    notices.setInputs({second, {}, {}, {}, {}});
    for (int i = 1; i <= 5; ++i)
        notices.carousel()->showPage(i % notices.carousel()->count(), false);
    finance.repaint();
    training.repaint();
    notices.repaint();
    QApplication::processEvents();

    figures.financeAsked = financeRows.asked;
    figures.trainingAsked = trainingRows.asked;
    figures.noticesAsked = noticeRows.asked;
    figures.financeRows = finance.model()->rowCount();
    figures.trainingRows = training.model()->rowCount();
    figures.noticeRows = notices.model()->rowCount();
    figures.widgetsAfter = widgetCount();
    figures.carouselMade = notices.carousel()->widgetsCreated() - made;
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Every run reuses the memory the run before it gave back: without this the allocator
    // returns large blocks to the system, and the ten-times runs pay a page fault per page of
    // each new block, which the small runs (served from memory already touched) do not. The
    // ratios then compare the code, not the first touch of fresh pages.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
    QApplication app(argc, argv);
    const Figures small = measure(1, 5);
    const Figures large = measure(10, 3);
    const RefreshFigures refresh = refreshInPlace();

    const double financeRatio = large.financeMs / small.financeMs;
    const double recordsRatio
        = (large.trainingMs + large.announcementsMs) / (small.trainingMs + small.announcementsMs);
    std::printf(
        "workspace of %d orders and %d training records, 1,000 announcements (median of 5):\n",
        small.orders, small.records);
    std::printf("  parse of the document:         %8.1f ms\n", small.parseMs);
    std::printf("  finance report + list model:   %8.1f ms\n", small.financeMs);
    std::printf("    of which the report alone:   %8.1f ms\n", small.reportMs);
    std::printf("  training records + model:      %8.1f ms\n", small.trainingMs);
    std::printf("  announcements + models:        %8.1f ms\n", small.announcementsMs);
    std::printf("  finance / parse:               x%.2f  (limit x1)\n",
                small.financeMs / small.parseMs);
    std::printf("  training + announcements / parse: x%.2f  (limit x1)\n",
                (small.trainingMs + small.announcementsMs) / small.parseMs);
    std::printf("ten times the document (%d orders, %d records, median of 3):\n", large.orders,
                large.records);
    std::printf("  parse:                         %8.1f ms\n", large.parseMs);
    std::printf("  finance report:                %8.1f ms  (x%.2f, limit x13)\n", large.financeMs,
                financeRatio);
    std::printf("  training + announcements:      %8.1f ms  (x%.2f, limit x11; %.1f + %.1f ms)\n",
                large.trainingMs + large.announcementsMs, recordsRatio, large.trainingMs,
                large.announcementsMs);
    std::printf(
        "  carousel card widgets:         %lld for %d published (%lld for %d at the small size)\n",
        static_cast<long long>(large.cardWidgets), large.published,
        static_cast<long long>(small.cardWidgets), small.published);
    std::printf("refresh with an equal document, then a repaint:\n");
    std::printf("  rows painted or measured: finance %lld of %d, training %lld of %d, "
                "announcements %lld of %d\n",
                static_cast<long long>(refresh.financeAsked), refresh.financeRows,
                static_cast<long long>(refresh.trainingAsked), refresh.trainingRows,
                static_cast<long long>(refresh.noticesAsked), refresh.noticeRows);
    std::printf("  widgets: %lld before, %lld after; carousel cards made by five turns and the "
                "refresh: %lld\n",
                static_cast<long long>(refresh.widgetsBefore),
                static_cast<long long>(refresh.widgetsAfter),
                static_cast<long long>(refresh.carouselMade));
    const bool fewAsked = refresh.financeAsked < refresh.financeRows
        && refresh.trainingAsked < refresh.trainingRows
        && refresh.noticesAsked < refresh.noticeRows;
    const bool ok = small.financeMs <= small.parseMs
        && small.trainingMs + small.announcementsMs <= small.parseMs && financeRatio <= 13
        && recordsRatio <= 11 && fewAsked && refresh.widgetsAfter == refresh.widgetsBefore
        && refresh.carouselMade == 0
        && large.cardWidgets <= announcements::AnnouncementCarousel::kWindowSize;
    std::printf("%s\n", ok ? "within limits" : "OUTSIDE LIMITS");
    return ok ? 0 : 1;
}
