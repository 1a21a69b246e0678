/*
 * Holds the state behind the dialog that creates or edits a position, and turns it into a record.
 * The constructor reads the initial record and collects the choices the document offers; the
 * choose and set methods then change the selections, with a chosen role or template filling in
 * several fields at once. The shown... methods map a stored value to one that the current choices
 * contain, and result builds the record from the state. Members are found lazily by
 * MemberDirectory, which keeps pointers into the shared document instead of copies, so that
 * document has to outlive them.
 */
#include "core/enterprise_canvas/position_dialog_model.h"

#include "core/enterprise_canvas/architecture_edit_rules.h"
#include "core/enterprise_catalog/enterprise_value_readers.h"
#include "core/json/numbers.h"

#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>

namespace taliro::canvas {

namespace {

// True when the value reads as one of the words (only a text can), without making a QString.
bool isOneOf(const JsonValue& value, std::initializer_list<std::string_view> words)
{
    if (!value.is_string())
        return false;
    const std::string_view text = value.get_string();
    return std::find(words.begin(), words.end(), text) != words.end();
}

QString trimmedText(const JsonObject& record, std::string_view key, const QString& fallback = {})
{
    return textOf(record, key, fallback).trimmed();
}

}  // namespace

OrderedTextSet::OrderedTextSet(const QStringList& texts)
{
    // Going through insert drops repeated texts and keeps the first place of each.
    for (const QString& text : texts)
        insert(text);
}

void OrderedTextSet::insert(const QString& text)
{
    // m_index answers membership quickly while m_items keeps the order of insertion. Both must
    // hold the same texts, so every change has to touch the two together.
    if (m_index.contains(text))
        return;
    m_index.insert(text);
    m_items.push_back(text);
}

void OrderedTextSet::remove(const QString& text)
{
    // The list is searched only when the index held the text, and one removal is enough because
    // insert never stores a text twice. A text that is removed and inserted again moves to the
    // end.
    if (m_index.remove(text))
        m_items.removeOne(text);
}

void OrderedTextSet::clear()
{
    m_items.clear();
    m_index.clear();
}

QString dataScopeLabel(const QString& scope)
{
    if (scope == QLatin1String("enterprise"))
        return QStringLiteral("全企业");
    if (scope == QLatin1String("department"))
        return QStringLiteral("本部门");
    if (scope == QLatin1String("subject"))
        return QStringLiteral("指定学科");
    if (scope == QLatin1String("assigned"))
        return QStringLiteral("负责的客户/任务");
    // "self" and any unknown scope share this label.
    return QStringLiteral("仅本人");
}

QStringList allowedDataScopes(const QString& templateScope)
{
    // Each list begins with the template's own scope and ends with "self". An unknown scope yields
    // just "self", so the result is never empty and shownDataScope can take its front.
    if (templateScope == QLatin1String("enterprise"))
        return {QStringLiteral("enterprise"), QStringLiteral("department"),
                QStringLiteral("subject"), QStringLiteral("assigned"), QStringLiteral("self")};
    if (templateScope == QLatin1String("department"))
        return {QStringLiteral("department"), QStringLiteral("assigned"), QStringLiteral("self")};
    if (templateScope == QLatin1String("subject"))
        return {QStringLiteral("subject"), QStringLiteral("assigned"), QStringLiteral("self")};
    if (templateScope == QLatin1String("assigned"))
        return {QStringLiteral("assigned"), QStringLiteral("self")};
    return {QStringLiteral("self")};
}

const std::vector<std::pair<QString, QString>>& positionLevels()
{
    static const std::vector<std::pair<QString, QString>> kLevels{
        {QStringLiteral("A1"), QStringLiteral("A1 · 企业最高层")},
        {QStringLiteral("A2"), QStringLiteral("A2 · 高层管理")},
        {QStringLiteral("B1"), QStringLiteral("B1 · 部门负责人")},
        {QStringLiteral("B2"), QStringLiteral("B2 · 执行岗位")}};
    return kLevels;
}

QString actionLabel(const QString& actionId)
{
    // Splitting at the last dot keeps dots inside the module id: "crm.orders.view" gives
    // "crm.orders·查看". Without a dot the index is -1, and both left and mid return the whole text,
    // so "crm" gives "crm·管理".
    const qsizetype dot = actionId.lastIndexOf(u'.');
    const QString module = actionId.left(dot);
    const QString verb = actionId.mid(dot + 1);
    const QString shown = verb == QLatin1String("view") ? QStringLiteral("查看")
        : verb == QLatin1String("use")                  ? QStringLiteral("使用")
                                                        : QStringLiteral("管理");
    return module + QStringLiteral("·") + shown;
}

Records capabilityTemplates(const SectionedDocument& document)
{
    // The presence of the key decides, not its content: a "positionFamilies" in the document
    // itself hides the one in the tenant settings even when it is empty.
    const JsonValue& source = document.contains("positionFamilies")
        ? field(document, "positionFamilies")
        : field(mapOf(field(document, "tenantSettings")), "positionFamilies");
    Records templates;
    // Families may be stored as a map from code to family or as a plain list; both end up as a
    // list of records with the code inside.
    if (const JsonObject* families = source.if_object()) {
        for (const auto& entry : *families) {
            const JsonObject* family = entry.value().if_object();
            if (!family)
                continue;
            JsonObject item;
            const JsonValue& code = field(*family, "code");
            item["code"] = code.is_null() ? JsonValue(entry.key())
                                          : JsonValue(fromQString(enterprise::textForm(code)));
            // The family's members are copied over the item after the key was put in, so a "code"
            // member of its own replaces it. {"sales": {"name": "销售"}} becomes a record with code
            // "sales" and name "销售".
            for (const auto& key : *family)
                item[key.key()] = key.value();
            templates.push_back(std::move(item));
        }
    } else {
        templates = mapsOf(source);
    }
    // Students and parents are not put on positions, so their families are dropped whichever form
    // they came from.
    erase_if(templates, [](const JsonObject& family) {
        const QString code = textOf(family, "code");
        return code == QLatin1String("student") || code == QLatin1String("parent");
    });
    return templates;
}

namespace {

// The user record when the entry is a user that may be put on a position.
const JsonObject* assignableUser(const JsonValue& entry)
{
    // The result points into the document and is null for an entry to be skipped. Only the listed
    // words exclude a user, so one without a status or role can still be assigned.
    const JsonObject* user = entry.if_object();
    if (!user || isOneOf(field(*user, "status"), {"disabled", "inactive"})
        || isOneOf(field(*user, "role"), {"student", "parent", "platform_admin"}))
        return nullptr;
    return user;
}

const JsonArray* usersOf(const SectionedDocument& document)
{
    // Null when "users" is absent or not an array; the callers treat that as no users.
    return field(document, "users").if_array();
}

}  // namespace

Records assignableMembers(const SectionedDocument& document)
{
    // Copies each record, unlike MemberDirectory, which applies the same filter but keeps
    // pointers.
    Records out;
    if (const JsonArray* users = usersOf(document)) {
        for (const JsonValue& entry : *users) {
            if (const JsonObject* user = assignableUser(entry))
                out.push_back(*user);
        }
    }
    return out;
}

Records availableSubjects(const SectionedDocument& document)
{
    return mapsOf(field(document, "subjects"));
}

QStringList availableFileCategories(const SectionedDocument& document)
{
    // A configured list wins as it stands. Only when it is empty are the categories gathered from
    // the library's items, each once, in the order they first appear.
    QStringList categories = listOf(field(document, "resourceCategories"));
    if (!categories.isEmpty())
        return categories;
    OrderedTextSet seen;
    for (const JsonObject& item : mapsOf(field(document, "resourceLibrary"))) {
        const QString category = textOf(item, "category").trimmed();
        if (!category.isEmpty())
            seen.insert(category);
    }
    return seen.items();
}

QStringList splitStudentIds(const QString& text)
{
    // Both the ASCII and the full-width comma separate ids, as do line breaks. A "\r\n" yields an
    // empty piece between its two characters, which is dropped below: "s1，s2\r\ns1" gives s1, s2.
    static const QRegularExpression kSeparators(QStringLiteral("[,，\\r\\n]"));
    OrderedTextSet ids;
    for (const QString& piece : text.split(kSeparators)) {
        const QString id = piece.trimmed();
        if (!id.isEmpty())
            ids.insert(id);
    }
    return ids.items();
}

SharedDocument::SharedDocument(JsonObject document)
    : m_document(std::make_shared<const SectionedDocument>(std::move(document)))
{ }

const SectionedDocument& SharedDocument::operator*() const
{
    // A SharedDocument that holds nothing reads as an empty document, so callers need no null
    // check. The static object keeps the returned reference valid.
    static const SectionedDocument kEmpty;
    return m_document ? *m_document : kEmpty;
}

MemberList::operator Records() const
{
    // The list itself holds pointers into the shared document; this conversion copies the records
    // for a caller that needs its own.
    Records out;
    out.reserve(m_members.size());
    for (const JsonObject* member : m_members)
        out.push_back(*member);
    return out;
}

MemberDirectory::MemberDirectory(SharedDocument document) : m_document(std::move(document)) { }

std::optional<QByteArrayView> MemberDirectory::findNext(const JsonArray* users) const
{
    if (!users)
        return std::nullopt;
    // m_next persists between calls, so each entry of "users" is examined once however often
    // reach, members and name are called. It advances before the filter, so a skipped entry is not
    // read again.
    while (m_next < users->size()) {
        const JsonObject* member = assignableUser((*users)[m_next++]);
        if (!member)
            continue;
        m_members.m_members.push_back(member);
        // A text id is the member's own text in the shared document; any other id is kept by
        // its text form (as idOf gives it). The index holds position + 1, so a new entry (0) is
        // told from a taken one in one lookup and the first member of an id stays.
        QByteArrayView key;
        if (const JsonString* text = field(*member, "id").if_string()) {
            key = QByteArrayView(text->data(), static_cast<qsizetype>(text->size()));
        } else {
            // The index stores a view of this string, not a copy, so the strings in m_otherIds
            // must stay where they are when more are added.
            m_otherIds.push_back(idOf(*member).toStdString());
            key = QByteArrayView(m_otherIds.back().data(),
                                 static_cast<qsizetype>(m_otherIds.back().size()));
        }
        // With ids a, b, a the slots become a = 1 and b = 2. The third member finds slot a taken
        // and leaves it, yet stays in m_members, so the list can be longer than the index.
        int& slot = m_index[key];
        if (slot == 0)
            slot = static_cast<int>(m_members.size());
        return key;
    }
    return std::nullopt;
}

std::size_t MemberDirectory::reach(std::size_t count) const
{
    const JsonArray* users = usersOf(*m_document);
    // Reads only as far as needed to have `count` members. The returned size is smaller when the
    // users run out, and larger when earlier calls had already found more.
    while (m_members.size() < count && findNext(users)) { }
    return m_members.size();
}

const MemberList& MemberDirectory::members() const
{
    const JsonArray* users = usersOf(*m_document);
    // Reads whatever is left of the users; once the end is reached, further calls return the same
    // list without work.
    while (findNext(users)) { }
    return m_members;
}

QString MemberDirectory::name(const QString& id) const
{
    // The index is keyed by UTF-8 bytes, as the document's texts are. This view of a local array
    // serves for lookups only and must not be stored in the index.
    const QByteArray key = id.toUtf8();
    const QByteArrayView wanted(key);
    auto found = m_index.constFind(wanted);
    if (found == m_index.cend()) {
        // Not among the members found so far: read on up to its first member.
        const JsonArray* users = usersOf(*m_document);
        // Each step adds to the index, which can invalidate iterators, so the entry is looked up
        // again after the match instead of being kept from before.
        while (const std::optional<QByteArrayView> next = findNext(users)) {
            if (*next == wanted) {
                found = m_index.constFind(wanted);
                break;
            }
        }
        // An id that belongs to no assignable member, such as a disabled user's, is shown as
        // itself. That first miss reads the list to its end; later ones cost a hash lookup.
        if (found == m_index.cend())
            return id;
    }
    // Undoes the position + 1 of the index: slot 1 is the member at 0.
    const JsonObject& member = m_members[static_cast<std::size_t>(*found - 1)];
    QString name = textOf(member, "name");
    if (name.isEmpty())
        name = textOf(member, "account");
    return name.isEmpty() ? id : name;
}

// ---- the dialog ----------------------------------------------------------------------------

PositionDialogModel::PositionDialogModel(SharedDocument document,
                                         const EnterpriseCatalogSnapshot* catalog,
                                         Records departments, bool allowDepartment,
                                         const JsonObject& initial)
    : m_departments(std::move(departments)), m_allowDepartment(allowDepartment),
      m_directory(document), m_templates(capabilityTemplates(*document)),
      m_subjects(availableSubjects(*document)), m_fileCategories(availableFileCategories(*document))
{
    m_title = trimmedText(initial, "title");
    m_capacityText = trimmedText(initial, "capacity", QStringLiteral("1"));
    m_level = trimmedText(initial, "level", QStringLiteral("B1"));
    m_departmentId = trimmedText(initial, "departmentId");
    m_roleId = trimmedText(initial, "roleCatalogId");
    // The role is copied, so the catalog pointer is not needed after construction. Without a
    // catalog, or with an id it lacks, m_role stays empty while m_roleId keeps the stored id.
    if (catalog) {
        if (const EnterpriseRoleDefinition* role = catalog->roles.find(m_roleId))
            m_role = *role;
    }
    if (m_role)
        m_roleQuery = roleText(*m_role);
    m_members = OrderedTextSet(listOf(field(initial, "employeeIds")));
    m_templateCode = trimmedText(initial, "capabilityTemplateCode");
    m_modules = OrderedTextSet(listOf(field(initial, "moduleIds")));
    // "permissionIds" is read only when the record has no "actionIds" member; an empty "actionIds"
    // means no actions and does not fall back.
    m_actions
        = OrderedTextSet(listOf(initial.contains("actionIds") ? field(initial, "actionIds")
                                                              : field(initial, "permissionIds")));
    m_dataScope = trimmedText(initial, "dataScope", QStringLiteral("self"));
    const JsonObject& resources = mapOf(field(initial, "resourceScope"));
    m_subjectIds = OrderedTextSet(listOf(field(resources, "subjectIds")));
    m_categories = OrderedTextSet(listOf(field(resources, "fileCategories")));
    // Joined with a comma because splitStudentIds takes the edited text apart at commas again.
    m_studentText = listOf(field(resources, "studentIds")).join(u',');
}

QString PositionDialogModel::roleText(const EnterpriseRoleDefinition& role)
{
    return role.name + QStringLiteral(" · ") + role.family_name;
}

QString PositionDialogModel::roleIdLine() const
{
    return m_role ? QStringLiteral("词典ID：") + m_role->id
                  : QStringLiteral("未选择标准岗位时，将作为企业自定义岗位保存。");
}

void PositionDialogModel::chooseRole(const EnterpriseRoleDefinition& role)
{
    // Choosing a role overwrites the title, and the level when the role names one, whatever was
    // typed before.
    m_role = role;
    m_roleId = role.id;
    m_roleQuery = roleText(role);
    m_title = role.name;
    if (!role.default_level.isEmpty())
        m_level = role.default_level;
    // The department is a suggestion only: it is set when the dialog allows it and none is chosen
    // yet, by the first department of exactly that name. Without a match the field stays empty.
    if (m_allowDepartment && m_departmentId.isEmpty() && !role.default_department.isEmpty()) {
        for (const JsonObject& department : m_departments) {
            if (textOf(department, "name") == role.default_department) {
                m_departmentId = idOf(department);
                break;
            }
        }
    }
}

void PositionDialogModel::clearRole()
{
    // Title, level and department that chooseRole filled in stay, so the position goes on as a
    // custom one with those values.
    m_roleQuery.clear();
    m_role.reset();
    m_roleId.clear();
}

std::vector<std::pair<QString, QString>> PositionDialogModel::levelEntries() const
{
    std::vector<std::pair<QString, QString>> entries = positionLevels();
    const bool known = std::any_of(entries.begin(), entries.end(),
                                   [this](const auto& e) { return e.first == m_level; });
    // A stored level outside the standard four gets an entry of its own, so that the current value
    // can be found among the choices: "C3" becomes a fifth entry, shown as "C3".
    if (!known)
        entries.emplace_back(m_level, m_level);
    return entries;
}

std::vector<std::pair<QString, QString>> PositionDialogModel::departmentEntries() const
{
    // The empty id stands for no department and is also what shownDepartmentId answers for an id
    // that is not in the list.
    std::vector<std::pair<QString, QString>> entries{{QString(), QStringLiteral("总部/暂不分组")}};
    for (const JsonObject& department : m_departments)
        entries.emplace_back(idOf(department), textOf(department, "name"));
    return entries;
}

QString PositionDialogModel::shownDepartmentId() const
{
    return departmentById(m_departments, m_departmentId) ? m_departmentId : QString();
}

void PositionDialogModel::setMember(const QString& id, bool on)
{
    if (on)
        m_members.insert(id);
    else
        m_members.remove(id);
}

QString PositionDialogModel::memberSubtitle(const JsonObject& user)
{
    QString role = textOf(user, "title");
    if (role.isEmpty())
        role = textOf(user, "role");
    if (role.isEmpty())
        role = QStringLiteral("员工");
    QString department = textOf(user, "department");
    if (department.isEmpty())
        department = QStringLiteral("未分组");
    return role + QStringLiteral(" · ") + department;
}

std::vector<std::pair<QString, QString>> PositionDialogModel::templateEntries() const
{
    std::vector<std::pair<QString, QString>> entries{
        {QString(), QStringLiteral("暂不授予业务能力")}};
    for (const JsonObject& family : m_templates) {
        const QString code = textOf(family, "code");
        const QString name = textOf(family, "name");
        entries.emplace_back(code, name.isEmpty() ? code : name);
    }
    return entries;
}

const JsonObject* PositionDialogModel::templateFor(const QString& code) const
{
    // The first family with the code wins. The pointer leads into m_templates and holds only as
    // long as that list is unchanged.
    for (const JsonObject& family : m_templates) {
        if (textOf(family, "code") == code)
            return &family;
    }
    return nullptr;
}

QString PositionDialogModel::shownTemplateCode() const
{
    // Affects only what is shown; result saves m_templateCode itself, so a code without a template
    // is kept.
    return selectedTemplate() ? m_templateCode : QString();
}

void PositionDialogModel::chooseTemplate(const QString& code)
{
    m_templateCode = code;
    const JsonObject* family = templateFor(code);
    // A new template replaces all modules, actions and the data scope, including choices made by
    // hand. An empty or unknown code leaves no modules, no actions and "self".
    m_modules = OrderedTextSet(family ? listOf(field(*family, "moduleIds")) : QStringList());
    m_actions.clear();
    // Each module starts with viewing and using; any other action has to be switched on through
    // setAction. A template with module "crm" gives "crm.view" and "crm.use".
    for (const QString& module : m_modules.items()) {
        m_actions.insert(module + QStringLiteral(".view"));
        m_actions.insert(module + QStringLiteral(".use"));
    }
    m_dataScope
        = family ? textOf(*family, "dataScope", QStringLiteral("self")) : QStringLiteral("self");
}

QStringList PositionDialogModel::dataScopeEntries() const
{
    const JsonObject* family = selectedTemplate();
    return allowedDataScopes(family ? textOf(*family, "dataScope", QStringLiteral("self"))
                                    : QStringLiteral("self"));
}

QString PositionDialogModel::shownDataScope() const
{
    const JsonObject* family = selectedTemplate();
    if (!family)
        return m_dataScope;
    const QString own = textOf(*family, "dataScope", QStringLiteral("self"));
    // A scope wider than the template allows is replaced by the template's own: with a
    // "department" template, "enterprise" becomes "department", while "assigned" is kept. As
    // result saves this value, the limit applies to the record too.
    const QStringList allowed = allowedDataScopes(own);
    if (allowed.contains(m_dataScope))
        return m_dataScope;
    // A template scope outside the known ones offers only "self".
    return allowed.contains(own) ? own : allowed.front();
}

QStringList PositionDialogModel::templateModules() const
{
    const JsonObject* family = selectedTemplate();
    return family ? listOf(field(*family, "moduleIds")) : QStringList();
}

void PositionDialogModel::setModule(const QString& module, bool on)
{
    if (on) {
        m_modules.insert(module);
        m_actions.insert(module + QStringLiteral(".view"));
        m_actions.insert(module + QStringLiteral(".use"));
        return;
    }
    m_modules.remove(module);
    // The dot is part of the prefix, so switching off "crm" removes "crm.view" but leaves
    // "crm2.view".
    const QString prefix = module + u'.';
    m_actions.removeIf([&prefix](const QString& action) { return action.startsWith(prefix); });
}

void PositionDialogModel::setAction(const QString& action, bool on)
{
    if (on)
        m_actions.insert(action);
    else
        m_actions.remove(action);
}

void PositionDialogModel::setSubject(const QString& id, bool on)
{
    if (on)
        m_subjectIds.insert(id);
    else
        m_subjectIds.remove(id);
}

void PositionDialogModel::setCategory(const QString& category, bool on)
{
    if (on)
        m_categories.insert(category);
    else
        m_categories.remove(category);
}

std::optional<JsonObject> PositionDialogModel::result() const
{
    const QString title = m_title.trimmed();
    // A blank title is the one input that prevents a record; the other fields fall back or are
    // saved as they are.
    if (title.isEmpty())
        return std::nullopt;
    const auto capacity = parseWholeNumber(QStringView(m_capacityText).trimmed());
    JsonObject resources;
    resources["subjectIds"] = jsonTextArray(m_subjectIds.items());
    resources["fileCategories"] = jsonTextArray(m_categories.items());
    resources["studentIds"] = jsonTextArray(splitStudentIds(m_studentText));
    // Taken once and written under both "actionIds" and "permissionIds", so the two keys cannot
    // differ and either can be read back by the constructor.
    const JsonArray actions = jsonTextArray(m_actions.items());
    JsonObject out;
    // One slot for each of the fourteen members below, so the object does not grow while it is
    // filled.
    out.reserve(14);
    out["title"] = fromQString(title);
    out["level"] = fromQString(m_level);
    // Text that is no whole number, and numbers below 1, become 1: "0" gives 1 and "12" gives 12.
    out["capacity"] = capacity && *capacity >= 1 ? *capacity : qint64(1);
    // A department that no longer exists is saved as empty, as is any department when the dialog
    // does not allow choosing one.
    out["departmentId"] = fromQString(m_allowDepartment ? shownDepartmentId() : QString());
    out["roleCatalogId"] = fromQString(m_roleId);
    // Family and responsibilities come from the role found in the catalog; without one they are
    // written empty, so the record has the same members either way.
    out["roleFamilyId"] = fromQString(m_role ? m_role->family_id : QString());
    out["responsibilities"] = jsonTextArray(m_role ? m_role->responsibilities : QStringList());
    out["capabilityTemplateCode"] = fromQString(m_templateCode);
    out["moduleIds"] = jsonTextArray(m_modules.items());
    out["actionIds"] = actions;
    out["permissionIds"] = actions;
    out["dataScope"] = fromQString(shownDataScope());
    out["resourceScope"] = std::move(resources);
    out["employeeIds"] = jsonTextArray(m_members.items());
    return out;
}

}  // namespace taliro::canvas
