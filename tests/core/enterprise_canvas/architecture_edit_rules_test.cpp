// Hand edits of the architecture: department grid and palette, card placement and the new
// position record, channel colours, values, categories, the stored edge and bundles, channel
// run states, requests and replies, identity names, members and the end of a tenure.

#include "core/enterprise_canvas/architecture_edit_rules.h"
#include "core/enterprise_canvas/channel_run_rules.h"
#include "core/enterprise_canvas/connection_dialog_model.h"
#include "core/enterprise_canvas/organization_member_rules.h"

#include <QTest>

using namespace taliro;
using namespace taliro::canvas;

namespace {

// Turns a JSON literal into an object for the tests. The parse result is dereferenced with no
// check, so the text must be valid JSON with an object at the top; a typo in a literal does not
// show up as a normal failed comparison.
JsonObject parse(const char* text)
{
    return tryParseJson(text)->as_object();
}

// Serialises an object so that a whole record can be compared in one go. The comparison is on
// text, so key order, number format and extra keys all count: reordering how a record is filled
// breaks these tests even when the values stay the same.
QString jsonText(const JsonObject& object)
{
    return QString::fromStdString(toJsonText(JsonValue(object)));
}

// Builds the smallest edge the colour tests need. A null colour leaves the "color" key out
// altogether, whereas an empty but non-null string would be stored.
JsonObject edge(const QString& from, const QString& to, const QString& color)
{
    JsonObject e;
    e["sourceNodeId"] = fromQString(from);
    e["targetNodeId"] = fromQString(to);
    if (!color.isNull())
        e["color"] = fromQString(color);
    return e;
}

}  // namespace

// Qt Test runs each private slot as a test and calls it once per row when a slot of the same name
// plus "_data" exists, so the two names must stay in step. The slots share no fields; each builds
// its own records. Several slots carry the name of the function they test and hide it inside the
// class, which is why their bodies call it with the canvas:: prefix.
class ArchitectureEditRulesTest : public QObject
{
    Q_OBJECT
private slots:
    void departmentGrid_data();
    void departmentGrid();
    void ungroupedPositions();
    void positionsInDepartment();
    void newPositionRecord();
    void editedPositionKeepsPlace();
    void channelColors();
    void channelColorFallback();
    void channelValues_data();
    void channelValues();
    void visualCategory_data();
    void visualCategory();
    void catalogLabel();
    void storedEdgeText();
    void storeEdgeVanished();
    void bundlesAndRuns();
    void runIndexAnswersAsTheScan_data();
    void runIndexAnswersAsTheScan();

    void runStatus_data();
    void runStatus();
    void triggerBodyText();
    void triggerNeedsValues();
    void shortDateTime_data();
    void shortDateTime();
    void runActionPaths_data();
    void runActionPaths();
    void runReplies();

    void identityLabels();
    void identityNames_data();
    void identityNames();
    void canEditLabels_data();
    void canEditLabels();
    void memberRows();
    void termination();
};

// The input is the number of departments that exist already. The expected places fit three columns
// 900 apart and rows 580 apart: with 2 existing, x = 190 + 2 * 900 = 1990; with 3, the column is
// back at 190 and y = 360 + 580 = 940. Colours repeat after five, so count 5 gets the colour of
// count 0.
void ArchitectureEditRulesTest::departmentGrid_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("color");
    QTest::newRow("first") << 0 << 190 << 360 << "#2563EB";
    QTest::newRow("third") << 2 << 1990 << 360 << "#059669";
    QTest::newRow("fourth starts a row") << 3 << 190 << 940 << "#EA580C";
    QTest::newRow("sixth takes the first colour") << 5 << 1990 << 940 << "#2563EB";
}

void ArchitectureEditRulesTest::departmentGrid()
{
    QFETCH(int, existing);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, color);
    const JsonObject d
        = newDepartment(QStringLiteral("d"), QStringLiteral("客户服务中心"), std::size_t(existing));
    // Width and height are literals in the expected text because they do not vary with the count.
    // At 760 by 500 a department leaves gaps of 140 and 80 to its neighbours on the grid.
    QCOMPARE(
        jsonText(d),
        QStringLiteral(
            R"({"id":"d","name":"客户服务中心","x":%1,"y":%2,"width":760,"height":500,"color":"%3"})")
            .arg(x)
            .arg(y)
            .arg(color));
}

// Covers cards placed without a department, where the null pointer stands for "none" and the place
// follows from how many ungrouped cards there are.
void ArchitectureEditRulesTest::ungroupedPositions()
{
    // Six copies of a record with an empty departmentId. The seventh card starts a new row at x
    // 360, and y 660 is 230 below the row that the sixth card is still on.
    Records nodes(6, JsonObject{{"departmentId", ""}});
    QCOMPARE(newPositionPlace(false, nodes, nullptr), QPointF(360, 660));
    // Five default objects have no departmentId key at all, yet they still count as ungrouped: the
    // sixth card lands at the far end of the first row, not at its start.
    QCOMPARE(newPositionPlace(false, Records(5), nullptr), QPointF(2310, 430));
    // With the first argument true the place is fixed at (1380, 90), although the same six nodes
    // gave (360, 660) when it was false.
    QCOMPARE(newPositionPlace(true, nodes, nullptr), QPointF(1380, 90));
}

// Adds five cards one after another to a single department. Each round asks for the place before
// the card is in the list, then adds the card, then refits the department; asking after the push
// would count the new card and shift it by one slot.
void ArchitectureEditRulesTest::positionsInDepartment()
{
    JsonObject department
        = parse(R"({"id":"d1","name":"教学中心","x":1000,"y":500,"width":760,"height":500})");
    Records nodes;
    // Two columns 320 apart and rows 170 apart, measured from the department's corner: the first
    // card is at 1000 + 70 and 500 + 100, and the fifth opens a third row at y = 600 + 2 * 170 =
    // 940.
    const QList<QPointF> expected{{1070, 600}, {1390, 600}, {1070, 770}, {1390, 770}, {1070, 940}};
    for (int i = 0; i < expected.size(); ++i) {
        const QPointF place = newPositionPlace(false, nodes, &department);
        QCOMPARE(place, expected[i]);
        nodes.push_back(newPosition(QStringLiteral("n%1").arg(i),
                                    JsonObject{{"departmentId", "d1"}},
                                    departmentNameOf(&department), place));
        fitDepartmentToMembers(department, nodes, false);
        const QSizeF size(numberOf(field(department, "width")),
                          numberOf(field(department, "height")));
        // Four cards fit the original height. The fifth, at y 940, pushes the lower edge from 1000
        // to 1120, so the height becomes 620 while the width stays at 760.
        QCOMPARE(size, i < 4 ? QSizeF(760, 500) : QSizeF(760, 620));
    }
    // Growing must only move the right and lower edges. If the origin moved, the places already
    // given to earlier cards would no longer match the department.
    QCOMPARE(QPointF(numberOf(field(department, "x")), numberOf(field(department, "y"))),
             QPointF(1000, 500));
}

void ArchitectureEditRulesTest::newPositionRecord()
{
    // The editor result carries each field a position can hold here, in the order in which the
    // record is expected to keep them. The line breaks inside the literal are plain JSON
    // whitespace and vanish in the parse.
    const JsonObject result
        = parse(R"({"title":"课程顾问","level":"B2","capacity":3,"departmentId":"d1",
        "roleCatalogId":"r1","roleFamilyId":"f1","responsibilities":["跟进"],"capabilityTemplateCode":"sales",
        "moduleIds":["crm"],"actionIds":["crm.view"],"permissionIds":["crm.view"],"dataScope":"department",
        "resourceScope":{"subjectIds":[],"fileCategories":[],"studentIds":[]},"employeeIds":["u1"]})");
    const JsonObject node = newPosition(QStringLiteral("architecture_node_1_1"), result,
                                        QStringLiteral("市场部"), {1070, 600.5});
    // The result's fields come first and unchanged, followed by departmentName, status, x and y. A
    // whole coordinate is written as 1070 with no decimal part, while 600.5 keeps its fraction.
    // The expected text is pieced together from adjacent literals because a line break inside it
    // would be compared too.
    QCOMPARE(
        jsonText(node),
        QStringLiteral(
            R"({"id":"architecture_node_1_1","title":"课程顾问","level":"B2","capacity":3,"departmentId":"d1",)"
            R"("roleCatalogId":"r1","roleFamilyId":"f1","responsibilities":["跟进"],"capabilityTemplateCode":"sales",)"
            R"("moduleIds":["crm"],"actionIds":["crm.view"],"permissionIds":["crm.view"],"dataScope":"department",)"
            R"("resourceScope":{"subjectIds":[],"fileCategories":[],"studentIds":[]},"employeeIds":["u1"],)"
            R"("departmentName":"市场部","status":"active","x":1070,"y":600.5})"));
    // Without the lists the record still carries them, empty.
    const JsonObject bare = newPosition(QStringLiteral("n"), JsonObject{{"title", "x"}},
                                        QStringLiteral("总部"), {1380, 90});
    // Only responsibilities, permissionIds and employeeIds are filled in, and they come after the
    // coordinates. Other absent fields, such as moduleIds or level, stay absent.
    QCOMPARE(
        jsonText(bare),
        QStringLiteral(
            R"({"id":"n","title":"x","departmentName":"总部","status":"active","x":1380,"y":90,)"
            R"("responsibilities":[],"permissionIds":[],"employeeIds":[]})"));
    // A missing department and one without a name give the same fallback text, so a record's
    // departmentName is not left empty in either case.
    QCOMPARE(departmentNameOf(nullptr), QStringLiteral("总部"));
    const JsonObject unnamed{{"id", "d"}};
    QCOMPARE(departmentNameOf(&unnamed), QStringLiteral("总部"));
}

// An edit overwrites only the fields in the result. The id, place and status survive because the
// result does not mention them; departmentId changes in its existing slot, and departmentName,
// which the old record lacked, is appended at the end.
void ArchitectureEditRulesTest::editedPositionKeepsPlace()
{
    JsonObject node
        = parse(R"({"id":"n1","title":"旧","x":5,"y":6,"status":"active","departmentId":"d1"})");
    applyPositionResult(node, parse(R"({"title":"新","departmentId":"d2"})"),
                        QStringLiteral("教学中心"));
    QCOMPARE(
        jsonText(node),
        QStringLiteral(
            R"({"id":"n1","title":"新","x":5,"y":6,"status":"active","departmentId":"d2","departmentName":"教学中心"})"));
}

// The next colour is the first palette entry not yet used between the two nodes, so the answer
// changes as edges are added to the list.
void ArchitectureEditRulesTest::channelColors()
{
    Records edges;
    const QString a = QStringLiteral("A"), b = QStringLiteral("B");
    QCOMPARE(nextChannelColor(edges, a, b), QStringLiteral("#52DDFF"));
    edges.push_back(edge(a, b, QStringLiteral("#52DDFF")));
    QCOMPARE(nextChannelColor(edges, a, b), QStringLiteral("#7488FF"));
    edges.push_back(edge(a, b, QStringLiteral("#7488FF")));
    // Direction matters: both stored edges run from A to B, so the opposite direction has used
    // nothing and starts again at the first colour.
    QCOMPARE(nextChannelColor(edges, b, a), QStringLiteral("#52DDFF"));
    // A colour stored in lower case does not take its palette colour.
    Records lower{edge(a, b, QStringLiteral("#52ddff"))};
    QCOMPARE(nextChannelColor(lower, a, b), QStringLiteral("#52DDFF"));
}

// Uses up the whole palette between one pair of nodes, taking the colours from channelPalette()
// itself, and checks that a further channel still gets a colour.
void ArchitectureEditRulesTest::channelColorFallback()
{
    Records edges;
    for (const QString& color : channelPalette())
        edges.push_back(edge(QStringLiteral("A"), QStringLiteral("B"), color));
    QCOMPARE(nextChannelColor(edges, QStringLiteral("A"), QStringLiteral("B")),
             QStringLiteral("#E7B040"));
    QCOMPARE(hslColorHex(0, 1, 0.5), QStringLiteral("#FF0000"));
    // At lightness 0.25 and full saturation the blue part is 0.5, and 0.5 * 255 = 127.5 is rounded
    // up to 128, hence 80 in hex. Truncating would give 7F.
    QCOMPARE(hslColorHex(240, 1, 0.25), QStringLiteral("#000080"));
    // Each part takes two upper-case hex digits, so 1 becomes 01. Without the padding the text
    // would be too short to be a six-digit colour.
    QCOMPARE(colorHex(1, 2, 255), QStringLiteral("#0102FF"));
}

// Values may be split by commas, semicolons, their full-width forms or line breaks. Pieces are
// trimmed, empty ones dropped and repeats removed, with the first occurrence keeping its place:
// the second "a" in the first row adds nothing.
void ArchitectureEditRulesTest::channelValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("mixed separators")
        << QStringLiteral("a, b；a\n\n c") << QStringList{"a", "b", "c"};
    QTest::newRow("blank") << QStringLiteral(" \n ,") << QStringList{};
    QTest::newRow("semicolons and full-width comma")
        << QStringLiteral("客户ID;方案版本，附件") << QStringList{"客户ID", "方案版本", "附件"};
}

void ArchitectureEditRulesTest::channelValues()
{
    QFETCH(QString, text);
    // The prefix is needed because the test slot of the same name hides the function here. QTEST
    // compares against the "values" column of the current row.
    QTEST(canvas::channelValues(text), "values");
}

// The category is derived from words inside the catalog id. The first row holds two such words and
// pins which of them decides, and its capitals show that case is ignored. An id that matches no
// rule, such as "teamwork", falls back to collaboration.
void ArchitectureEditRulesTest::visualCategory_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("category");
    QTest::newRow("report before customer") << "Customer_Report"
                                            << "management";
    QTest::newRow("governance") << "governance"
                                << "management";
    QTest::newRow("audit") << "internal_audit"
                           << "approval";
    QTest::newRow("integration") << "system_integration"
                                 << "data";
    QTest::newRow("delivery") << "delivery_handoff"
                              << "service";
    QTest::newRow("other") << "teamwork"
                           << "collaboration";
}

void ArchitectureEditRulesTest::visualCategory()
{
    QFETCH(QString, id);
    QTEST(visualCategoryForCatalog(id), "category");
}

// Follows the chain of sources for a channel's label: the catalog's display name, then the label
// stored on the edge, then the raw id, then a fixed text.
void ArchitectureEditRulesTest::catalogLabel()
{
    EnterpriseChannelDefinition known;
    known.id = QStringLiteral("c1");
    known.display_name = QStringLiteral("管理汇报");
    EnterpriseCatalogSnapshot catalog;
    catalog.channels = *EnterpriseCatalogMap<EnterpriseChannelDefinition>::build({known}, nullptr);
    // The id is trimmed before the lookup, so " c1 " still finds the entry, and the catalog name
    // wins over the stored label "x".
    QCOMPARE(channelCatalogLabel(parse(R"({"channelCatalogId":" c1 ","label":"x"})"), &catalog),
             QStringLiteral("管理汇报"));
    // An edge that has only templateCode is looked up by it, just as if it had a channelCatalogId.
    QCOMPARE(channelCatalogLabel(parse(R"({"templateCode":"c1"})"), &catalog),
             QStringLiteral("管理汇报"));
    QCOMPARE(
        channelCatalogLabel(parse(R"({"channelCatalogId":"gone","label":"旧通道"})"), &catalog),
        QStringLiteral("旧通道"));
    QCOMPARE(channelCatalogLabel(parse(R"({"channelCatalogId":"gone"})"), &catalog),
             QStringLiteral("gone"));
    // A null catalog is accepted, and with no id and no label to show either, the fixed text is
    // all that is left.
    QCOMPARE(channelCatalogLabel(parse(R"({})"), nullptr), QStringLiteral("历史自定义通道"));
    QCOMPARE(channelCategoryLabel(JsonValue()), QStringLiteral("业务协作"));
    QCOMPARE(channelCategoryLabel(JsonValue("service")), QStringLiteral("服务交接"));
    QCOMPARE(channelLabel(parse(R"({"label":""})")), QStringLiteral("业务通道"));
}

// Runs one channel through the whole path: catalog definition, starting instance, dialog model
// with the user's text, then the edge record. The full text is compared because the stored edge
// must carry the complete set of keys, including those at their defaults.
void ArchitectureEditRulesTest::storedEdgeText()
{
    EnterpriseChannelDefinition channel;
    channel.id = QStringLiteral("org_report");
    channel.category_id = QStringLiteral("organization_management");
    channel.display_name = QStringLiteral("上下级汇报");
    channel.default_sla = QStringLiteral("4小时");
    channel.risk_level = QStringLiteral("high");
    channel.capabilities = {QStringLiteral("汇报")};
    const EnterpriseChannelInstance start = EnterpriseChannelInstance::fromDefinition(
        {channel, QStringLiteral("e1"), QStringLiteral("n1"), QStringLiteral("n2"),
         QStringLiteral("bottom"), QStringLiteral("top"), QStringLiteral("#52DDFF"),
         QStringLiteral("2026.1")});
    ConnectionDialogModel model(channel, start, QStringLiteral("2026.1"), false);
    // The four edits probe how the dialog cleans its input. A blank label becomes the channel's
    // display name, the repeated field is kept once, "x" is not a number and is stored as 0
    // minutes, and "90" is stored as the number 90.
    model.label = QStringLiteral("  ");
    model.requiredFieldsText = QStringLiteral("客户ID\n客户ID\n方案版本");
    model.responseSlaText = QStringLiteral("x");
    model.completionSlaText = QStringLiteral("90");
    const JsonObject stored
        = storedEdge(QStringLiteral("n1"), QStringLiteral("bottom"), QStringLiteral("n2"),
                     QStringLiteral("top"), model.result());
    // Checking the count first makes a lost or added key fail with a short message before the long
    // text comparison. A new stored field means changing both this number and the text below.
    QCOMPARE(stored.size(), std::size_t(40));
    QCOMPARE(
        jsonText(stored),
        QStringLiteral(
            R"({"id":"e1","sourceNodeId":"n1","targetNodeId":"n2","sourcePort":"bottom","targetPort":"top",)"
            R"("category":"management","categoryId":"organization_management","channelCatalogId":"org_report",)"
            R"("templateCode":"org_report","triggerType":"manual","label":"上下级汇报","color":"#52DDFF",)"
            R"("catalogVersion":"2026.1","capabilities":["汇报"],"payloadTypes":[],"riskLevel":"high",)"
            R"("requiresResponse":false,"defaultSla":"4小时","arrowType":"forward","cardinality":"one_to_one",)"
            R"("routingMode":"direct","forwardAction":"","returnAction":"","flowItems":[],)"
            R"("requiredFields":["客户ID","方案版本"],"permissions":[],"acknowledgmentRequired":false,)"
            R"("rejectionAllowed":false,"reviewRequired":false,"responseSlaMinutes":0,"completionSlaMinutes":90,)"
            R"("timeoutMinutes":0,"timeoutAction":"","escalationEnabled":false,"escalationRoleIds":[],)"
            R"("dataMaskingEnabled":false,"tenantIsolated":true,"auditEnabled":true,"automationEnabled":false,)"
            R"("humanFinalConfirmation":true})"));
    // A stored value outside the lists is offered as its own entry.
    const Choices choices = choicesWith(cardinalityChoices(), QStringLiteral("custom"));
    QCOMPARE(choices.size(), cardinalityChoices().size() + 1);
    QCOMPARE(choices.back().first, QStringLiteral("custom"));
    // "broadcast" is already in the list, so nothing is added; appending it regardless would show
    // the same choice twice.
    QCOMPARE(choicesWith(cardinalityChoices(), QStringLiteral("broadcast")).size(),
             cardinalityChoices().size());
}

// The last argument names the edge being edited, or is empty for a new one. The difference matters
// when the edge has disappeared in the meantime: an edit of e9, which is not in the list, is
// dropped instead of being added as a new edge.
void ArchitectureEditRulesTest::storeEdgeVanished()
{
    Records edges{parse(R"({"id":"e1"})"), parse(R"({"id":"e2"})")};
    storeEdge(edges, parse(R"({"id":"e2","label":"新"})"), QStringLiteral("e2"));
    QCOMPARE(textOf(edges[1], "label"), QStringLiteral("新"));
    storeEdge(edges, parse(R"({"id":"e9"})"), QStringLiteral("e9"));
    QCOMPARE(edges.size(), std::size_t(2));
    storeEdge(edges, parse(R"({"id":"e3"})"), std::nullopt);
    QCOMPARE(idOf(edges.back()), QStringLiteral("e3"));
}

// Both lookups return positions in the list, not records, so other entries are inserted in the
// middle to make sure the positions are counted over the full list.
void ArchitectureEditRulesTest::bundlesAndRuns()
{
    Records edges;
    for (int i = 0; i < 5; ++i)
        edges.push_back(parse(
            R"({"sourceNodeId":"a","targetNodeId":"b","sourcePort":"right","targetPort":"left"})"));
    // The reverse edge takes position 2 and pushes later ones back, so the a-to-b bundle is 0, 1,
    // 3, 4, 5. The bundle leaves the reverse edge out, but the edge count of node a includes it,
    // giving 5 + 1 = 6.
    edges.insert(edges.begin() + 2, parse(R"({"sourceNodeId":"b","targetNodeId":"a"})"));
    QCOMPARE(bundleOf(edges, edges[0]), (std::vector<int>{0, 1, 3, 4, 5}));
    QCOMPARE(nodeEdgeCount(edges, QStringLiteral("a")), 6);
    Records runs;
    for (int i = 0; i < 4; ++i)
        runs.push_back(parse(R"({"channelInstanceId":"e1"})"));
    runs.insert(runs.begin() + 1, parse(R"({"channelInstanceId":"e2"})"));
    // The e1 runs sit at 0, 2, 3 and 4. With no limit passed, only the first three are returned.
    QCOMPARE(runsOfChannel(runs, QStringLiteral("e1")), (std::vector<int>{0, 2, 3}));
}

// The expected positions refer to the twelve runs built in the test body, so adding or moving a
// run there shifts these numbers. Ids are compared as text: the number 7 and "7" are the same
// channel, a missing id and a null both read as empty text, and " e1" with its space is a channel
// of its own.
void ArchitectureEditRulesTest::runIndexAnswersAsTheScan_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("limit");
    QTest::addColumn<std::vector<int>>("expected");
    QTest::newRow("first three in list order") << "e1" << 3 << std::vector<int>{0, 2, 4};
    QTest::newRow("limit past the runs") << "e2" << 10 << std::vector<int>{1, 6};
    QTest::newRow("limit one") << "e1" << 1 << std::vector<int>{0};
    QTest::newRow("limit zero") << "e1" << 0 << std::vector<int>{};
    QTest::newRow("number id read as text") << "7" << 3 << std::vector<int>{5, 8};
    QTest::newRow("runs without a channel") << "" << 3 << std::vector<int>{7, 9};
    QTest::newRow("unknown channel") << "e9" << 3 << std::vector<int>{};
    QTest::newRow("text compared as it is") << " e1" << 3 << std::vector<int>{10};
}

void ArchitectureEditRulesTest::runIndexAnswersAsTheScan()
{
    QFETCH(QString, channel);
    QFETCH(int, limit);
    QFETCH(std::vector<int>, expected);
    Records runs;
    // Positions 0, 2, 4 and 11 belong to e1. The last one is there so that a limit of 3 really
    // cuts something off.
    for (const char* json : {R"({"channelInstanceId":"e1"})", R"({"channelInstanceId":"e2"})",
                             R"({"channelInstanceId":"e1"})", R"({"channelInstanceId":"e3"})",
                             R"({"channelInstanceId":"e1"})", R"({"channelInstanceId":7})",
                             R"({"channelInstanceId":"e2"})", R"({"id":"r-loose"})",
                             R"({"channelInstanceId":"7"})", R"({"channelInstanceId":null})",
                             R"({"channelInstanceId":" e1"})", R"({"channelInstanceId":"e1"})"})
        runs.push_back(parse(json));
    const ChannelRunIndex index(runs);
    // The index is checked against fixed positions as well as against the scan. Comparing the two
    // only with each other would let the same mistake in both go unnoticed.
    QCOMPARE(index.runsOf(channel, limit), expected);
    QCOMPARE(index.runsOf(channel, limit), runsOfChannel(runs, channel, limit));
}

// ---- runs ----------------------------------------------------------------------------------

void ArchitectureEditRulesTest::runStatus_data()
{
    QTest::addColumn<QString>("run");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("missing status") << R"({"id":"r"})"
                                    << "执行中" << QStringList{"提交完成"};
    QTest::newRow("acknowledge")
        << R"({"id":"r","status":"waiting_acknowledgment","rejectionAllowed":true})"
        << "待接收" << QStringList{"确认接收", "退回"};
    QTest::newRow("completed")
        << R"({"id":"r","status":"completed","rejectionAllowed":true,"escalationEnabled":true})"
        << "已完成" << QStringList{};
    QTest::newRow("rejected") << R"({"id":"r","status":"rejected"})"
                              << "已退回" << QStringList{};
    // An unknown status is shown as it is and has no action of its own. Escalation alone then
    // yields no button, while the next row, with rejection allowed as well, yields both.
    QTest::newRow("unknown, escalation only")
        << R"({"id":"r","status":"paused","escalationEnabled":true})"
        << "paused" << QStringList{};
    QTest::newRow("unknown, both flags")
        << R"({"id":"r","status":"paused","escalationEnabled":true,"rejectionAllowed":true})"
        << "paused" << QStringList{"升级", "退回"};
    QTest::newRow("escalated")
        << R"({"id":"r","status":"escalated","escalationEnabled":true,"rejectionAllowed":true})"
        << "已升级" << QStringList{"提交完成", "升级", "退回"};
    // The flag holds the text "true" and not a JSON boolean, so no escalate button appears.
    QTest::newRow("review") << R"({"id":"r","status":"waiting_review","escalationEnabled":"true"})"
                            << "待复核" << QStringList{"复核通过"};
    QTest::newRow("final") << R"({"id":"r","status":"waiting_final_confirmation"})"
                           << "待最终确认" << QStringList{"最终确认"};
    // Without an id no request path can be formed for the run, so its buttons are withheld
    // although its status and flag would give two.
    QTest::newRow("no id: unreachable") << R"({"status":"in_progress","rejectionAllowed":true})"
                                        << "执行中" << QStringList{};
}

void ArchitectureEditRulesTest::runStatus()
{
    QFETCH(QString, run);
    const JsonObject record = parse(run.toUtf8().constData());
    QTEST(channelRunStatusLabel(canvas::runStatus(record)), "label");
    QStringList buttons;
    for (const RunAction& action : runActions(record))
        buttons << action.text;
    QTEST(buttons, "buttons");
}

// Follows a manual start from the edge's required fields to the request body. Field names are
// trimmed, with blanks and repeats dropped, so four stored entries leave two inputs to fill in.
void ArchitectureEditRulesTest::triggerBodyText()
{
    const JsonObject e
        = parse(R"({"id":"e1","requiredFields":[" 客户ID ","方案版本","客户ID",""]})");
    const QStringList names = requiredFieldNames(e);
    QCOMPARE(names, (QStringList{"客户ID", "方案版本"}));
    const JsonObject body
        = triggerBody(QStringLiteral(" C-1 "), QStringLiteral(" 首次 "),
                      {{names[0], QStringLiteral(" 42 ")}, {names[1], QStringLiteral("v2")}},
                      QStringLiteral("e1"), 1700000000123456);
    // Business id, summary and field values are trimmed. The idempotency key joins the channel id,
    // the trimmed business id and the number passed in, so the same three inputs give the same key
    // and a different number gives a new one.
    QCOMPARE(jsonText(body),
             QStringLiteral(R"({"businessId":"C-1","businessType":"manual","summary":"首次",)"
                            R"("payload":{"客户ID":"42","方案版本":"v2"},"channelInstanceId":"e1",)"
                            R"("idempotencyKey":"e1:C-1:1700000000123456"})"));
    // Field names of any characters keep their exact payload keys.
    const JsonObject odd
        = triggerBody(QStringLiteral("b"), {}, {{QStringLiteral("a\"/%b"), QStringLiteral("v")}},
                      QStringLiteral("e"), 1);
    // Looks the value up by the exact name. A quote, slash or percent sign in a field name must
    // not be changed or split on its way into the payload.
    QCOMPARE(textOf(mapOf(field(odd, "payload")), "a\"/%b"), QStringLiteral("v"));
}

// Submitting needs a non-blank business id and a non-blank value for each listed field. With no
// fields listed, the business id alone is enough.
void ArchitectureEditRulesTest::triggerNeedsValues()
{
    QVERIFY(!canSubmitTrigger(QStringLiteral("  "), {}));
    QVERIFY(canSubmitTrigger(QStringLiteral("C-1"), {}));
    QVERIFY(!canSubmitTrigger(QStringLiteral("C-1"),
                              {{QStringLiteral("客户ID"), QStringLiteral(" ")}}));
    QVERIFY(
        canSubmitTrigger(QStringLiteral("C-1"), {{QStringLiteral("客户ID"), QStringLiteral("1")}}));
}

// Times with a zone are expected at UTC+8: 01:07Z becomes 09:07, and 23:30 at -01:00 is 00:30Z the
// next day, hence 08:30 on 1 January. Text without a zone keeps its clock time, and text that is
// not a date comes back unchanged. The test sets no time zone of its own.
void ArchitectureEditRulesTest::shortDateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("utc") << "2026-03-05T01:07:00Z"
                         << "03-05 09:07";
    QTest::newRow("offset") << "2026-12-31T23:30:00-01:00"
                            << "01-01 08:30";
    QTest::newRow("local") << "2026-03-05 08:00"
                           << "03-05 08:00";
    QTest::newRow("not a date") << "下周一"
                                << "下周一";
}

void ArchitectureEditRulesTest::shortDateTime()
{
    QFETCH(QString, text);
    QTEST(canvas::shortDateTime(text), "shown");
}

// Reserved characters are percent-encoded so that an id stays one path segment; a bare slash or
// question mark would address something else. Empty, "." and ".." yield no path, since encoding
// does not help there: dot segments are removed when a URL is normalised.
void ArchitectureEditRulesTest::runActionPaths_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "run-1"
                           << "/api/architecture-channel-runs/run-1/actions";
    QTest::newRow("slash") << "r/1"
                           << "/api/architecture-channel-runs/r%2F1/actions";
    QTest::newRow("query") << "r?x#y"
                           << "/api/architecture-channel-runs/r%3Fx%23y/actions";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("dot") << "."
                         << "";
    QTest::newRow("dots") << ".."
                          << "";
}

void ArchitectureEditRulesTest::runActionPaths()
{
    QFETCH(QString, id);
    // A missing path is turned into an empty string, which is how the last three rows express "no
    // path".
    QTEST(runActionPath(id).value_or(QString()), "path");
}

// Checks how server replies are merged into the run list. The list starts with r1 twice, so the
// first merge has a duplicate to clear.
void ArchitectureEditRulesTest::runReplies()
{
    Records runs{parse(R"({"id":"r1","status":"in_progress"})"), parse(R"({"id":"r2"})"),
                 parse(R"({"id":"r1"})")};
    // The run's version is sent back as expectedVersion, which tells the server which state of the
    // run the action was chosen on.
    QCOMPARE(
        jsonText(runActionBody(QStringLiteral("complete"), parse(R"({"id":"r1","version":3})"))),
        QStringLiteral(R"({"action":"complete","expectedVersion":3})"));
    putRunFirst(runs, parse(R"({"id":"r1","status":"waiting_acknowledgment"})"));
    // Both old r1 entries are gone and the reply stands first, so three runs become two, with r2
    // now at position 1.
    QCOMPARE(runs.size(), std::size_t(2));
    QCOMPARE(textOf(runs[0], "status"), QStringLiteral("waiting_acknowledgment"));
    // replaceRun updates the run where it stands and keeps the order. For an id that is not in the
    // list it returns false and adds nothing, so the size is still two afterwards.
    QVERIFY(replaceRun(runs, parse(R"({"id":"r2","status":"completed"})")));
    QCOMPARE(textOf(runs[1], "status"), QStringLiteral("completed"));
    QVERIFY(!replaceRun(runs, parse(R"({"id":"r9"})")));
    QCOMPARE(runs.size(), std::size_t(2));
    // A reply without an id still goes first.
    putRunFirst(runs, parse(R"({"status":"in_progress"})"));
    QCOMPARE(runs.size(), std::size_t(3));
    // The run without an id matched no stored run, so nothing was removed, and it offers no
    // actions either.
    QVERIFY(runActions(runs[0]).empty());
}

// ---- identities and tenure -----------------------------------------------------------------

void ArchitectureEditRulesTest::identityLabels()
{
    // The labels are a string here where an object is expected. This must read as "nothing set"
    // and lead to the built-in names.
    const SectionedDocument none(parse(R"({"tenantSettings":{"identityLabels":"x"}})"));
    QCOMPARE(identityLabel(none, QStringLiteral("owner")), QStringLiteral("企业主"));
    QCOMPARE(identityLabel(none, QStringLiteral("admin")), QStringLiteral("企业管理员"));
    QCOMPARE(identityLabel(none, QStringLiteral("other")), QStringLiteral("成员"));
    const SectionedDocument set(parse(
        R"({"tenantSettings":{"identityLabels":{"owner":" 主理人 ","admin":"  ","member":"伙伴"}}})"));
    // Stored names are trimmed and a blank one counts as not set, so admin keeps its built-in
    // name. A key other than owner or admin is treated as a member and takes the member name.
    QCOMPARE(identityLabel(set, QStringLiteral("owner")), QStringLiteral("主理人"));
    QCOMPARE(identityLabel(set, QStringLiteral("admin")), QStringLiteral("企业管理员"));
    QCOMPARE(identityLabel(set, QStringLiteral("x")), QStringLiteral("伙伴"));
    QCOMPARE(jsonText(identityLabelsBody(QStringLiteral(" a "), QStringLiteral("b"),
                                         QStringLiteral("c "))),
             QStringLiteral(R"({"owner":"a","admin":"b","member":"c"})"));
}

// Names are judged after trimming: each must be non-blank and all three must differ. The last two
// rows place the repeat in different pairs, so a check of neighbours only would fail.
void ArchitectureEditRulesTest::identityNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("valid");
    QTest::newRow("distinct") << QStringList{"主理人", "运营", "伙伴"} << true;
    QTest::newRow("blank") << QStringList{"主理人", " ", "伙伴"} << false;
    QTest::newRow("equal after trimming") << QStringList{" 负责人 ", "负责人", "伙伴"} << false;
    QTest::newRow("member equals owner") << QStringList{"甲", "乙", "甲"} << false;
}

void ArchitectureEditRulesTest::identityNames()
{
    QFETCH(QStringList, names);
    QTEST(identityNamesValid(names[0], names[1], names[2]), "valid");
}

// The tenant owner may edit whatever the role says, and the number 7 matches the text "7". A
// platform admin may edit without being the owner, but an enterprise admin may not. When both ids
// are empty they do not count as a match, and the platform role does not help a user without an
// id.
void ArchitectureEditRulesTest::canEditLabels_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("owner")
        << R"({"currentUser":{"id":7,"role":"member"},"tenantSettings":{"ownerUserId":"7"}})"
        << true;
    QTest::newRow("platform admin")
        << R"({"currentUser":{"id":"u2","role":"platform_admin"},"tenantSettings":{"ownerUserId":"7"}})"
        << true;
    QTest::newRow("enterprise admin")
        << R"({"currentUser":{"id":"u2","role":"enterprise_admin"},"tenantSettings":{"ownerUserId":"7"}})"
        << false;
    QTest::newRow("platform admin without id")
        << R"({"currentUser":{"id":"","role":"platform_admin"},"tenantSettings":{"ownerUserId":""}})"
        << false;
    QTest::newRow("no user") << R"({"currentUser":[],"tenantSettings":{}})" << false;
}

void ArchitectureEditRulesTest::canEditLabels()
{
    QFETCH(QString, document);
    QTEST(canEditIdentityLabels(SectionedDocument(parse(document.toUtf8().constData()))),
          "allowed");
}

// Seven entries leave four members: the student, the platform admin and the entry that is not an
// object are left out, and the others keep their order. The indexes below depend on this, so
// position 2 is u3 and position 3 is u6.
void ArchitectureEditRulesTest::memberRows()
{
    const SectionedDocument document(parse(
        R"({"tenantSettings":{"ownerUserId":"u1","identityLabels":{"member":"伙伴"}},"users":[
        {"id":"u1","name":"林总","title":"总经理","role":"member","status":"active"},
        {"id":"u2","account":"zhang","role":"enterprise_admin","status":"active","title":"运营"},
        {"id":"u3","name":"王老师","role":"teacher"},
        {"id":"u4","name":"李","role":"student","status":"active"},
        {"id":"u5","name":"平台","role":"platform_admin"},
        {"id":"u6","name":"","account":"","status":"disabled"},
        "skip"]})"));
    const Records members = organizationMembers(document);
    QCOMPARE(members.size(), std::size_t(4));
    MemberRow owner = memberRow(document, members[0]);
    // The stored role is only "member"; the owner label and chip come from the id matching
    // ownerUserId.
    QCOMPARE(owner.detail, QStringLiteral("总经理 · 企业主"));
    QCOMPARE(owner.end, MemberRow::End::ownerChip);
    QCOMPARE(owner.avatar, QStringLiteral("林"));
    MemberRow admin = memberRow(document, members[1]);
    QCOMPARE(admin.name, QStringLiteral("zhang"));
    QCOMPARE(admin.detail, QStringLiteral("运营 · 企业管理员"));
    QCOMPARE(admin.end, MemberRow::End::terminateButton);
    MemberRow noStatus = memberRow(document, members[2]);
    // No status is treated as not active, so the row says the tenure has ended and shows a chip in
    // place of the button. The title is missing too, and its separator stays at the front.
    QCOMPARE(noStatus.detail, QStringLiteral(" · 伙伴 · 已解除任职"));
    QCOMPARE(noStatus.end, MemberRow::End::disabledChip);
    QCOMPARE(noStatus.chip, QStringLiteral("已停用"));
    MemberRow nameless = memberRow(document, members[3]);
    // With name and account both empty the displayed name falls back to the id, but the avatar
    // does not take its letter from there and shows a question mark.
    QCOMPARE(nameless.avatar, QStringLiteral("?"));
    QCOMPARE(nameless.name, QStringLiteral("u6"));
}

// Covers ending a tenure: the user's path, the request body, and taking the person off the
// positions held locally.
void ArchitectureEditRulesTest::termination()
{
    QCOMPARE(userPath(QStringLiteral("u/9")).value_or(QString()),
             QStringLiteral("/api/users/u%2F9"));
    QVERIFY(!userPath(QStringLiteral("..")));
    QCOMPARE(jsonText(terminationBody()),
             QStringLiteral(
                 R"({"status":"disabled","terminationReason":"enterprise_admin_terminated"})"));
    Records nodes{parse(R"({"id":"n1","employeeIds":["u9",7,"","u1","u9"]})"),
                  parse(R"({"id":"n2","employeeIds":"x"})"), parse(R"({"id":"n3"})")};
    removeMemberFromPositions(nodes, QStringLiteral("u9"));
    // Both u9 entries go, the empty one is dropped and the number 7 is rewritten as text. A
    // position whose list is missing or of the wrong type ends up with an empty list, even though
    // the person was never on it.
    QCOMPARE(jsonText(nodes[0]), QStringLiteral(R"({"id":"n1","employeeIds":["7","u1"]})"));
    QCOMPARE(jsonText(nodes[1]), QStringLiteral(R"({"id":"n2","employeeIds":[]})"));
    QCOMPARE(jsonText(nodes[2]), QStringLiteral(R"({"id":"n3","employeeIds":[]})"));
    QCOMPARE(memberDisplayName(parse(R"({"id":"u3","name":"  ","account":" acc "})")),
             QStringLiteral("acc"));
}

// The guiless variant creates a QCoreApplication, so the tests run without a display. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ArchitectureEditRulesTest)
#include "architecture_edit_rules_test.moc"
