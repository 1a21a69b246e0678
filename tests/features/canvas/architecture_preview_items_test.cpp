// An AI preview on the canvas scene leaves the real items alone: showing ghost departments,
// positions and channels and clearing them again creates, removes, moves or repaints none of the
// items that were there before.

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_canvas_scene.h"
#include "features/enterprise/channel_layer_item.h"
#include "features/enterprise/position_card_item.h"
#include "wait_for.h"

#include <QGraphicsEffect>
#include <QHash>
#include <QPainter>
#include <QSet>
#include <QTest>

using namespace taliro;
using namespace taliro::canvas;
using namespace taliro::enterprise;

namespace {

JsonObject parse(const char* text)
{
    return tryParseJson(text)->as_object();
}

// Draws its item unchanged and counts how often the item asks to be repainted.
class RepaintCounter : public QGraphicsEffect
{
public:
    int requests = 0;

protected:
    void draw(QPainter* painter) override { drawSource(painter); }
    void sourceChanged(ChangeFlags flags) override
    {
        if (flags & SourceInvalidated)
            ++requests;
    }
};

const char* kDocument = R"({"enterpriseArchitecture": {"version": 3,
  "departments": [{"id": "d1", "name": "教学部", "x": 0, "y": 0, "width": 900, "height": 500}],
  "nodes": [{"id": "a", "title": "校长", "departmentId": "d1", "x": 40, "y": 60},
            {"id": "b", "title": "教师", "departmentId": "d1", "x": 400, "y": 60},
            {"id": "c", "title": "助教", "departmentId": "d1", "x": 400, "y": 300}],
  "edges": [{"id": "e1", "sourceNodeId": "a", "targetNodeId": "b", "sourcePort": "right", "targetPort": "left"},
            {"id": "e2", "sourceNodeId": "a", "targetNodeId": "b", "sourcePort": "right", "targetPort": "left"},
            {"id": "e3", "sourceNodeId": "b", "targetNodeId": "c", "sourcePort": "bottom", "targetPort": "top"}]}})";

// A preview department beside the real one with two positions, a channel between them and one
// from a real position to a preview one.
void showPreview(EnterpriseCanvasController& c)
{
    c.setPreview(
        {parse(
            R"({"id":"g-d","name":"新部门","x":1000,"y":0,"width":700,"height":400,"ghost":true})")},
        {parse(
             R"({"id":"g-1","title":"教研组长","departmentId":"g-d","x":1040,"y":60,"ghost":true})"),
         parse(
             R"({"id":"g-2","title":"教研员","departmentId":"g-d","x":1340,"y":60,"ghost":true})")},
        {parse(R"({"id":"g-e1","sourceNodeId":"g-1","targetNodeId":"g-2","ghost":true})"),
         parse(R"({"id":"g-e2","sourceNodeId":"a","targetNodeId":"g-1","ghost":true})")});
}

struct State
{
    QPointF pos;
    QRectF bounds;
    qreal z, opacity;
    bool visible;
    bool operator==(const State&) const = default;
};

State stateOf(const QGraphicsItem* item)
{
    return {item->pos(), item->boundingRect(), item->zValue(), item->opacity(), item->isVisible()};
}

}  // namespace

class ArchitecturePreviewItemsTest : public QObject
{
    Q_OBJECT

private slots:
    void previewLeavesRealItemsAlone()
    {
        EnterpriseCanvasController c{CanvasServices{}};
        ArchitectureCanvasScene scene(&c, ArchitectureCanvasScene::Kind::canvas);
        QObject::connect(&c, &EnterpriseCanvasController::recordsReset, &scene,
                         &ArchitectureCanvasScene::rebuild);
        c.setDocument(std::make_shared<const SectionedDocument>(parse(kDocument)));
        QCOMPARE(scene.cardCount(), 3);
        taliro::testing::drainPostedEvents();

        const QList<QGraphicsItem*> real = scene.items();
        QHash<QGraphicsItem*, State> before;
        QHash<QGraphicsItem*, RepaintCounter*> counters;
        for (QGraphicsItem* item : real) {
            before.insert(item, stateOf(item));
            auto* counter = new RepaintCounter;
            item->setGraphicsEffect(counter);
            counters.insert(item, counter);
        }
        taliro::testing::drainPostedEvents();
        for (RepaintCounter* counter : std::as_const(counters))
            counter->requests = 0;
        const int made = scene.itemsCreated();
        const QStringList realChannels = scene.channels()->describe();

        showPreview(c);
        taliro::testing::drainPostedEvents();
        QCOMPARE(scene.ghostCardCount(), 2);
        // The ghost cards, the ghost department and the preview's channel layer are the only new
        // items; the preview layer draws both preview channels (one ends at a real position),
        // above the real cards, and the real layer still draws only its own.
        QCOMPARE(scene.itemsCreated() - made, 4);
        QVERIFY(scene.previewChannels());
        QCOMPARE(scene.previewChannels()->bundleCount(), 2);
        const QStringList previewChannels = scene.previewChannels()->describe();
        QCOMPARE(previewChannels.size(), 2);
        for (const QString& line : previewChannels)
            QVERIFY2(line.section(u' ', 1, 1) == QLatin1String("drawn")
                         && line.section(u' ', 2, 2).endsWith(u'g'),
                     qPrintable(line));
        QVERIFY(scene.previewChannels()->zValue() > scene.card(0)->parentItem()->zValue());
        QCOMPARE(scene.previewChannels()->acceptedMouseButtons(), Qt::NoButton);
        QCOMPARE(scene.channels()->describe(), realChannels);
        c.setPreview({}, {}, {});
        taliro::testing::drainPostedEvents();
        QCOMPARE(scene.ghostCardCount(), 0);
        QVERIFY(!scene.previewChannels());

        const QList<QGraphicsItem*> now = scene.items();
        QCOMPARE(QSet<QGraphicsItem*>(now.begin(), now.end()),
                 QSet<QGraphicsItem*>(real.begin(), real.end()));
        QStringList changed, repainted;
        bool channelLayerRepainted = false;
        for (QGraphicsItem* item : real) {
            const QString name = item->toGraphicsObject()
                ? item->toGraphicsObject()->objectName()
                : QString::fromLatin1(typeid(*item).name());
            if (stateOf(item) != before.value(item))
                changed << name;
            if (counters.value(item)->requests == 0)
                continue;
            if (dynamic_cast<ChannelLayerItem*>(item))
                channelLayerRepainted = true;
            else
                repainted << name;
        }
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(u' ')));
        QVERIFY2(repainted.isEmpty(), qPrintable(repainted.join(u' ')));
        QVERIFY(!channelLayerRepainted);
    }

    // The preview channel from real position "a" stays on it while the working copy is edited
    // with the preview shown: it follows a move, is hidden once "a" is removed and drawn again
    // when a position with that id comes back.
    void previewChannelFollowsTheRealPositionItEndsAt()
    {
        EnterpriseCanvasController c{CanvasServices{}};
        ArchitectureCanvasScene scene(&c, ArchitectureCanvasScene::Kind::canvas);
        QObject::connect(&c, &EnterpriseCanvasController::recordsReset, &scene,
                         &ArchitectureCanvasScene::rebuild);
        c.setDocument(std::make_shared<const SectionedDocument>(parse(kDocument)));
        showPreview(c);
        const auto lineOf = [&](const QString& key) {
            for (const QString& line : scene.previewChannels()->describe()) {
                if (line.startsWith(key + u' '))
                    return line;
            }
            return QString();
        };
        const QString key = QStringLiteral("a|g-1|right|left");
        const QString shown = lineOf(key);
        QVERIFY2(shown.section(u' ', 1, 1) == QLatin1String("drawn"), qPrintable(shown));
        const QString unrelated = lineOf(QStringLiteral("g-1|g-2|right|left"));

        c.editNode(0, [](JsonObject& node) { node["y"] = 260; });
        const QString moved = lineOf(key);
        QVERIFY(moved != shown);
        QCOMPARE(moved.section(u' ', 1, 1), QString("drawn"));
        QCOMPARE(lineOf(QStringLiteral("g-1|g-2|right|left")), unrelated);
        // The preview channel is drawn as a full rebuild would draw it.
        ArchitectureCanvasScene fresh(&c, ArchitectureCanvasScene::Kind::canvas);
        fresh.rebuild();
        QCOMPARE(scene.previewChannels()->describe(), fresh.previewChannels()->describe());

        c.removeNode(0);
        QCOMPARE(lineOf(key).section(u' ', 1, 1), QString("hidden"));
        c.insertNode(
            0, parse(R"({"id": "a", "title": "校长", "departmentId": "d1", "x": 40, "y": 60})"));
        QCOMPARE(lineOf(key), shown);
    }
};

QTEST_MAIN(ArchitecturePreviewItemsTest)
#include "architecture_preview_items_test.moc"
