// The position dialog's working state: templates from position families, members, subjects
// and file categories, every reaction of its controls and the result it closes with.

#include "core/enterprise_canvas/position_dialog_model.h"

#include <QTest>

using namespace taliro;
using namespace taliro::canvas;

namespace {

// The text has to be valid JSON with an object at the top: the parse result is dereferenced
// without a check, so a typo in a fixture ends the test there instead of giving an empty object.
JsonObject parse(const char* text)
{
    return tryParseJson(text)->as_object();
}

// Comparisons through this text are exact, so they pin the order of keys and array elements as
// well as the values.
QString jsonText(const JsonValue& value)
{
    return QString::fromStdString(toJsonText(value));
}

// A catalog with a single role. Its default department is a name, not an id; the same name stands
// in kDepartments under d2, which is how choosing the role can lead to a department id.
EnterpriseCatalogSnapshot catalogOf()
{
    EnterpriseRoleDefinition teacher;
    teacher.id = QStringLiteral("role_teacher");
    teacher.family_id = QStringLiteral("teaching");
    teacher.family_name = QStringLiteral("教学岗");
    teacher.name = QStringLiteral("学科教师");
    teacher.default_department = QStringLiteral("教学中心");
    teacher.default_level = QStringLiteral("B2");
    teacher.responsibilities = {QStringLiteral("授课"), QStringLiteral("批改作业")};
    EnterpriseCatalogSnapshot catalog;
    catalog.roles = *EnterpriseCatalogMap<EnterpriseRoleDefinition>::build({teacher}, nullptr);
    return catalog;
}

// The name of d2 has to stay equal to the default department of the role in catalogOf(), or the
// expected "d2" in the role test no longer follows.
const Records kDepartments{parse(R"({"id":"d1","name":"市场部"})"),
                           parse(R"({"id":"d2","name":"教学中心"})")};

// Most lists here mix entries that are kept with entries that have to be dropped. Of the families,
// "student" and the bare string go, leaving sales and lead. Of the six users only u1 and u2
// remain: the others are disabled, inactive, a student or a platform admin. The subject 3 is no
// object and goes too. The categories are trimmed before they are compared, so " 讲义 " and "讲义"
// count once, and the empty one is dropped. Tests below rely on these counts.
const char* kDocument = R"({
  "positionFamilies": [
    {"code":"sales","name":"销售岗","moduleIds":["crm","chat"],"dataScope":"department"},
    {"code":"student","name":"学员"}, "skip",
    {"code":"lead","moduleIds":["crm"],"dataScope":"enterprise"}],
  "users": [
    {"id":"u1","name":"林","title":"顾问","department":"市场部","status":"active","role":"member"},
    {"id":"u2","account":"zhang","role":"teacher"},
    {"id":"u3","name":"停用","status":"disabled"},
    {"id":"u4","name":"学生","role":"student"},
    {"id":"u5","name":"平台","role":"platform_admin"},
    {"id":"u6","name":"离开","status":"inactive"}],
  "subjects": [{"id":"math","name":"数学"}, 3],
  "resourceLibrary": [{"category":" 讲义 "},{"category":"试卷"},{"category":"讲义"},{"category":""}]
})";

}  // namespace

// Qt Test runs the private slots as tests, except that a slot ending in _data fills the table for
// the slot of the same name without the ending, which then runs once for each row.
class PositionDialogModelTest : public QObject
{
    Q_OBJECT
private slots:
    void templatesFromAMap();
    void templatesWrongShape();
    void templateGrantsViewAndUse();
    void dataScopes_data();
    void dataScopes();
    void studentIds();
    void capacity_data();
    void capacity();
    void roleFillsTitleLevelAndDepartment();
    void unknownRoleAndTemplateKept();
    void directoryNames_data();
    void directoryNames();
    void namesFoundOnDemand_data();
    void namesFoundOnDemand();
    void membersAndNames();
    void outlivesItsDocument();
    void resultText();
    void fileCategories();
};

// Families may also come as an object keyed by code. Four entries go in and two come out: the one
// under "student" is left out although it has no code of its own, and 3 is no object.
void PositionDialogModelTest::templatesFromAMap()
{
    const SectionedDocument document(parse(R"({"tenantSettings":{"positionFamilies":{
        "sales":{"name":"销售岗"},"teach":{"code":"teacher","name":"教师"},"student":{"name":"x"},"bad":3}}})"));
    const Records templates = capabilityTemplates(document);
    QCOMPARE(templates.size(), std::size_t(2));
    // The entry had no code, so it takes its key, and the code is placed ahead of the entry's own
    // fields.
    QCOMPARE(jsonText(templates[0]), QStringLiteral(R"({"code":"sales","name":"销售岗"})"));
    // A code inside the entry wins over the key: this one is stored under "teach".
    QCOMPARE(textOf(templates[1], "code"), QStringLiteral("teacher"));
    // The document's own key wins over the tenant settings, even when it is empty.
    QVERIFY(
        capabilityTemplates(
            SectionedDocument(parse(
                R"({"positionFamilies":[],"tenantSettings":{"positionFamilies":[{"code":"a"}]}})")))
            .empty());
}

// A value of the wrong type counts as an empty list: text, a number or an object without usable
// entries must neither throw nor produce rows.
void PositionDialogModelTest::templatesWrongShape()
{
    const JsonObject document
        = parse(R"({"positionFamilies":"x","users":{"a":1},"subjects":7,"resourceCategories":{}})");
    PositionDialogModel model(document, nullptr, {}, true, {});
    // The one entry left belongs to no template. It is there for any document, so the list is one
    // longer than the number of templates.
    QCOMPARE(model.templateEntries().size(), std::size_t(1));
    QVERIFY(model.directory().members().empty());
    QVERIFY(model.subjects().empty());
    QVERIFY(model.fileCategories().isEmpty());
}

// Follows the action list through template and module changes. Each module brings its view and use
// actions; anything beyond those has to be switched on by hand and lasts only as long as its
// module does.
void PositionDialogModelTest::templateGrantsViewAndUse()
{
    PositionDialogModel model(parse(kDocument), nullptr, kDepartments, true, {});
    // Two usable families plus the entry for no template.
    QCOMPARE(model.templateEntries().size(), std::size_t(3));
    QCOMPARE(model.templateEntries()[2].second, QStringLiteral("lead"));
    model.chooseTemplate(QStringLiteral("sales"));
    QCOMPARE(model.modules(), (QStringList{"crm", "chat"}));
    // Asks for a new result on each call, so it shows the state after the latest change. The
    // result is dereferenced, so a title must be set before the first call: a blank title gives no
    // result.
    auto actions = [&model] { return jsonText(field(*model.result(), "actionIds")); };
    model.setTitle(QStringLiteral("顾问"));
    QCOMPARE(actions(), QStringLiteral(R"(["crm.view","crm.use","chat.view","chat.use"])"));
    // An action switched on by hand goes to the end of the list, not next to the other actions of
    // its module.
    model.setAction(QStringLiteral("crm.manage"), true);
    QCOMPARE(actions(),
             QStringLiteral(R"(["crm.view","crm.use","chat.view","chat.use","crm.manage"])"));
    // Switching a module off takes all its actions with it, including the manage action added by
    // hand.
    model.setModule(QStringLiteral("crm"), false);
    QCOMPARE(actions(), QStringLiteral(R"(["chat.view","chat.use"])"));
    QCOMPARE(model.modules(), QStringList{"chat"});
    // Switched on again, the module comes back at the end with view and use only; crm.manage is
    // not remembered.
    model.setModule(QStringLiteral("crm"), true);
    QCOMPARE(actions(), QStringLiteral(R"(["chat.view","chat.use","crm.view","crm.use"])"));
    QCOMPARE(textOf(*model.result(), "dataScope"), QStringLiteral("department"));
    // Another template replaces modules and actions.
    model.chooseTemplate(QStringLiteral("lead"));
    QCOMPARE(actions(), QStringLiteral(R"(["crm.view","crm.use"])"));
    // An empty code means no template: modules and actions are emptied and the data scope falls
    // back to "self", the narrowest one.
    model.chooseTemplate(QString());
    QCOMPARE(actions(), QStringLiteral("[]"));
    QCOMPARE(textOf(*model.result(), "dataScope"), QStringLiteral("self"));
    // The module part of the label is the raw id, since the function is given nothing but the
    // action id; only the part after the dot is translated.
    QCOMPARE(actionLabel(QStringLiteral("crm.manage")), QStringLiteral("crm·管理"));
}

// Each row gives a template's scope and the labels it allows, widest first. A template allows its
// own scope and narrower ones: "department" leaves out both the whole enterprise and the chosen
// subjects.
void PositionDialogModelTest::dataScopes_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("department") << "department"
                                << QStringList{"本部门", "负责的客户/任务", "仅本人"};
    QTest::newRow("enterprise") << "enterprise"
                                << QStringList{"全企业", "本部门", "指定学科", "负责的客户/任务",
                                               "仅本人"};
    // A scope that is not known allows the least, not the most.
    QTest::newRow("unknown") << "galaxy" << QStringList{"仅本人"};
}

void PositionDialogModelTest::dataScopes()
{
    QFETCH(QString, scope);
    QStringList labels;
    for (const QString& allowed : allowedDataScopes(scope))
        labels << dataScopeLabel(allowed);
    // Compares with the "labels" column of the current row, so order counts as well as content.
    QTEST(labels, "labels");
}

// Ids may be parted by a comma, a full-width comma or a line break. Spaces around them are
// trimmed, empty pieces dropped and repeats removed, with the first one keeping its place: "a,
// b，c\n\na" gives a, b, c.
void PositionDialogModelTest::studentIds()
{
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    QCOMPARE(splitStudentIds(QStringLiteral("a, b，c\n\na")), (QStringList{"a", "b", "c"}));
    QCOMPARE(splitStudentIds(QStringLiteral(" , ")), QStringList{});
}

// Whatever does not read as a whole number of at least 1 becomes 1.
void PositionDialogModelTest::capacity_data()
{
    QTest::addColumn<QString>("text");
    // Each value in the rows has to have exactly this type, hence the qint64(...) around the
    // numbers: a plain 1 would be an int and Qt Test would stop on the mismatch.
    QTest::addColumn<qint64>("capacity");
    QTest::newRow("zero") << "0" << qint64(1);
    QTest::newRow("negative") << "-3" << qint64(1);
    QTest::newRow("letters") << "x" << qint64(1);
    // Twenty digits are more than a signed 64-bit integer can hold, so the conversion fails; the
    // number is not cut down to the largest one.
    QTest::newRow("beyond the range") << "99999999999999999999" << qint64(1);
    QTest::newRow("large") << " 120 " << qint64(120);
    // A decimal is refused as a whole, not cut to 2.
    QTest::newRow("decimal") << "2.5" << qint64(1);
}

void PositionDialogModelTest::capacity()
{
    QFETCH(QString, text);
    // The stored title is there only because result() gives nothing for a blank one.
    PositionDialogModel model({}, nullptr, {}, true, parse(R"({"title":"岗"})"));
    model.setCapacityText(text);
    const JsonObject result = *model.result();
    // The capacity has to be stored as a signed integer, not as text or a floating-point number,
    // for as_int64() to read it.
    QTEST(qint64(field(result, "capacity").as_int64()), "capacity");
}

// Three models take the same role: one without a department, one that already has one, and one
// built with the fourth argument false. They show when the role's default department is used and
// when it is not.
void PositionDialogModelTest::roleFillsTitleLevelAndDepartment()
{
    const EnterpriseCatalogSnapshot catalog = catalogOf();
    // A reference into the catalog, which must therefore outlive it; the models are given the
    // catalog's address as well.
    const EnterpriseRoleDefinition& role = catalog.roles.values().front();
    PositionDialogModel ordinary(parse(kDocument), &catalog, kDepartments, true,
                                 parse(R"({"level":"B1"})"));
    ordinary.chooseRole(role);
    QCOMPARE(ordinary.title(), QStringLiteral("学科教师"));
    // The role's level replaces the stored B1; a level already set does not hold it back.
    QCOMPARE(ordinary.level(), QStringLiteral("B2"));
    // The role names its department as 教学中心, and the lookup in kDepartments turns that name into
    // the id d2.
    QCOMPARE(ordinary.shownDepartmentId(), QStringLiteral("d2"));
    QCOMPARE(ordinary.roleQuery(), QStringLiteral("学科教师 · 教学岗"));
    QCOMPARE(ordinary.roleIdLine(), QStringLiteral("词典ID：role_teacher"));
    QCOMPARE(jsonText(field(*ordinary.result(), "responsibilities")),
             QStringLiteral(R"(["授课","批改作业"])"));

    PositionDialogModel chosen(parse(kDocument), &catalog, kDepartments, true,
                               parse(R"({"departmentId":"d1"})"));
    chosen.chooseRole(role);
    // A department already chosen is kept, unlike the level, which the role overwrites.
    QCOMPARE(chosen.shownDepartmentId(), QStringLiteral("d1"));

    PositionDialogModel headquarters(parse(kDocument), &catalog, kDepartments, false, {});
    headquarters.chooseRole(role);
    // With the fourth argument false the role sets no department, although d2 would match by name.
    QCOMPARE(textOf(*headquarters.result(), "departmentId"), QString());

    // Clearing the role keeps title, level and department.
    ordinary.clearRole();
    QCOMPARE(ordinary.title(), QStringLiteral("学科教师"));
    QCOMPARE(ordinary.roleQuery(), QString());
    QCOMPARE(ordinary.roleIdLine(), QStringLiteral("未选择标准岗位时，将作为企业自定义岗位保存。"));
    // The responsibilities belong to the role and go with it, as does the catalog id below.
    QCOMPARE(jsonText(field(*ordinary.result(), "responsibilities")), QStringLiteral("[]"));
    QCOMPARE(textOf(*ordinary.result(), "roleCatalogId"), QString());
}

// A stored position may point to things that no longer exist. Opening and closing the dialog
// without a change must not lose the role and template codes, though neither can be shown. A
// department that is gone is treated differently: "vanished" becomes an empty id.
void PositionDialogModelTest::unknownRoleAndTemplateKept()
{
    const EnterpriseCatalogSnapshot catalog = catalogOf();
    const JsonObject stored
        = parse(R"({"title":" 老岗位 ","roleCatalogId":"gone","capabilityTemplateCode":"old",
        "moduleIds":["x"],"permissionIds":["x.view"],"dataScope":"assigned","departmentId":"vanished","level":"C9",
        "resourceScope":{"subjectIds":["math"],"fileCategories":["讲义"],"studentIds":["s1","s2"]},
        "employeeIds":["u3","u1"]})");
    PositionDialogModel model(parse(kDocument), &catalog, kDepartments, true, stored);
    // No role in the catalog has the id "gone", so nothing is linked, yet the result below still
    // writes that id.
    QVERIFY(!model.linkedRole());
    QCOMPARE(model.shownTemplateCode(), QString());
    // A level outside the usual ones is added as the last entry, so the stored value can still be
    // shown and kept.
    QCOMPARE(model.levelEntries().back().first, QStringLiteral("C9"));
    // Besides what is kept, this text pins what is filled in or tidied: the title is trimmed, the
    // missing capacity becomes 1, and the stored permissionIds are written under both actionIds
    // and permissionIds. The employee ids keep their stored order, with the disabled u3 still
    // first.
    QCOMPARE(
        jsonText(*model.result()),
        QStringLiteral(
            R"({"title":"老岗位","level":"C9","capacity":1,"departmentId":"","roleCatalogId":"gone",)"
            R"("roleFamilyId":"","responsibilities":[],"capabilityTemplateCode":"old","moduleIds":["x"],)"
            R"("actionIds":["x.view"],"permissionIds":["x.view"],"dataScope":"assigned",)"
            R"("resourceScope":{"subjectIds":["math"],"fileCategories":["讲义"],"studentIds":["s1","s2"]},)"
            R"("employeeIds":["u3","u1"]})"));
    // A stored scope the chosen template does not allow is written as shown: the template's own.
    PositionDialogModel scoped(
        parse(kDocument), &catalog, kDepartments, true,
        parse(R"({"title":"a","capabilityTemplateCode":"sales","dataScope":"enterprise"})"));
    // The sales template reaches no further than "department", so the stored "enterprise" is not
    // among its scopes.
    QCOMPARE(scoped.shownDataScope(), QStringLiteral("department"));
    QCOMPARE(textOf(*scoped.result(), "dataScope"), QStringLiteral("department"));
    // An empty title keeps the dialog open.
    scoped.setTitle(QStringLiteral("   "));
    QVERIFY(!scoped.result());
}

// The name shown for an id is the member's name, then the account, then the id itself. An empty
// name counts as missing, and an id without a member comes back unchanged.
void PositionDialogModelTest::directoryNames_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name") << "a"
                          << "林";
    QTest::newRow("first of a repeated id") << "dup"
                                            << "先来";
    QTest::newRow("account without a name") << "acc"
                                            << "zhang";
    QTest::newRow("neither: the id") << "bare"
                                     << "bare";
    // The lookup is by text, so a numeric id 7 in the document is found as "7".
    QTest::newRow("number id") << "7"
                               << "数字";
    QTest::newRow("status that is no text still assignable") << "odd"
                                                             << "怪";
    // The status is compared as it stands: " disabled" with its leading space is not "disabled",
    // so the user stays in the list.
    QTest::newRow("padded status still assignable") << "pad"
                                                    << "边";
    QTest::newRow("parent left out") << "par"
                                     << "par";
    QTest::newRow("unknown") << "nobody"
                             << "nobody";
}

void PositionDialogModelTest::directoryNames()
{
    QFETCH(QString, id);
    QFETCH(QString, expected);
    const MemberDirectory directory(parse(R"({"users":[
        {"id":"a","name":"林"}, {"id":"dup","name":"先来"}, {"id":"dup","name":"后到"},
        {"id":"acc","name":"","account":"zhang"}, {"id":"bare"}, {"id":7,"name":"数字"},
        {"id":"odd","name":"怪","status":false}, {"id":"pad","name":"边","status":" disabled"},
        {"id":"par","name":"家长","role":"parent"}, "not a user"]})"));
    // Ten entries less the parent and the bare string. Both users with the id "dup" are counted: a
    // repeated id affects only the name lookup, not the list.
    QCOMPARE(directory.members().size(), std::size_t(8));
    QCOMPARE(directory.name(id), expected);
}

void PositionDialogModelTest::namesFoundOnDemand_data()
{
    // The directory reads the users only as far as asked: a name asked before its member was
    // reached, with only part of the list read, or after a move gives what a full read gives.
    QTest::addColumn<int>("readFirst");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a later member before any was read") << 0 << false << "pad"
                                                        << "边";
    QTest::newRow("a repeated id with only its first member read") << 2 << false << "dup"
                                                                   << "先来";
    QTest::newRow("a repeated id with both read") << 3 << false << "dup"
                                                  << "先来";
    // Both the number 7 and the text "7" are in the list, and the number comes first, so its name
    // must win however far the reading has gone.
    QTest::newRow("a number id before the text id of its digits") << 0 << false << "7"
                                                                  << "数字";
    // 99 is beyond the end of the list, so this row also checks that reading stops at the eight
    // members there are.
    QTest::newRow("a number id after all were read") << 99 << false << "7"
                                                     << "数字";
    QTest::newRow("a left-out user reads to the end") << 0 << false << "par"
                                                      << "par";
    QTest::newRow("an unknown id after part was read") << 4 << false << "nobody"
                                                       << "nobody";
    // Six members take in both the number 7 and the text "7", so the names already found have to
    // survive the move.
    QTest::newRow("moved with a number id read") << 6 << true << "7"
                                                 << "数字";
    QTest::newRow("moved before the member was read") << 1 << true << "pad"
                                                      << "边";
}

// Eleven entries give eight members; the disabled user, the bare 4 and the parent are passed over.
// The order of the checks matters: the name is asked first, while only part of the list has been
// read, and the full list only after that.
void PositionDialogModelTest::namesFoundOnDemand()
{
    QFETCH(int, readFirst);
    QFETCH(bool, moved);
    QFETCH(QString, id);
    QFETCH(QString, expected);
    MemberDirectory opened(std::make_shared<const SectionedDocument>(parse(R"({"users":[
        {"id":"a","name":"林"}, {"id":"dup","name":"先来"}, {"id":"dup","name":"后到"},
        {"id":"u9","name":"停用","status":"disabled"}, {"id":"acc","name":"","account":"zhang"}, 4,
        {"id":7,"name":"数字"}, {"id":"par","name":"家长","role":"parent"}, {"id":"7","name":"文字"},
        {"id":"pad","name":"边","status":" disabled"}, {"id":"last","name":"末"}]})")));
    // reach() returns how many members have been read, which is the number asked for unless the
    // list ends earlier.
    QCOMPARE(opened.reach(std::size_t(readFirst)),
             std::min(std::size_t(readFirst), std::size_t(8)));
    // The source is moved from only in the rows that ask for it; otherwise this is an unused empty
    // directory.
    const MemberDirectory directory = moved ? std::move(opened) : MemberDirectory();
    // Both sides are existing objects, so this binds to one of them and copies nothing. A copy
    // would hide what the move is meant to test.
    const MemberDirectory& d = moved ? directory : opened;
    QCOMPARE(d.name(id), expected);
    QStringList ids;
    for (std::size_t i = 0; i < d.members().size(); ++i)
        ids.push_back(idOf(d.members()[i]));
    // The list keeps the document's order, with both "dup" entries and both sevens, no matter
    // which name was asked for before.
    QCOMPARE(ids.join(u','), QStringLiteral("a,dup,dup,acc,7,7,pad,last"));
    // Asked again now that all members are read, the same id must give the same answer as before.
    QCOMPARE(d.name(id), expected);
    QCOMPARE(d.name(QStringLiteral("last")), QStringLiteral("末"));
}

// Covers the member list beside the stored employee ids: the ids may include someone the directory
// leaves out.
void PositionDialogModelTest::membersAndNames()
{
    PositionDialogModel model(parse(kDocument), nullptr, kDepartments, true,
                              parse(R"({"employeeIds":["u3"]})"));
    const Records& members = model.directory().members();
    QCOMPARE(members.size(), std::size_t(2));
    QCOMPARE(PositionDialogModel::memberSubtitle(members[0]), QStringLiteral("顾问 · 市场部"));
    // Without a title the role takes its place, and without a department the text for ungrouped
    // members does; the empty object in the next check has no role either and falls back to 员工.
    QCOMPARE(PositionDialogModel::memberSubtitle(members[1]), QStringLiteral("teacher · 未分组"));
    QCOMPARE(PositionDialogModel::memberSubtitle(JsonObject{}), QStringLiteral("员工 · 未分组"));
    QCOMPARE(model.directory().name(QStringLiteral("u2")), QStringLiteral("zhang"));
    // A disabled user's stored id stays and shows as the raw id.
    QCOMPARE(model.directory().name(QStringLiteral("u3")), QStringLiteral("u3"));
    model.setMember(QStringLiteral("u1"), true);
    // Adding the same member twice must leave one entry, as the result below shows.
    model.setMember(QStringLiteral("u1"), true);
    QVERIFY(model.hasMember(QStringLiteral("u3")));
    model.setTitle(QStringLiteral("a"));
    // The stored id stays first and the new one is added after it.
    QCOMPARE(jsonText(field(*model.result(), "employeeIds")), QStringLiteral(R"(["u3","u1"])"));
    model.setMember(QStringLiteral("u3"), false);
    QCOMPARE(jsonText(field(*model.result(), "employeeIds")), QStringLiteral(R"(["u1"])"));
}

void PositionDialogModelTest::outlivesItsDocument()
{
    // The workspace document is replaced (a refresh) while the dialog is open: the model keeps
    // reading the users it was opened with.
    auto document = std::make_shared<const SectionedDocument>(parse(kDocument));
    // The model takes a share in the document, so the reset below drops only the test's own share
    // and the users stay alive.
    PositionDialogModel model(document, nullptr, kDepartments, true,
                              parse(R"({"employeeIds":["u2"]})"));
    document.reset();
    // The new document likely takes the memory the old one held.
    const JsonObject replacement = parse(R"({"users":[
        {"id":"u1","name":"换人","title":"别的","department":"别处"},
        {"id":"u2","name":"另一个"}, {"id":"x","name":"多余"}]})");
    // A directory that alone holds its document, moved.
    MemberDirectory moved(std::make_shared<const SectionedDocument>(parse(kDocument)));
    // The list and the names are read only after the move, so they must not depend on where the
    // first directory object stood.
    const MemberDirectory directory(std::move(moved));
    for (const MemberDirectory* d : {&model.directory(), &directory}) {
        QCOMPARE(d->members().size(), std::size_t(2));
        QCOMPARE(PositionDialogModel::memberSubtitle(d->members()[0]),
                 QStringLiteral("顾问 · 市场部"));
        QCOMPARE(d->name(QStringLiteral("u1")), QStringLiteral("林"));
        QCOMPARE(d->name(QStringLiteral("u2")), QStringLiteral("zhang"));
    }
    model.setTitle(QStringLiteral("a"));
    QCOMPARE(jsonText(field(*model.result(), "employeeIds")), QStringLiteral(R"(["u2"])"));
}

// Sets every part of the form through its control and compares the whole result, including the
// order of its keys.
void PositionDialogModelTest::resultText()
{
    PositionDialogModel model(parse(kDocument), nullptr, kDepartments, true,
                              parse(R"({"title":"","level":"B1","capacity":1,"departmentId":""})"));
    model.setTitle(QStringLiteral("  招生顾问 "));
    model.setCapacityText(QStringLiteral("3"));
    model.setDepartment(QStringLiteral("d1"));
    // The template comes before the scope: "subject" is allowed because lead reaches the whole
    // enterprise, while without a template only "self" would be left.
    model.chooseTemplate(QStringLiteral("lead"));
    model.setDataScope(QStringLiteral("subject"));
    model.setSubject(QStringLiteral("math"), true);
    model.setCategory(QStringLiteral("讲义"), true);
    // The full-width comma parts the ids, so the result has two of them.
    model.setStudentText(QStringLiteral("s1，s2"));
    model.setMember(QStringLiteral("u1"), true);
    QCOMPARE(
        jsonText(*model.result()),
        QStringLiteral(
            R"({"title":"招生顾问","level":"B1","capacity":3,"departmentId":"d1","roleCatalogId":"",)"
            R"("roleFamilyId":"","responsibilities":[],"capabilityTemplateCode":"lead","moduleIds":["crm"],)"
            R"("actionIds":["crm.view","crm.use"],"permissionIds":["crm.view","crm.use"],"dataScope":"subject",)"
            R"("resourceScope":{"subjectIds":["math"],"fileCategories":["讲义"],"studentIds":["s1","s2"]},)"
            R"("employeeIds":["u1"]})"));
}

// Categories are gathered from the library entries, in order of first appearance, unless the
// document has a list of its own.
void PositionDialogModelTest::fileCategories()
{
    QCOMPARE(availableFileCategories(SectionedDocument(parse(kDocument))),
             (QStringList{"讲义", "试卷"}));
    // The explicit list wins outright: "x" from the library is not added to it.
    QCOMPARE(availableFileCategories(SectionedDocument(
                 parse(R"({"resourceCategories":["合同"],"resourceLibrary":[{"category":"x"}]})"))),
             QStringList{"合同"});
    PositionDialogModel model(parse(kDocument), nullptr, {}, true, {});
    // The second subject is the number 3, which is no object and is dropped.
    QCOMPARE(model.subjects().size(), std::size_t(1));
}

// Provides a main() without a GUI application, so the tests need no display. The moc file is
// included below because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(PositionDialogModelTest)
#include "position_dialog_model_test.moc"
