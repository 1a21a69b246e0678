// The position dialog's member picker: rows arrive in batches as the list asks for more, and
// every member is reached, in the document's order, with the name of the first member of its id.

#include "features/enterprise/architecture_member_picker_model.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace taliro;
using namespace taliro::canvas;
using namespace taliro::enterprise;

namespace {

// Users "u<i>" named "员工<i>"; the listed ones disabled; the user at `repeatAt` takes the id "u0".
WorkspaceDocument people(int users, const QList<int>& disabled, int repeatAt = -1)
{
    // A set for the membership test on each user, since one row disables 298 of 300.
    const QSet<int> off(disabled.begin(), disabled.end());
    JsonArray list;
    for (int i = 0; i < users; ++i) {
        // Only the id changes for the repeated user, whose own name stays "员工600", so a row that
        // showed its own name rather than the first member's would be told apart.
        JsonObject user{{"id", fromQString(QStringLiteral("u%1").arg(i == repeatAt ? 0 : i))},
                        {"name", fromQString(QStringLiteral("员工%1").arg(i))},
                        {"title", "顾问"},
                        {"department", "市场部"}};
        if (off.contains(i))
            user["status"] = "disabled";
        list.emplace_back(std::move(user));
    }
    return std::make_shared<const SectionedDocument>(JsonObject{{"users", std::move(list)}});
}

// Half-open, so `to` itself is left out: range(4, 700, 5) gives 4, 9, up to 699. The step must be
// positive.
QList<int> range(int from, int to, int step = 1)
{
    QList<int> out;
    for (int i = from; i < to; i += step)
        out.push_back(i);
    return out;
}

QString row(const ArchitectureMemberPickerModel& picker, int index, int role = Qt::DisplayRole)
{
    return picker.data(picker.index(index), role).toString();
}

}  // namespace

class ArchitectureMemberPickerTest : public QObject
{
    Q_OBJECT
private slots:
    void batches_data();
    void batches();
    void keyboardReachesTheLastMember();
};

// `firstRows` counts the rows present straight after construction, `fetches` the fetchMore calls
// needed after that, and `lastUser` is the number in the name on the final row.
void ArchitectureMemberPickerTest::batches_data()
{
    QTest::addColumn<int>("users");
    QTest::addColumn<QList<int>>("disabled");
    QTest::addColumn<int>("repeatAt");
    QTest::addColumn<int>("firstRows");
    QTest::addColumn<int>("fetches");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("lastUser");
    QTest::newRow("fewer than a batch") << 12 << QList<int>{} << -1 << 12 << 0 << 12 << 11;
    // The 30 users left after the first 200 are all disabled, so the model must already report
    // that nothing more can be fetched.
    QTest::newRow("exactly a batch, disabled ones after it")
        << 230 << range(200, 230) << -1 << 200 << 0 << 200 << 199;
    // Every fifth user from 4 to 699 is disabled, 140 in all, which leaves 560 rows arriving as
    // 200, 400 and 560. User 699 is disabled, so the last row is user 698.
    QTest::newRow("several batches, a repeated id in the last")
        << 700 << range(4, 700, 5) << 600 << 200 << 2 << 560 << 698;
    // A batch is measured in assignable members, not in records read: the first one passes 298
    // disabled users to reach user 299.
    QTest::newRow("one member after a long disabled stretch")
        << 300 << range(1, 299) << -1 << 2 << 0 << 2 << 299;
    // The -1 for `lastUser` is not read, because the test returns early when there are no rows.
    QTest::newRow("nobody assignable") << 3 << range(0, 3) << -1 << 0 << 0 << 0 << -1;
}

void ArchitectureMemberPickerTest::batches()
{
    QFETCH(int, users);
    QFETCH(QList<int>, disabled);
    QFETCH(int, repeatAt);
    QFETCH(int, firstRows);
    QFETCH(int, fetches);
    QFETCH(int, total);
    QFETCH(int, lastUser);
    auto model = std::make_shared<PositionDialogModel>(people(users, disabled, repeatAt), nullptr,
                                                       Records{}, true, JsonObject{});
    ArchitectureMemberPickerModel picker(model);
    QCOMPARE(picker.rowCount(), firstRows);
    QSignalSpy inserted(&picker, &QAbstractItemModel::rowsInserted);
    int fetched = 0;
    // The second condition ends the loop one call past the expected number, so a model that keeps
    // offering more fails the comparison below instead of hanging.
    while (picker.canFetchMore({}) && fetched <= fetches) {
        const int before = picker.rowCount();
        picker.fetchMore({});
        ++fetched;
        QCOMPARE(picker.rowCount(),
                 std::min(total, firstRows + fetched * ArchitectureMemberPickerModel::kBatch));
        // takeFirst empties the spy each round, so one signal here means one insertion per fetch;
        // mid(1) drops the parent and leaves the first and last new row.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.takeFirst().mid(1), (QVariantList{before, picker.rowCount() - 1}));
    }
    QCOMPARE(fetched, fetches);
    // Attached after the loop because Qt's model tester may call fetchMore itself, which would
    // upset the counts above.
    QAbstractItemModelTester tester(&picker,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(!picker.canFetchMore({}));
    QCOMPARE(picker.rowCount(), total);
    QCOMPARE(model->directory().members().size(), std::size_t(total));
    if (total == 0)
        return;
    QCOMPARE(row(picker, 0), QStringLiteral("员工0\n顾问 · 市场部"));
    QCOMPARE(row(picker, total - 1), QStringLiteral("员工%1\n顾问 · 市场部").arg(lastUser));
    QCOMPARE(row(picker, total - 1, Qt::AccessibleTextRole),
             QStringLiteral("员工%1，顾问 · 市场部").arg(lastUser));
    QVERIFY(!picker.index(total).isValid());
    if (repeatAt < 0)
        return;
    // A repeated id shows and checks as its first member, read batches earlier.
    const int repeated = repeatAt
        - int(std::count_if(disabled.begin(), disabled.end(), [&](int i) { return i < repeatAt; }));
    QCOMPARE(row(picker, repeated), QStringLiteral("员工0\n顾问 · 市场部"));
    QVERIFY(picker.setData(picker.index(repeated), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model->hasMember(QStringLiteral("u0")));
    // Row 0 was not touched; it reads as checked because it shares the id "u0" with the row that
    // was.
    QCOMPARE(picker.data(picker.index(0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

void ArchitectureMemberPickerTest::keyboardReachesTheLastMember()
{
    // 1,000 members: End moves to the last row shown, the list asks for the next batch, and
    // End again goes on until the last member; Space checks it.
    auto model = std::make_shared<PositionDialogModel>(
        people(1000, {}), nullptr, Records{}, true,
        tryParseJson(R"({"employeeIds":["u3"]})")->as_object());
    QListView view;
    view.setUniformItemSizes(true);
    // The view is the parent and deletes the model.
    view.setModel(new ArchitectureMemberPickerModel(model, &view));
    view.resize(300, 190);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    view.setCurrentIndex(view.model()->index(0, 0));
    // The limit of ten presses turns a list that stops fetching into a failed comparison rather
    // than an endless loop.
    for (int press = 0; press < 10 && view.currentIndex().row() != 999; ++press) {
        QTest::keyClick(&view, Qt::Key_End);
        // Gives the view its turn to lay out and fetch before the next End.
        QCoreApplication::processEvents();
    }
    QCOMPARE(view.model()->rowCount(), 1000);
    QCOMPARE(view.currentIndex().row(), 999);
    QCOMPARE(view.currentIndex().data().toString(), QStringLiteral("员工999\n顾问 · 市场部"));
    QTest::keyClick(&view, Qt::Key_Space);
    model->setTitle(QStringLiteral("岗位"));
    // The member already in the position keeps its place and the newly checked one follows it.
    QCOMPARE(QString::fromStdString(toJsonText(field(*model->result(), "employeeIds"))),
             QStringLiteral(R"(["u3","u999"])"));
}

QTEST_MAIN(ArchitectureMemberPickerTest)
#include "architecture_member_picker_test.moc"
