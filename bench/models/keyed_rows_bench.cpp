// A keyed row model taking a new list of 20,000 rows in place, offscreen, one run:
//
//   QT_QPA_PLATFORM=offscreen build/bench/models/keyed_rows_bench
//
// The model is the workspace list pages' own (WorkspaceRowModel), shown in a list view with a
// current row and a selection. Each figure is one whole update: the replace call with every
// signal the model sends and what the view does with them until the event loop is idle again
// (its layout and paint). The updates: one record appended, one record moved from the start to
// the end, the list reversed, the list shuffled, and the list shuffled with 1 % of its records
// gone and 1 % new ones. Each is measured as the model takes it (a new order of many rows in
// one layout change) against the same model made to move every row one by one, as it did
// before, with the ratio. Best of several rounds; each round starts from the same list.

#include "bench_timing.h"
#include "core/workspace_pages/workspace_row_model.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

using namespace taliro;
using workspace_pages::WorkspaceRow;

namespace {

constexpr int kRows = 20000;
constexpr int kRounds = 5;

WorkspaceRow fileRow(int i)
{
    WorkspaceRow row;
    row.icon = workspace_pages::RowIcon::file;
    row.title = QStringLiteral("资料 %1.pdf").arg(i);
    row.subtitle = QStringLiteral("2024-05-06 09:12 · %1 KB").arg(12 + i % 900);
    row.tappable = true;
    row.key = QStringLiteral("f-%1").arg(i);
    return row;
}

class BenchModel : public workspace_pages::WorkspaceRowModel
{
public:
    using WorkspaceRowModel::WorkspaceRowModel;
    void reset(std::vector<WorkspaceRow> rows) { resetRows(std::move(rows)); }
    void moveRowsOneByOne() { setMaxRowMoves(std::numeric_limits<int>::max()); }
};

struct Update
{
    const char* name;
    std::function<std::vector<WorkspaceRow>(const std::vector<WorkspaceRow>&)> make;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::vector<WorkspaceRow> start;
    start.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        start.push_back(fileRow(i));

    const std::vector<Update> updates = {
        {"append one",
         [](const std::vector<WorkspaceRow>& rows) {
             auto next = rows;
             next.push_back(fileRow(kRows));
             return next;
         }},
        {"move one (first to last)",
         [](const std::vector<WorkspaceRow>& rows) {
             auto next = rows;
             std::rotate(next.begin(), next.begin() + 1, next.end());
             return next;
         }},
        {"reverse",
         [](const std::vector<WorkspaceRow>& rows) {
             return std::vector<WorkspaceRow>(rows.rbegin(), rows.rend());
         }},
        {"shuffle",
         [](const std::vector<WorkspaceRow>& rows) {
             auto next = rows;
             std::shuffle(next.begin(), next.end(), std::mt19937(20260511));
             return next;
         }},
        {"shuffle, 1 % gone, 1 % new",
         [](const std::vector<WorkspaceRow>& rows) {
             std::vector<WorkspaceRow> next;
             for (std::size_t i = 0; i < rows.size(); ++i) {
                 if (i % 100 != 7)
                     next.push_back(rows[i]);
             }
             for (int i = 0; i < kRows / 100; ++i)
                 next.push_back(fileRow(kRows + i));
             std::shuffle(next.begin(), next.end(), std::mt19937(20260512));
             return next;
         }},
    };

    // [0]: as the model takes a new order; [1]: every row moved one by one.
    std::unique_ptr<BenchModel> models[2];
    std::unique_ptr<QListView> views[2];
    for (int m = 0; m < 2; ++m) {
        models[m] = std::make_unique<BenchModel>();
        if (m == 1)
            models[m]->moveRowsOneByOne();
        views[m] = std::make_unique<QListView>();
        views[m]->setUniformItemSizes(true);
        views[m]->setSelectionMode(QAbstractItemView::ExtendedSelection);
        views[m]->setModel(models[m].get());
        views[m]->resize(800, 600);
        views[m]->show();
    }

    std::vector<double> best[2];
    for (auto& figures : best)
        figures.assign(updates.size(), 1e18);
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t u = 0; u < updates.size(); ++u) {
            for (int m = 0; m < 2; ++m) {
                BenchModel& model = *models[m];
                QItemSelectionModel& selection = *views[m]->selectionModel();
                model.reset(start);
                // A current row and a few selected ones, as a person leaves them.
                selection.setCurrentIndex(model.index(kRows / 3),
                                          QItemSelectionModel::ClearAndSelect);
                for (int row = 10; row < kRows; row += kRows / 8)
                    selection.select(model.index(row), QItemSelectionModel::Select);
                QApplication::processEvents();
                std::vector<WorkspaceRow> next = updates[u].make(start);
                const auto begin = bench::SteadyClock::now();
                model.setRows({}, std::move(next));
                QApplication::processEvents();
                best[m][u] = std::min(best[m][u], bench::secondsSince(begin) * 1000);
            }
        }
    }

    std::printf("keyed row model, %d rows, in a list view (best of %d):\n", kRows, kRounds);
    std::printf("  %-28s %12s %14s %8s\n", "update", "as taken", "one by one", "ratio");
    for (std::size_t u = 0; u < updates.size(); ++u)
        std::printf("  %-28s %9.2f ms %11.2f ms %7.1fx\n", updates[u].name, best[0][u], best[1][u],
                    best[1][u] / best[0][u]);
    return 0;
}
