/*
 * Checks how a workspace bootstrap document is normalised into the form with the compatibility
 * keys availableModules, permissions, dataScope and resourceScope. The table rows send JSON text
 * through parse(), normalise it and compare the result as text through jsonOf(), so key order
 * counts as well as values. The remaining tests read single values from the contract, call its
 * const conversion twice, and check that large nested lists are moved through instead of copied.
 */
#include "core/contracts/workspace_bootstrap_contract.h"

#include <QTest>

using namespace taliro;

namespace {

// A fixture that does not parse is a mistake in the test itself, so qFatal ends the whole run; the
// dereference below is reached only with a value.
JsonValue parse(const QString& text)
{
    auto value = tryParseJson(text.toStdString());
    if (!value)
        qFatal("bad fixture: %s", qPrintable(text));
    return std::move(*value);
}

// Comparing text also pins how numbers are written: 2 and 2.0 are different results here.
QString jsonOf(const JsonValue& value)
{
    return QString::fromStdString(toJsonText(value));
}

}  // namespace

class WorkspaceBootstrapContractTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void normalize_data();
    void normalize();
    void derivedValues();
    void constFormLeavesTheContractAlone();
    void nestedValuesAreMovedNotCopied();
};

// Each row gives an input and the whole expected document. Compatibility keys missing from the
// input are appended in a fixed order, while keys it already has keep their place and only change
// value.
void WorkspaceBootstrapContractTest::normalize_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");  // the whole normalised document, in key order

    // List entries become texts: 7 gives "7", null gives "null", and the empty text is dropped.
    // The document's own permissions are not a fallback as its modules are, so "old" disappears.
    QTest::newRow("no authorization: own modules as texts, role profile scope")
        << R"({"availableModules":["crm",7,"",null],"permissions":["old"],"roleProfile":{"dataScope":"team"}})"
        << R"({"availableModules":["crm","7","null"],"permissions":[],"roleProfile":{"dataScope":"team"},"dataScope":"team","resourceScope":{}})";
    QTest::newRow("no authorization and no role profile: assigned")
        << R"({"x":1})"
        << R"({"x":1,"availableModules":[],"permissions":[],"dataScope":"assigned","resourceScope":{}})";
    // The presence of moduleIds decides, not its content: an empty list means no modules, and
    // "crm" must not come back.
    QTest::newRow("empty moduleIds wins over the document's list")
        << R"({"availableModules":["crm"],"workspaceAuthorization":{"moduleIds":[]}})"
        << R"({"availableModules":[],"workspaceAuthorization":{"moduleIds":[]},"permissions":[],"dataScope":"assigned","resourceScope":{}})";
    QTest::newRow("null moduleIds still counts as held")
        << R"({"availableModules":["crm"],"workspaceAuthorization":{"moduleIds":null}})"
        << R"({"availableModules":[],"workspaceAuthorization":{"moduleIds":null},"permissions":[],"dataScope":"assigned","resourceScope":{}})";
    // Only the derived lists are turned into texts. The authorization keeps its original entries,
    // 2.0 keeps its decimal as "2.0", and the 1 inside resourceScope stays a number.
    QTest::newRow("moduleIds: texts kept, empty dropped, numbers as text")
        << R"({"workspaceAuthorization":{"moduleIds":["messages","",7,2.0],"actionIds":["a.view"],"dataScope":"all","resourceScope":{"subjects":[1]}}})"
        << R"({"workspaceAuthorization":{"moduleIds":["messages","",7,2.0],"actionIds":["a.view"],"dataScope":"all","resourceScope":{"subjects":[1]}},"availableModules":["messages","7","2.0"],"permissions":["a.view"],"dataScope":"all","resourceScope":{"subjects":[1]}})";
    // Unlike moduleIds, a null dataScope counts as absent. The search goes from the authorization
    // to the role profile and then to "assigned".
    QTest::newRow("null authorization scope falls to the role profile")
        << R"({"workspaceAuthorization":{"dataScope":null},"roleProfile":{"dataScope":"own"}})"
        << R"({"workspaceAuthorization":{"dataScope":null},"roleProfile":{"dataScope":"own"},"availableModules":[],"permissions":[],"dataScope":"own","resourceScope":{}})";
    QTest::newRow("scope texts are not trimmed; numbers by their text form")
        << R"({"workspaceAuthorization":{"dataScope":3}})"
        << R"({"workspaceAuthorization":{"dataScope":3},"availableModules":[],"permissions":[],"dataScope":"3","resourceScope":{}})";
    QTest::newRow("teacher without identity keeps role, gets family code")
        << R"({"currentUser":{"id":"u1","role":"teacher"}})"
        << R"({"currentUser":{"id":"u1","role":"teacher","positionFamilyCode":"teacher","permissionScope":"assigned","permissions":[],"resourceScope":{}},"availableModules":[],"permissions":[],"dataScope":"assigned","resourceScope":{}})";
    // The identity's role replaces "teacher" first, and the family code follows from the result:
    // "planner" gives none, and the identity's empty code adds no key. The subjects stay, since
    // the authorization does not name any.
    QTest::newRow("identity overlays the user; user keeps its place")
        << R"({"a":1,"currentUser":{"role":"teacher","subjectIds":["m"]},"workspaceIdentity":{"roleCode":"planner","positionId":"p1","positionFamilyCode":"","positionName":"主管"},"workspaceAuthorization":{"dataScope":"team","actionIds":["x"]}})"
        << R"({"a":1,"currentUser":{"role":"planner","subjectIds":["m"],"positionId":"p1","positionName":"主管","permissionScope":"team","permissions":["x"],"resourceScope":{}},"workspaceIdentity":{"roleCode":"planner","positionId":"p1","positionFamilyCode":"","positionName":"主管"},"workspaceAuthorization":{"dataScope":"team","actionIds":["x"]},"availableModules":[],"permissions":["x"],"dataScope":"team","resourceScope":{}})";
    // Together with the previous row this separates a missing list, which keeps the user's
    // subjects, from an empty one, which removes them.
    QTest::newRow("explicit empty subjectIds clears the user's")
        << R"({"currentUser":{"subjectIds":["m"]},"workspaceAuthorization":{"subjectIds":[]}})"
        << R"({"currentUser":{"subjectIds":[],"permissionScope":"assigned","permissions":[],"resourceScope":{}},"workspaceAuthorization":{"subjectIds":[]},"availableModules":[],"permissions":[],"dataScope":"assigned","resourceScope":{}})";
    QTest::newRow("authorised subjects replace the user's")
        << R"({"currentUser":{"subjectIds":["m"]},"workspaceAuthorization":{"subjectIds":["p",3]}})"
        << R"({"currentUser":{"subjectIds":["p","3"],"permissionScope":"assigned","permissions":[],"resourceScope":{}},"workspaceAuthorization":{"subjectIds":["p",3]},"availableModules":[],"permissions":[],"dataScope":"assigned","resourceScope":{}})";
    // An empty user map gets none of the permission keys that a filled one receives.
    QTest::newRow("empty user left as it is")
        << R"({"currentUser":{}})"
        << R"({"currentUser":{},"availableModules":[],"permissions":[],"dataScope":"assigned","resourceScope":{}})";
    QTest::newRow("user that is not a map left as it is")
        << R"({"currentUser":"u1","workspaceIdentity":{"roleCode":"x"}})"
        << R"({"currentUser":"u1","workspaceIdentity":{"roleCode":"x"},"availableModules":[],"permissions":[],"dataScope":"assigned","resourceScope":{}})";
    // The derived key is replaced by an empty map, but the raw [1] inside the authorization stays
    // as it came.
    QTest::newRow("resourceScope that is not a map becomes {}")
        << R"({"workspaceAuthorization":{"resourceScope":[1]}})"
        << R"({"workspaceAuthorization":{"resourceScope":[1]},"availableModules":[],"permissions":[],"dataScope":"assigned","resourceScope":{}})";
    QTest::newRow("array input gives only the compatibility keys")
        << R"([1,2])"
        << R"({"availableModules":[],"permissions":[],"dataScope":"assigned","resourceScope":{}})";
    QTest::newRow("null input")
        << R"(null)"
        << R"({"availableModules":[],"permissions":[],"dataScope":"assigned","resourceScope":{}})";
}

void WorkspaceBootstrapContractTest::normalize()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The expected text is parsed and written again, so spacing in a row does not matter, but key
    // order does.
    QCOMPARE(jsonOf(normalizeWorkspaceBootstrap(parse(input))), jsonOf(parse(expected)));
}

void WorkspaceBootstrapContractTest::derivedValues()
{
    // The identity has no roleCode, so the role comes from the user, and the family code follows
    // from it. Null is treated in two ways: as positionName it reads as an empty text, but as a
    // list entry it becomes "null". An actionIds value that is not a list gives an empty list.
    const auto contract = WorkspaceBootstrapContract::fromJson(
        parse(
            R"({"currentUser":{"role":"teacher","subjectIds":["m",null]},"workspaceIdentity":{"positionId":7,"positionName":null},
            "workspaceAuthorization":{"actionIds":"not a list","resourceScope":{"k":"v"}}})")
            .as_object());
    QCOMPARE(contract.roleCode(), QStringLiteral("teacher"));
    QCOMPARE(contract.positionFamilyCode(), QStringLiteral("teacher"));
    QCOMPARE(contract.positionId(), QStringLiteral("7"));
    QCOMPARE(contract.positionName(), QString());
    QCOMPARE(contract.subjectIds(), (QStringList{"m", "null"}));
    QCOMPARE(contract.actionIds(), QStringList());
    QCOMPARE(jsonOf(contract.resourceScope()), QStringLiteral(R"({"k":"v"})"));
    QCOMPARE(jsonOf(contract.identity()),
             QStringLiteral(R"({"positionId":7,"positionName":null})"));
    QCOMPARE(contract.dataScope(), QStringLiteral("assigned"));
}

void WorkspaceBootstrapContractTest::constFormLeavesTheContractAlone()
{
    const auto contract = WorkspaceBootstrapContract::fromJson(
        parse(R"({"currentUser":{"role":"r"},"permissions":["p"]})").as_object());
    // Two calls on a const contract must agree. If the first moved values out of the document or
    // changed the user in place, the second result or the stored document would differ.
    const JsonObject first = contract.toCompatibleMap();
    const JsonObject second = contract.toCompatibleMap();
    QCOMPARE(jsonOf(first), jsonOf(second));
    QCOMPARE(jsonOf(contract.document()),
             QStringLiteral(R"({"currentUser":{"role":"r"},"permissions":["p"]})"));
    QCOMPARE(jsonOf(first.at("currentUser").as_object().at("role")), QStringLiteral(R"("r")"));
}

void WorkspaceBootstrapContractTest::nestedValuesAreMovedNotCopied()
{
    JsonValue document = parse(R"({"tasks":[{"id":"t1"}],"currentUser":{"role":"r","name":"n"}})");
    const JsonArray* tasks = &document.as_object().at("tasks").as_array();
    // The address of the first element is noted before the move. Moving an array hands over its
    // storage and keeps this address, while a copy would have new storage. The list needs an
    // element, since an empty one may have no storage to compare.
    const JsonValue* firstTask = tasks->data();
    const JsonObject normalised = normalizeWorkspaceBootstrap(std::move(document));
    // The list's elements were taken over, not copied.
    QCOMPARE(normalised.at("tasks").as_array().data(), firstTask);
    // The user map is the part that normalising changes, so a field it has no rule for must still
    // come through.
    QCOMPARE(jsonOf(normalised.at("currentUser").as_object().at("name")), QStringLiteral(R"("n")"));
}

QTEST_GUILESS_MAIN(WorkspaceBootstrapContractTest)
#include "workspace_bootstrap_contract_test.moc"
