// The bundle inspector keeps its cards: a refresh keeps the cards of channels and runs that stay,
// changed ones are brought up to date in place, new ones get cards and dropped ones lose theirs.

#include "core/enterprise_canvas/architecture_editor.h"
#include "core/enterprise_canvas/channel_run_rules.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_inspector.h"
#include "wait_for.h"

#include <QLabel>
#include <QScrollArea>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace taliro;
using namespace taliro::canvas;
using namespace taliro::enterprise;

namespace {

// The text must be valid JSON with an object at its root, because the parse result is used without
// a check. Both whole documents and single runs or edges are built with it.
JsonObject parse(const char* text)
{
    return tryParseJson(text)->as_object();
}

// Positions a and b; e1, e2 and e3 from a's right to b's left (one bundle), e4 back from b to a.
// Four runs of e1, one of e2.
const char* kDocument = R"({
  "enterpriseArchitecture": {"version": 1, "departments": [],
    "nodes": [{"id": "a", "title": "总经理", "x": 0, "y": 0}, {"id": "b", "title": "教师", "x": 400, "y": 0}],
    "edges": [
      {"id": "e1", "sourceNodeId": "a", "targetNodeId": "b", "sourcePort": "right", "targetPort": "left", "label": "日报"},
      {"id": "e2", "sourceNodeId": "a", "targetNodeId": "b", "sourcePort": "right", "targetPort": "left", "label": "周报"},
      {"id": "e3", "sourceNodeId": "a", "targetNodeId": "b", "sourcePort": "right", "targetPort": "left", "label": "月报"},
      {"id": "e4", "sourceNodeId": "b", "targetNodeId": "a", "sourcePort": "top", "targetPort": "bottom"}]},
  "architectureChannelRuns": [
    {"id": "r1", "channelInstanceId": "e1", "businessId": "B-1", "status": "waiting_acknowledgment", "version": 1},
    {"id": "r2", "channelInstanceId": "e1", "businessId": "B-2", "status": "in_progress", "version": 1},
    {"id": "r3", "channelInstanceId": "e2", "businessId": "B-3", "status": "in_progress", "version": 1},
    {"id": "r4", "channelInstanceId": "e1", "businessId": "B-4", "status": "completed", "version": 2},
    {"id": "r5", "channelInstanceId": "e1", "businessId": "B-5", "status": "in_progress", "version": 1}]
})";

// A controller holding the sample document, with the editor and inspector working on it. The
// member order matters: the editor takes the controller's address and the inspector takes both, so
// they are built after what they point to and destroyed before it.
struct Fixture
{
    EnterpriseCanvasController controller{CanvasServices{}};
    ArchitectureEditor editor{&controller, nullptr};
    ArchitectureInspector inspector{&controller, &editor};
    Fixture()
    {
        // The document goes in before the selection, so that e2 exists when it is selected. The
        // explicit refresh builds the bundle's cards before the constructor returns; tests that
        // never call layOut() look them up right away.
        controller.setDocument(std::make_shared<const SectionedDocument>(parse(kDocument)));
        controller.selectEdge(QStringLiteral("e2"));
        inspector.refresh();
    }
    template<typename T = QWidget>
    T* find(const QString& name) const
    {
        return inspector.findChild<T*>(name);
    }
    // The QPointer becomes null when the card is deleted. A test can therefore hold one across a
    // refresh and tell a kept card from a new one under the same name, which a raw pointer could
    // not do reliably.
    QPointer<QWidget> card(const QString& name) const { return find(name); }
    // Names of the run cards inside a channel card, in the order shown.
    QStringList runCards(const QString& channel) const
    {
        QStringList names;
        QWidget* owner = find(QStringLiteral("architecture-channel-") + channel);
        // A channel without a card gives the same empty list as a channel without runs, so a test
        // that expects no runs has to look for the card itself, as is done for e4.
        if (!owner)
            return names;
        std::vector<QWidget*> cards;
        for (QWidget* w : owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // isVisibleTo() asks whether the card would show if its owner did, so it also works
            // while the inspector has not been shown. Cards that are hidden explicitly are left
            // out.
            if (w->property("runCard").toBool() && w->isVisibleTo(owner))
                cards.push_back(w);
        }
        // Child order follows creation, not the screen: a card made late for a run that comes
        // first would be listed last. Sorting by y gives the shown order, but only once a layout
        // has placed the cards, so tests that compare several names call layOut() first.
        std::sort(cards.begin(), cards.end(),
                  [](QWidget* x, QWidget* y) { return x->y() < y->y(); });
        for (QWidget* w : cards)
            names << w->objectName();
        return names;
    }
    // Shows the inspector at a fixed size and lets the event loop place its contents. Tests that
    // check isVisible() or the order of cards depend on this.
    void layOut()
    {
        inspector.resize(320, 1600);
        inspector.show();
        taliro::testing::settle(&inspector);
    }
};

// Text of the first status chip found inside a run card, which must not be null. Without a chip
// the result is empty, so a comparison with an expected status fails.
QString chipOf(QWidget* run)
{
    for (QLabel* label : run->findChildren<QLabel*>()) {
        if (label->objectName() == QLatin1String("inspectorChip"))
            return label->text();
    }
    return {};
}

}  // namespace

// Each test builds its own Fixture, so no test sees records or cards changed by another. Most of
// them follow one pattern: hold cards in QPointers, change records through the controller,
// refresh, then compare the cards found by name with the held ones.
class ArchitectureInspectorTest : public QObject
{
    Q_OBJECT

private slots:
    // While nothing is selected the inspector shows its hint; a refresh, or a selection the
    // records do not have, keeps that hint as it is; a position or a channel replaces it.
    void hintStaysUntilSomethingIsSelected()
    {
        Fixture f;
        f.layOut();
        auto* scroll = f.find<QScrollArea>(QStringLiteral("architectureInspectorScroll"));
        QVERIFY(scroll);
        // Reads scroll->widget() afresh on each call, because switching views replaces the scroll
        // area's content widget. A content pointer kept from before would go stale.
        const auto hints = [scroll] {
            QStringList texts;
            for (QLabel* label :
                 scroll->widget()->findChildren<QLabel*>(QStringLiteral("inspectorHint")))
                texts << label->text();
            return texts;
        };
        const QStringList hintTexts{QStringLiteral("选择岗位查看详情"),
                                    QStringLiteral("或从岗位端口开始连线")};
        // The fixture starts with e2 selected; an empty id clears that selection and brings up the
        // hint.
        f.controller.selectNode(QString());
        taliro::testing::settle(&f.inspector);
        QCOMPARE(hints(), hintTexts);
        // Held to check identity below: a hint rebuilt with the same texts would satisfy hints()
        // but would be another widget.
        QPointer<QWidget> hint = scroll->widget();

        f.controller.setDocument(std::make_shared<const SectionedDocument>(parse(kDocument)));
        f.controller.selectNode(QStringLiteral("no-such-position"));
        taliro::testing::settle(&f.inspector);
        f.inspector.refresh();
        QCOMPARE(scroll->widget(), hint.data());
        QVERIFY(hint->isVisible());

        f.controller.selectNode(QStringLiteral("a"));
        taliro::testing::settle(&f.inspector);
        // The old content may be deleted only when the event loop runs, so this waits for the
        // pointer to become null. From here on hint must not be dereferenced.
        QTRY_VERIFY(!hint);
        QVERIFY(hints().isEmpty());
        QStringList titles;
        for (QLabel* label :
             scroll->widget()->findChildren<QLabel*>(QStringLiteral("inspectorTitle")))
            titles << label->text();
        QCOMPARE(titles, QStringList{QStringLiteral("总经理")});

        f.controller.selectNode(QString());
        taliro::testing::settle(&f.inspector);
        QCOMPARE(hints(), hintTexts);
        f.controller.selectEdge(QStringLiteral("e1"));
        taliro::testing::settle(&f.inspector);
        QVERIFY(f.find(QStringLiteral("architecture-channel-e1")));
        QVERIFY(hints().isEmpty());
        f.controller.selectNode(QString());
        taliro::testing::settle(&f.inspector);
        QCOMPARE(hints(), hintTexts);
        QVERIFY(scroll->widget()->isVisible());
    }

    void showsTheBundleWithTheFirstRunsOfEachChannel()
    {
        Fixture f;
        f.layOut();
        for (const char* channel :
             {"architecture-channel-e1", "architecture-channel-e2", "architecture-channel-e3"})
            QVERIFY2(f.find(QString::fromLatin1(channel)), channel);
        // e4 joins the same two positions but runs from b to a through other ports, so it is not
        // part of the bundle of e2.
        QVERIFY(!f.find(QStringLiteral("architecture-channel-e4")));
        // e1 has four runs, in document order r1, r2, r4 and r5. Only the first three get cards,
        // so r5 is absent; r3 belongs to e2.
        QCOMPARE(f.runCards("e1"),
                 (QStringList{"architecture-channel-run-r1", "architecture-channel-run-r2",
                              "architecture-channel-run-r4"}));
        QCOMPARE(f.runCards("e2"), QStringList{"architecture-channel-run-r3"});
        QVERIFY(f.find<QPushButton>("architecture-channel-run-r1-acknowledge"));
    }

    // Each change keeps the cards of what it leaves alone.
    void keepsCardsOfUnchangedChannelsAndRuns_data()
    {
        // The number picks the branch in the test below; 0 matches none of them, which leaves a
        // plain refresh.
        QTest::addColumn<int>("change");
        QTest::newRow("refresh without change") << 0;
        QTest::newRow("a run of another channel advances") << 1;
        QTest::newRow("another channel is renamed") << 2;
        QTest::newRow("a position moves") << 3;
    }

    void keepsCardsOfUnchangedChannelsAndRuns()
    {
        QFETCH(int, change);
        Fixture f;
        const QPointer<QWidget> e1 = f.card("architecture-channel-e1");
        const QPointer<QWidget> e2 = f.card("architecture-channel-e2");
        const QPointer<QWidget> r1 = f.card("architecture-channel-run-r1");
        const QPointer<QWidget> r3 = f.card("architecture-channel-run-r3");
        const QPointer<QWidget> add = f.card("architecture-add-bundled-channel");
        // Without this check, a card missing both before and after would compare as equal null
        // pointers, and the comparisons below would pass.
        QVERIFY(e1 && e2 && r1 && r3 && add);
        // The edits aim away from e1: r3 is the only run of e2, edges[1] is e2, and node 0 is
        // position a, whose x goes from 0 to 20.
        if (change == 1)
            f.controller.editChannelRuns([](Records& runs) {
                replaceRun(
                    runs,
                    parse(
                        R"({"id":"r3","channelInstanceId":"e2","businessId":"B-3","status":"completed"})"));
            });
        else if (change == 2)
            f.controller.editRecords(
                [](Records&, Records&, Records& edges) { edges[1]["label"] = "周报（新）"; });
        else if (change == 3)
            f.controller.editNode(0, [](JsonObject& node) { node["x"] = 20; });
        f.inspector.refresh();
        // Lets work that the refresh posted to the event loop, such as deferred deletion, finish
        // before the cards are compared.
        taliro::testing::drainPostedEvents();
        QCOMPARE(f.card("architecture-channel-e1"), e1);
        QCOMPARE(f.card("architecture-channel-e2"), e2);
        QCOMPARE(f.card("architecture-channel-run-r1"), r1);
        QCOMPARE(f.card("architecture-channel-run-r3"), r3);
        QCOMPARE(f.card("architecture-add-bundled-channel"), add);
        // Keeping the card is not enough, its contents must follow the run: the chip shows the
        // completed status and the button for completing is gone.
        if (change == 1) {
            QCOMPARE(chipOf(r3), QStringLiteral("已完成"));
            QVERIFY(!f.find("architecture-channel-run-r3-complete"));
        }
        if (change == 2) {
            QStringList texts;
            for (QLabel* label : e2->findChildren<QLabel*>())
                texts << label->text();
            // On failure the message lists every label text of the card, joined by bars.
            QVERIFY2(texts.contains(QStringLiteral("周报（新）")), qPrintable(texts.join(u'|')));
        }
    }

    void runChangesUpdateTheirCardsInPlace()
    {
        Fixture f;
        f.layOut();
        const QPointer<QWidget> r1 = f.card("architecture-channel-run-r1");
        const QPointer<QWidget> r2 = f.card("architecture-channel-run-r2");
        // r1 is acknowledged: its card stays, with the next status and action.
        f.controller.editChannelRuns([](Records& runs) {
            replaceRun(
                runs,
                parse(
                    R"({"id":"r1","channelInstanceId":"e1","businessId":"B-1","status":"in_progress","version":2})"));
        });
        f.inspector.refresh();
        taliro::testing::drainPostedEvents();
        QCOMPARE(f.card("architecture-channel-run-r1"), r1);
        QCOMPARE(chipOf(r1), QStringLiteral("执行中"));
        // The chip is right at once, but the replaced button may linger until its deletion is
        // processed, so its absence is waited for.
        QTRY_VERIFY(!f.find("architecture-channel-run-r1-acknowledge"));
        auto* complete = f.find<QPushButton>("architecture-channel-run-r1-complete");
        QVERIFY(complete && complete->isVisibleTo(r1));
        // A new run of e1 comes first: r4 leaves the first three, r1 and r2 keep their cards.
        f.controller.editChannelRuns([](Records& runs) {
            putRunFirst(
                runs,
                parse(
                    R"({"id":"r6","channelInstanceId":"e1","businessId":"B-6","status":"in_progress"})"));
        });
        f.inspector.refresh();
        taliro::testing::drainPostedEvents();
        // With r6 in front, e1's runs are r6, r1, r2, r4 and r5. The limit of three now ends at
        // r2, so r4 drops out although its own record did not change.
        QCOMPARE(f.runCards("e1"),
                 (QStringList{"architecture-channel-run-r6", "architecture-channel-run-r1",
                              "architecture-channel-run-r2"}));
        QCOMPARE(f.card("architecture-channel-run-r1"), r1);
        QCOMPARE(f.card("architecture-channel-run-r2"), r2);
        QTRY_VERIFY(!f.find("architecture-channel-run-r4"));
    }

    void channelsLeavingOrJoiningTheBundle()
    {
        Fixture f;
        const QPointer<QWidget> e1 = f.card("architecture-channel-e1");
        const QPointer<QWidget> e3 = f.card("architecture-channel-e3");
        // edges[2] is e3. Its new source port takes it out of the bundle, while e5 shares both
        // positions and both ports with e1 and so joins it.
        f.controller.editRecords([](Records&, Records&, Records& edges) {
            edges[2]["sourcePort"] = "bottom";  // e3 leaves the bundle
            edges.push_back(parse(
                R"({"id":"e5","sourceNodeId":"a","targetNodeId":"b","sourcePort":"right","targetPort":"left"})"));
        });
        f.inspector.refresh();
        QTRY_VERIFY(!e3);
        QCOMPARE(f.card("architecture-channel-e1"), e1);
        QVERIFY(f.find("architecture-channel-e5"));
        QVERIFY(f.find<QPushButton>("architecture-trigger-channel-e5"));
        // The title counts the bundle again.
        bool counted = false;
        // e1, e2 and e5 make the three in the title. Any label with exactly this text counts,
        // wherever it sits in the inspector.
        for (QLabel* label : f.inspector.findChildren<QLabel*>())
            counted = counted || label->text() == QStringLiteral("通道束 3 条");
        QVERIFY(counted);
    }

    // Another selection shows other views; back on a channel, the bundle is shown from the
    // current records.
    void selectionSwitchesViews()
    {
        Fixture f;
        f.controller.selectNode(QStringLiteral("a"));
        f.inspector.refresh();
        QTRY_VERIFY(!f.find("architecture-channel-e1"));
        QVERIFY(f.find<QPushButton>("architecture-edit-node"));
        // The runs are cleared while a position is shown, so no channel card is there to be
        // updated. The later views of e4 and e1 must take the change from the records.
        f.controller.editChannelRuns([](Records& runs) { runs.clear(); });
        f.controller.selectEdge(QStringLiteral("e4"));
        f.inspector.refresh();
        QTRY_VERIFY(!f.find("architecture-edit-node"));
        QVERIFY(f.find("architecture-channel-e4"));
        QVERIFY(f.runCards("e4").isEmpty());
        f.controller.selectEdge(QStringLiteral("e1"));
        f.inspector.refresh();
        QTRY_VERIFY(!f.find("architecture-channel-e4"));
        // e1 had four runs at the start, so an empty list here shows the cleared records and not
        // the cards shown earlier.
        QVERIFY(f.runCards("e1").isEmpty());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(ArchitectureInspectorTest)
#include "architecture_inspector_test.moc"
