// The pure rules of the architecture canvas: readers, identifiers, pack choice, colours,
// bundles, fit and zoom, department fitting and resizing, settling wordings and the tree layout.

#include "core/enterprise_canvas/canvas_geometry.h"

#include <QSet>
#include <QTest>

#include <limits>

#include <cmath>

using namespace taliro;
using namespace taliro::canvas;

namespace {

// The parse result is dereferenced unchecked, so text must be valid JSON with an object at its top
// level.
JsonObject parse(const char* text)
{
    return tryParseJson(text)->as_object();
}

// Entries that are not objects drop out in mapsOf, which would shift the indices the tests
// compare, so the texts passed here hold objects alone.
Records parseList(const char* text)
{
    return mapsOf(*tryParseJson(text));
}

// Carries no width or height, so the geometry falls back to the default node box of 246 x 132.
// Many expected numbers below rest on that size.
JsonObject node(const char* id, double x, double y, const char* department = "")
{
    return JsonObject{{"id", id}, {"x", x}, {"y", y}, {"departmentId", department}};
}

// Names no ports, so the grouping falls back to leaving at the right and arriving at the left.
JsonObject edge(const char* from, const char* to, const char* category = "management")
{
    return JsonObject{{"sourceNodeId", from}, {"targetNodeId", to}, {"category", category}};
}

}  // namespace

// Qt Test runs the private slots in declaration order and calls each test once per row of the
// _data slot sharing its name. Q_OBJECT in a .cpp file needs the .moc include at the end of the
// file, or the class does not link.
class CanvasGeometryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void numbers_data();
    void numbers();
    void versions_data();
    void versions();
    void readersSkipWrongKinds();
    void clientIds();
    void packChoice_data();
    void packChoice();
    void colours_data();
    void colours();
    void departmentColours_data();
    void departmentColours();
    void bundles_data();
    void bundles();
    void badgeDots();
    void bundleGrouping();
    void fit();
    void zoomKeepsOriginAndStops();
    void gestureZoomAboutAnchor();
    void panStaysInsideMargin();
    void worldSize();
    void departmentArea_data();
    void departmentArea();
    void departmentFit_data();
    void departmentFit();
    void resize_data();
    void resize();
    void settleWordings();
    void tree_data();
    void tree();
    void treeWithoutManagement();
    void shortTitles_data();
    void shortTitles();
};

// The -1 in the lower rows is the fallback that numbers() passes in, so it stands for a value that
// cannot be read. Text holding a number is read as one, but flags and null are not taken as 1 or
// 0.
void CanvasGeometryTest::numbers_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<double>("expected");
    QTest::newRow("integer") << "12" << 12.0;
    QTest::newRow("real") << "12.5" << 12.5;
    QTest::newRow("text") << "\"40.5\"" << 40.5;
    QTest::newRow("bad text") << "\"abc\"" << -1.0;
    QTest::newRow("infinite text") << "\"inf\"" << -1.0;
    // 1e400 lies beyond the range of double, so it can fail to parse or come out infinite.
    QTest::newRow("huge exponent") << "1e400" << -1.0;
    QTest::newRow("flag") << "true" << -1.0;
    QTest::newRow("null") << "null" << -1.0;
}

void CanvasGeometryTest::numbers()
{
    QFETCH(QString, json);
    QFETCH(double, expected);
    const auto value = tryParseJson(json.toStdString());
    // When the parser refuses the text, infinity takes its place, so the row still checks that
    // numberOf answers a non-finite number with its fallback.
    const JsonValue v = value ? *value : JsonValue(std::numeric_limits<double>::infinity());
    QCOMPARE(numberOf(v, -1), expected);
}

void CanvasGeometryTest::versions_data()
{
    QTest::addColumn<QString>("json");
    // Numbers and text follow different rules: the number 3.9 is cut to 3, while text must be a
    // whole integer once its blanks are trimmed, so "3.0" gives none.
    QTest::addColumn<qint64>("expected");  // -1: none
    QTest::newRow("integer") << "7" << qint64(7);
    QTest::newRow("real truncated") << "3.9" << qint64(3);
    QTest::newRow("digits as text") << "\" 12 \"" << qint64(12);
    QTest::newRow("other text") << "\"v3\"" << qint64(-1);
    QTest::newRow("real as text") << "\"3.0\"" << qint64(-1);
    QTest::newRow("flag") << "true" << qint64(-1);
    QTest::newRow("list") << "[4]" << qint64(-1);
    QTest::newRow("null") << "null" << qint64(-1);
}

void CanvasGeometryTest::versions()
{
    QFETCH(QString, json);
    QFETCH(qint64, expected);
    // value_or folds the missing version into -1, so no row can use -1 as a real version.
    QCOMPARE(versionOf(*tryParseJson(json.toStdString())).value_or(-1), expected);
}

void CanvasGeometryTest::readersSkipWrongKinds()
{
    // Objects keep their order and the other three entries are skipped. A value that is no list at
    // all gives an empty result instead of an error.
    const Records records = mapsOf(*tryParseJson(R"([1, {"id": "a"}, "x", null, {"id": "b"}])"));
    QCOMPARE(records.size(), std::size_t(2));
    QVERIFY(mapsOf(JsonValue("text")).empty());
    // Only the empty string is dropped: null turns into the word "null", 3 into its digits, and a
    // single blank stays, so the entries are not trimmed.
    QCOMPARE(listOf(*tryParseJson(R"(["a", "", null, 3, " "])")),
             (QStringList{"a", "null", "3", " "}));
    QVERIFY(mapOf(JsonValue(3)).empty());
}

void CanvasGeometryTest::clientIds()
{
    // The formatter takes time and counter as arguments, which makes its result fixed.
    // nextClientId below supplies its own, so the loop can check only how its ids relate to one
    // another.
    QCOMPARE(formatClientId("architecture_node", 1700000000000001, 0),
             QString("architecture_node_1700000000000001_0"));
    // Many ids in the same microsecond still differ by their counter part.
    QSet<QString> seen;
    quint64 previous = 0;
    for (int i = 0; i < 200; ++i) {
        const QString id = nextClientId("architecture_edge");
        QVERIFY(!seen.contains(id));
        seen.insert(id);
        // Taken from the end because the prefix architecture_edge holds an underscore itself, so
        // the position of the counter from the front depends on the prefix.
        const quint64 counter = id.section(u'_', -1).toULongLong();
        // The first counter has nothing to be compared with, and its starting value is left open,
        // so the test does not depend on ids made earlier in the process.
        if (i > 0)
            QCOMPARE(counter, previous + 1);
        previous = counter;
    }
}

// The rows fix the order of choice: the tenant type if it is in the list, then the current pack if
// it is in the list, then the first pack. With an empty list the current pack stays, even though
// it cannot be found there.
void CanvasGeometryTest::packChoice_data()
{
    QTest::addColumn<QStringList>("packs");
    QTest::addColumn<QString>("tenantType");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("expected");
    const QStringList packs{"general_service", "k12_tutoring", "art_education"};
    QTest::newRow("tenant type names a pack") << packs << "k12_tutoring"
                                              << "general_service"
                                              << "k12_tutoring";
    QTest::newRow("unknown type keeps current") << packs << "bakery"
                                                << "general_service"
                                                << "general_service";
    // The order of the list matters here: art_education wins because it stands first.
    QTest::newRow("current unknown takes first")
        << QStringList{"art_education", "k12_tutoring"} << ""
        << "general_service"
        << "art_education";
    QTest::newRow("no packs keeps current") << QStringList{} << "k12_tutoring"
                                            << "general_service"
                                            << "general_service";
}

void CanvasGeometryTest::packChoice()
{
    QFETCH(QStringList, packs);
    QFETCH(QString, tenantType);
    QFETCH(QString, current);
    QFETCH(QString, expected);
    QCOMPARE(chooseIndustryPack(packs, tenantType, current), expected);
}

// The expected values are laid out as alpha, red, green, blue. A readable colour wins over the
// category; otherwise the category decides, as in the rows from "not hexadecimal" on.
void CanvasGeometryTest::colours_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("category");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("six digits") << "#12AB34"
                                << "management" << 0xFF12AB34u;
    QTest::newRow("eight digits alpha first") << "#80FF0000"
                                              << "data" << 0x80FF0000u;
    QTest::newRow("trimmed") << "  #00ff00 "
                             << "data" << 0xFF00FF00u;
    // The digits are read as one number, not doubled as in CSS: #abc is 0xABC, and opaque alpha
    // gives 0xFF000ABC rather than 0xFFAABBCC.
    QTest::newRow("three digits keep low bits") << "#abc"
                                                << "data" << 0xFF000ABCu;
    // Beyond eight digits the leading ones are lost and the alpha becomes opaque: 0x12345678AB
    // keeps 0x5678AB.
    QTest::newRow("ten digits keep low 24 bits") << "#12345678AB"
                                                 << "data" << 0xFF5678ABu;
    QTest::newRow("not hexadecimal") << "#zz0000"
                                     << "approval" << 0xFFFFB45Fu;
    QTest::newRow("too large for 64 bits") << "#FFFFFFFFFFFFFFFFF"
                                           << "service" << 0xFFB77CFFu;
    QTest::newRow("empty management") << ""
                                      << "management" << 0xFF7488FFu;
    QTest::newRow("collaboration") << ""
                                   << "collaboration" << 0xFF3FE2A7u;
    // An unlisted category shares the colour of collaboration, which acts as the default.
    QTest::newRow("other category") << ""
                                    << "finance" << 0xFF3FE2A7u;
}

void CanvasGeometryTest::colours()
{
    QFETCH(QString, color);
    QFETCH(QString, category);
    QFETCH(quint32, expected);
    JsonObject e{{"category", fromQString(category)}};
    // The key is left out for an empty text, so these rows test an edge without any colour field,
    // not one holding an empty string.
    if (!color.isEmpty())
        e["color"] = fromQString(color);
    QCOMPARE(channelColor(e), expected);
}

// Stricter than the channel colours: a leading blank makes the text unreadable, and the alpha
// digits are replaced by FF, so #80EA580C becomes 0xFFEA580C.
void CanvasGeometryTest::departmentColours_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("six digits") << "#059669" << 0xFF059669u;
    QTest::newRow("eight digits drawn opaque") << "#80EA580C" << 0xFFEA580Cu;
    QTest::newRow("unreadable") << "blue" << 0xFF2563EBu;
    QTest::newRow("blank not trimmed") << " #059669" << 0xFF2563EBu;
}

void CanvasGeometryTest::departmentColours()
{
    QFETCH(QString, color);
    QFETCH(quint32, expected);
    QCOMPARE(departmentColor(JsonObject{{"color", fromQString(color)}}), expected);
    // A missing field gives the same fallback as an unreadable one.
    QCOMPARE(departmentColor(JsonObject{}), 0xFF2563EBu);
}

// A lone channel has amplitude 0 and so runs straight. The strip takes 8 units per channel up to 4
// (4 x 8 = 32), but 7 and 30 channels share the same strip of 44 and the same amplitude of 8.5,
// while the lines go on thinning.
void CanvasGeometryTest::bundles_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("arrow");
    QTest::addColumn<double>("strip");
    QTest::newRow("1") << 1 << 0.0 << 3.0 << 10.0 << 8.0;
    QTest::newRow("2") << 2 << 5.0 << 3.0 << 10.0 << 16.0;
    QTest::newRow("4") << 4 << 6.8 << 2.35 << 10.0 << 32.0;
    QTest::newRow("7") << 7 << 8.5 << 2.025 << 8.0 << 44.0;
    QTest::newRow("30") << 30 << 8.5 << 1.1 << 8.0 << 44.0;
}

void CanvasGeometryTest::bundles()
{
    QFETCH(int, n);
    const BundleStyle style = bundleStyle(n);
    QTEST(style.amplitude, "amplitude");
    QFETCH(double, width);
    // QVERIFY2 is given the actual width as its message, since a bare condition would not show the
    // value on failure.
    QVERIFY2(std::abs(style.width - width) < 1e-9, qPrintable(QString::number(style.width)));
    QTEST(style.arrow, "arrow");
    QTEST(badgeStripWidth(n), "strip");
}

void CanvasGeometryTest::badgeDots()
{
    // Up to six channels: one slot each; seven or more spread over six slots.
    QCOMPARE(badgeDotLeft(5, 6), 35.0);
    // With seven dots the slot is index x 5 / 6, rounded, and a slot is 7 units wide. So the first
    // dot stays at 0 and the last lands on slot 5, at 35, where the last of six dots also sits.
    QCOMPARE(badgeDotLeft(0, 7), 0.0);
    QCOMPARE(badgeDotLeft(6, 7), 35.0);
    QCOMPARE(badgeDotLeft(3, 7), 21.0);  // 3 * 5 / 6 = 2.5 rounds to 3
    // Badge centre: t = 0.5 of the control-100 curve, box 124 x 34.
    const JsonObject a = node("a", 0, 0);
    const JsonObject b = node("b", 600, 0);
    // The ports lie at (246, 66) and (600, 66). Controls 100 units out put the inner points at x
    // 346 and 500, so the middle is (246 + 3 x 346 + 3 x 500 + 600) / 8 = 423.
    const CubicCurve curve
        = badgeCurve(portPoint(a, "right"), "right", portPoint(b, "left"), "left");
    QCOMPARE(badgeRect(curve.point(0.5)), QRectF(423 - 62, 66 - 17, 124, 34));
    // The wave meets the ports at both ends.
    const CubicCurve drawn
        = channelCurve(portPoint(a, "right"), "right", portPoint(b, "left"), "left");
    QVERIFY(waveOffset(drawn, 0, 1, 2, 5).manhattanLength() < 1e-9);
    QVERIFY(waveOffset(drawn, 1, 1, 2, 5).manhattanLength() < 1e-9);
    // Without this check an offset that is zero along the whole curve would pass the two checks at
    // the ends.
    QVERIFY(waveOffset(drawn, 0.3, 1, 2, 5).manhattanLength() > 0.5);
    // Control distance: 0.24 x length within 90..180.
    QCOMPARE(drawn.c1, QPointF(246 + 90, 66));  // 0.24 x 354 is below 90
}

void CanvasGeometryTest::bundleGrouping()
{
    // Edges 0 and 2 differ only in category and share a bundle. Edge 1 runs the other way and edge
    // 3 leaves from another port, so both stand alone.
    Records edges{
        edge("a", "b", "data"), edge("b", "a", "data"), edge("a", "b", "approval"),
        JsonObject{{"sourceNodeId", "a"}, {"targetNodeId", "b"}, {"sourcePort", "bottom"}}};
    edges.back()["label"] = "日报";
    const auto bundles = groupBundles(edges);
    QCOMPARE(bundles.size(), std::size_t(3));
    // Bundles come in the order in which their first edge appears, which is why the indices 0 to 2
    // can be relied on below.
    QCOMPARE(bundles[0].key, QString("a|b|right|left"));
    // A bundle holds positions in the edge list, not copies, so badgeLabel must be given the same
    // list in the same order.
    QCOMPARE(bundles[0].edges, (std::vector<int>{0, 2}));
    // The key's parts, with the ports' defaults.
    QCOMPARE((QStringList{bundles[2].source, bundles[2].target, bundles[2].sourcePort,
                          bundles[2].targetPort}),
             (QStringList{"a", "b", "bottom", "left"}));
    // Several channels show their count. A single one shows its own label, or the general wording
    // when it has none.
    QCOMPARE(badgeLabel(edges, bundles[0]), QString("2 条通道"));
    QCOMPARE(badgeLabel(edges, bundles[1]), QString("业务通道"));
    QCOMPARE(badgeLabel(edges, bundles[2]), QString("日报"));
}

void CanvasGeometryTest::fit()
{
    // Filling the view would need a scale of about 4, so the scale is held at 1.05. The rest is
    // centring: (1000 - 246 x 1.05) / 2 = 370.85 and (700 - 132 x 1.05) / 2 = 280.7.
    const auto t = fitTransform(QRectF(0, 0, 246, 132), QSizeF(1000, 700));
    QVERIFY(t);
    QCOMPARE(t->scale, 1.05);
    QVERIFY(std::abs(t->dx - 370.85) < 1e-9);
    QVERIFY(std::abs(t->dy - 280.7) < 1e-9);
    // A view without width gives no transform, so callers must test the result before using it.
    QVERIFY(!fitTransform(QRectF(0, 0, 246, 132), QSizeF(0, 700)));
    // A large area is held at 0.06.
    QCOMPARE(fitTransform(QRectF(0, 0, 1e6, 1e6), QSizeF(1000, 700))->scale, 0.06);
    // The node has no size and counts as 246 x 132, so the right edge is 100 + 246 = 346 and the
    // bottom 50 + 132 = 182; the second record supplies the corner at 0, 0.
    const auto bounds = recordsBounds(Records{
        node("a", 100, 50), JsonObject{{"x", 0}, {"y", 0}, {"width", 200}, {"height", 20}}});
    QCOMPARE(*bounds, QRectF(0, 0, 346, 182));
    // No records give no bounds at all, rather than an empty rectangle at the origin.
    QVERIFY(!recordsBounds({}));
}

void CanvasGeometryTest::zoomKeepsOriginAndStops()
{
    // This zoom changes the scale alone and leaves the offset as it is, unlike the gesture zoom,
    // which moves the offset to hold its anchor.
    const ViewTransform start{1, 30, 40};
    const ViewTransform in = zoomed(start, 1.18);
    QCOMPARE(in.scale, 1.18);
    QCOMPARE(in.dx, 30.0);
    QCOMPARE(in.dy, 40.0);
    ViewTransform t = start;
    // 200 steps of 1.18 go far past 100, and 400 steps of 0.84 far below 0.01, so both loops end
    // exactly on a limit instead of near it.
    for (int i = 0; i < 200; ++i)
        t = zoomed(t, 1.18);
    QCOMPARE(t.scale, 100.0);
    for (int i = 0; i < 400; ++i)
        t = zoomed(t, 0.84);
    QCOMPARE(t.scale, 0.01);
}

void CanvasGeometryTest::gestureZoomAboutAnchor()
{
    const ViewTransform start{1, 0, 0};
    // Scene point (200, 100) lies under the anchor. At scale 1.5 it would be drawn at (300, 150),
    // so the offset has to become (-100, -50).
    const ViewTransform t = zoomedAt(start, 1.5, QPointF(200, 100), 0.08, 1.8);
    // The scene point under the anchor stays under it.
    QCOMPARE(t.map(start.unmap(QPointF(200, 100))), QPointF(200, 100));
    QCOMPARE(zoomedAt(ViewTransform{1.7, 0, 0}, 2, {}, 0.08, 1.8).scale, 1.8);
    QCOMPARE(zoomedAt(ViewTransform{0.1, 0, 0}, 0.5, {}, 0.08, 1.8).scale, 0.08);
    // A view zoomed beyond the limits by the buttons is not pulled back by a gesture.
    QCOMPARE(zoomedAt(ViewTransform{40, 0, 0}, 1.1, {}, 0.08, 1.8).scale, 40.0);
}

void CanvasGeometryTest::panStaysInsideMargin()
{
    const QSizeF view(1000, 700);
    const QSizeF world(12000, 8000);
    // Dragging right at the origin stops 400 units (scaled) left of the scene.
    ViewTransform t = panned(ViewTransform{1, 0, 0}, QPointF(1000, 1000), view, world, 400);
    QCOMPARE(t.dx, 400.0);
    QCOMPARE(t.dy, 400.0);
    t = panned(ViewTransform{0.5, 0, 0}, QPointF(-1e6, -1e6), view, world, 400);
    // The far limit is the view size less the scaled scene and its margin: 1000 - (12000 + 400) x
    // 0.5 = -5200. The huge step makes sure the limit decides, not the distance dragged.
    QCOMPARE(t.dx, 1000 - 12400 * 0.5);
    QCOMPARE(t.dy, 700 - 8400 * 0.5);
    // A small step inside the bounds moves exactly.
    t = panned(ViewTransform{1, -100, -100}, QPointF(40, 25), view, world, 400);
    QCOMPARE(t.dx, -60.0);
    QCOMPARE(t.dy, -75.0);
}

void CanvasGeometryTest::worldSize()
{
    // The canvas:: prefix is required: inside the class the test slot of the same name hides the
    // free function. Without records the scene has its smallest size.
    QCOMPARE(canvas::worldSize({}, {}, {}, {}), QSizeF(12000, 8000));
    // Right edge plus a margin of 1200: 11000 + 246 + 1200 = 12446. Downwards the margin is 900,
    // as the ghost record below shows with 8000 + 132 + 900 = 9032.
    QCOMPARE(canvas::worldSize({}, {}, Records{node("a", 11000, 0)}, {}).width(), 12446.0);
    // Raw width, not the drawn minimum; ghost records count too.
    const Records departments{
        JsonObject{{"x", 12000}, {"y", 7500}, {"width", 100}, {"height", 100}}};
    // 12000 + 100 + 1200 = 13300 and 7500 + 100 + 900 = 8500. With the drawn minimum of 360 x 260
    // it would be 13560 x 8660.
    QCOMPARE(canvas::worldSize(departments, {}, {}, {}), QSizeF(13300, 8500));
    QCOMPARE(canvas::worldSize({}, {}, {}, Records{node("g", 0, 8000)}).height(), 9032.0);
    // Far-off coordinates are held for the scene size.
    const QSizeF far = canvas::worldSize({}, {}, Records{node("far", 1e12, -1e12)}, {});
    // The x of 1e12 is held at 1e7 before node width and margin are added. The far negative y adds
    // nothing, so the height stays at its minimum.
    QCOMPARE(far.width(), 1e7 + 246 + 1200);
    QCOMPARE(far.height(), 8000.0);
}

void CanvasGeometryTest::departmentArea_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("expected");
    // Department 0 at (100, 100) 680 x 460 by default; department 1 overlaps its lower right part.
    QTest::newRow("inside") << 200.0 << 200.0 << 0;
    QTest::newRow("left edge is inside") << 100.0 << 300.0 << 0;
    QTest::newRow("top edge is inside") << 300.0 << 100.0 << 0;
    // Left and top edges belong to a department, right and bottom do not: 100 + 680 = 780 is
    // already outside.
    QTest::newRow("right edge is outside") << 780.0 << 300.0 << -1;
    QTest::newRow("bottom edge is outside") << 300.0 << 560.0 << -1;
    QTest::newRow("first in list wins") << 700.0 << 450.0 << 0;
    // Inside department 1 only because its height of 10 is raised to 260: y = 600 lies below 400 +
    // 10 but above 400 + 260.
    QTest::newRow("second") << 900.0 << 600.0 << 1;
}

void CanvasGeometryTest::departmentArea()
{
    QFETCH(double, x);
    QFETCH(double, y);
    const Records departments = parseList(
        R"([{"id": "d0", "x": 100, "y": 100}, {"id": "d1", "x": 600, "y": 400, "width": "500", "height": 10}])");
    // The width given as text is read as a number, and the height is raised to the minimum.
    QCOMPARE(departmentRect(departments[1]), QRectF(600, 400, 500, 260));
    QTEST(departmentAt(departments, QPointF(x, y)), "expected");
}

void CanvasGeometryTest::departmentFit_data()
{
    QTest::addColumn<bool>("allowShrink");
    QTest::addColumn<QString>("department");
    QTest::addColumn<QRectF>("expected");
    // Members at (300, 300) and (600, 400).
    QTest::newRow("shrink to members")
        << true << R"({"id": "d", "x": 0, "y": 0, "width": 2000, "height": 2000})"
        << QRectF(252, 228, 642, 352);
    // The members lie well inside, so right and bottom stay at 2000. The left and top edges move
    // from 0 to 20, which takes 20 off both width and height.
    QTest::newRow("grow only keeps the box")
        << false << R"({"id": "d", "x": 0, "y": 0, "width": 2000, "height": 2000})"
        << QRectF(20, 20, 1980, 1980);
    QTest::newRow("grow only grows a small box")
        << false << R"({"id": "d", "x": 400, "y": 350})" << QRectF(252, 228, 828, 582);
    QTest::newRow("no members shrinks to minimum")
        << true << R"({"id": "empty", "x": 5, "y": 6})" << QRectF(5, 6, 360, 260);
    QTest::newRow("no members without shrink changes nothing")
        << false << R"({"id": "empty", "x": 5, "y": 6})" << QRectF(5, 6, 680, 460);
}

void CanvasGeometryTest::departmentFit()
{
    QFETCH(bool, allowShrink);
    QFETCH(QString, department);
    QFETCH(QRectF, expected);
    const Records nodes{node("a", 300, 300, "d"), node("b", 600, 400, "d"),
                        node("c", 5000, 5000, "other")};
    JsonObject d = parse(department.toUtf8().constData());
    fitDepartmentToMembers(d, nodes, allowShrink);
    QCOMPARE(departmentRect(d), expected);
}

void CanvasGeometryTest::resize_data()
{
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<QSizeF>("expected");
    // 800 x 400, ratio 2.
    QTest::newRow("mostly horizontal") << 100.0 << 30.0 << QSizeF(900, 450);
    QTest::newRow("mostly vertical") << 10.0 << 50.0 << QSizeF(900, 450);
    QTest::newRow("towards small stops at minimum") << -1000.0 << 0.0 << QSizeF(360, 260);
}

void CanvasGeometryTest::resize()
{
    QFETCH(double, dx);
    QFETCH(double, dy);
    JsonObject d{{"x", 0}, {"y", 0}, {"width", 800}, {"height", 400}};
    resizeDepartment(d, dx, dy, 2.0);
    QTEST(departmentRect(d).size(), "expected");
}

void CanvasGeometryTest::settleWordings()
{
    const JsonObject n{{"title", "课程顾问"}};
    const JsonObject from{{"name", "市场招生部"}};
    const JsonObject to{{"name", "教学中心"}};
    QCOMPARE(settleQuestion(n, &from, nullptr),
             QString("是否将“课程顾问”岗位移出“市场招生部”部门？"));
    QCOMPARE(settleQuestion(n, nullptr, &to), QString("是否将“课程顾问”岗位加入“教学中心”部门？"));
    QCOMPARE(settleQuestion(n, &from, &to),
             QString("是否将“课程顾问”岗位从“市场招生部”调整到“教学中心”部门？"));
    QCOMPARE(settleQuestion(JsonObject{}, &to, nullptr),
             QString("是否将“该岗位”岗位移出“教学中心”部门？"));
    QCOMPARE(settleQuestion(n, nullptr, nullptr),
             QString("是否将“课程顾问”岗位移出“原部门”部门？"));
}

void CanvasGeometryTest::tree_data()
{
    QTest::addColumn<QString>("nodes");
    QTest::addColumn<QString>("edges");
    QTest::addColumn<QString>("expected");  // id@x,y ...
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("chain") << R"([{"id":"a"},{"id":"b"},{"id":"c"}])"
                           << R"([{"category":"management","sourceNodeId":"a","targetNodeId":"b"},
                                  {"category":"management","sourceNodeId":"b","targetNodeId":"c"}])"
                           << "a@777,100 b@777,345 c@777,590" << QSizeF(1800, 1100);
    QTest::newRow("cycle without root")
        << R"([{"id":"a"},{"id":"b"}])"
        << R"([{"category":"management","sourceNodeId":"a","targetNodeId":"b"},
                                               {"category":"management","sourceNodeId":"b","targetNodeId":"a"}])"
        << "a@777,100 b@777,345" << QSizeF(1800, 1100);
    QTest::newRow("cycle beside a root")
        << R"([{"id":"a"},{"id":"b"},{"id":"r"}])"
        << R"([{"category":"management","sourceNodeId":"a","targetNodeId":"b"},
                                                {"category":"management","sourceNodeId":"b","targetNodeId":"a"}])"
        << "a@777,345 b@777,590 r@777,100" << QSizeF(1800, 1100);
    QTest::newRow("two headquarters")
        << R"([{"id":"a","isHeadquarters":true},{"id":"b","isHeadquarters":true}])"
        << R"([{"category":"management","sourceNodeId":"a","targetNodeId":"b"}])"
        << "a@612,100 b@942,100" << QSizeF(1800, 1100);
    QTest::newRow("six in a row")
        << R"([{"id":"1"},{"id":"2"},{"id":"3"},{"id":"4"},{"id":"5"},{"id":"6"}])"
        << R"([])"
        << "1@192,100 2@522,100 3@852,100 4@1182,100 5@1512,100 6@1842,100" << QSizeF(2280, 1100);
    QTest::newRow("three in a row") << R"([{"id":"1"},{"id":"2"},{"id":"3"}])"
                                    << R"([])"
                                    << "1@447,100 2@777,100 3@1107,100" << QSizeF(1800, 1100);
    QTest::newRow("only exact management, missing target ignored")
        << R"([{"id":"a"},{"id":"b"}])"
        << R"([{"category":"Management","sourceNodeId":"a","targetNodeId":"b"},
               {"category":"management","sourceNodeId":"a","targetNodeId":"gone"}])"
        << "a@612,100 b@942,100" << QSizeF(1800, 1100);
}

void CanvasGeometryTest::tree()
{
    QFETCH(QString, nodes);
    QFETCH(QString, edges);
    QFETCH(QString, expected);
    const TreeScene scene = buildTreeScene(parseList(nodes.toUtf8().constData()),
                                           parseList(edges.toUtf8().constData()));
    QStringList places;
    for (const JsonObject& n : scene.nodes)
        places.push_back(QStringLiteral("%1@%2,%3")
                             .arg(idOf(n))
                             .arg(numberOf(field(n, "x")))
                             .arg(numberOf(field(n, "y"))));
    QCOMPARE(places.join(u' '), expected);
    QTEST(scene.size, "size");
}

void CanvasGeometryTest::treeWithoutManagement()
{
    const Records edges = parseList(R"([{"category":"data","sourceNodeId":"a","targetNodeId":"b"},
                                        {"category":"approval","sourceNodeId":"b","targetNodeId":"a"}])");
    const TreeScene scene = buildTreeScene(parseList(R"([{"id":"a"},{"id":"b"}])"), edges);
    QCOMPARE(scene.edges, (std::vector<int>{0, 1}));
    const TreeScene empty = buildTreeScene({}, edges);
    QCOMPARE(empty.size, QSizeF(1800, 1100));
    QVERIFY(empty.nodes.empty() && empty.edges.empty());
    // Only management channels are drawn when there are some.
    Records mixed = edges;
    mixed.push_back(edge("a", "b"));
    QCOMPARE(buildTreeScene(parseList(R"([{"id":"a"},{"id":"b"}])"), mixed).edges,
             (std::vector<int>{2}));
}

void CanvasGeometryTest::shortTitles_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blank") << "   "
                           << "岗";
    QTest::newRow("one") << "师"
                         << "师";
    QTest::newRow("long") << " 课程顾问 "
                          << "课程";
    QTest::newRow("emoji with modifier stays whole")
        << QString::fromUtf8("👩🏽‍🏫教师") << QString::fromUtf8("👩🏽‍🏫教");
    QTest::newRow("combining mark")
        << QString::fromUtf8("e\u0301tude") << QString::fromUtf8("e\u0301t");
}

void CanvasGeometryTest::shortTitles()
{
    QFETCH(QString, title);
    QTEST(shortTitle(title), "expected");
}

QTEST_GUILESS_MAIN(CanvasGeometryTest)
#include "canvas_geometry_test.moc"
