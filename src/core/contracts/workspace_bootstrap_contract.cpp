/*
 * Derives flat rights keys (modules, permissions, scopes, role and position) from the nested
 * authorisation and identity maps of a bootstrap document, with fallbacks to other places in it,
 * and writes them back. The getters read m_map afresh, and writeCompatibleKeys is where they are
 * combined; both toCompatibleMap forms go through it. normalizeWorkspaceBootstrap runs this on a
 * whole map. normalizeWorkspaceSections runs it on a small map of the source sections, then stores
 * the results one section at a time.
 */
#include "core/contracts/workspace_bootstrap_contract.h"

#include "core/json/lenient.h"

namespace taliro {

namespace {

// The text form of `key` in `object` when present and not null.
std::optional<QString> textOf(const JsonObject* object, std::string_view key)
{
    if (!object)
        return std::nullopt;
    const JsonValue& value = field(*object, key);
    if (value.is_null())
        return std::nullopt;
    return taliro::textOf(value);
}

// A key with a null value counts as held, unlike in textOf, where null is the same as missing. The
// list getters need this to tell a list that was given, though empty, from one that was not.
bool holdsKey(const JsonObject* object, std::string_view key)
{
    return object && object->contains(key);
}

JsonArray toJsonArray(const QStringList& list)
{
    JsonArray array;
    array.reserve(static_cast<size_t>(list.size()));
    for (const QString& text : list)
        array.emplace_back(fromQString(text));
    return array;
}

}  // namespace

WorkspaceBootstrapContract WorkspaceBootstrapContract::fromJson(JsonObject map)
{
    return WorkspaceBootstrapContract(std::move(map));
}

QStringList WorkspaceBootstrapContract::strings(const JsonValue& value)
{
    QStringList out;
    if (const auto* array = value.if_array()) {
        for (const JsonValue& element : *array) {
            QString text = taliro::textOf(element);
            if (!text.isEmpty())
                out << std::move(text);
        }
    }
    return out;
}

const JsonObject* WorkspaceBootstrapContract::authorizationOrNull() const
{
    return objectOrNull(field(m_map, "workspaceAuthorization"));
}

const JsonObject* WorkspaceBootstrapContract::identityOrNull() const
{
    return objectOrNull(field(m_map, "workspaceIdentity"));
}

JsonObject WorkspaceBootstrapContract::authorization() const
{
    return asMap(field(m_map, "workspaceAuthorization"));
}

JsonObject WorkspaceBootstrapContract::identity() const
{
    return asMap(field(m_map, "workspaceIdentity"));
}

QStringList WorkspaceBootstrapContract::availableModules() const
{
    // An authorisation that holds the key decides, even with an empty or null list.
    if (const JsonObject* auth = authorizationOrNull(); holdsKey(auth, "moduleIds"))
        return strings(field(*auth, "moduleIds"));
    return strings(field(m_map, "availableModules"));
}

QStringList WorkspaceBootstrapContract::actionIds() const
{
    const JsonObject* auth = authorizationOrNull();
    return auth ? strings(field(*auth, "actionIds")) : QStringList();
}

// A later source is asked only when the earlier value is missing or null. A text that comes out
// empty is still an answer and is returned, so "assigned" is not a default for empty texts.
QString WorkspaceBootstrapContract::dataScope() const
{
    if (auto text = textOf(authorizationOrNull(), "dataScope"))
        return *text;
    if (auto text = textOf(objectOrNull(field(m_map, "roleProfile")), "dataScope"))
        return *text;
    return QStringLiteral("assigned");
}

JsonObject WorkspaceBootstrapContract::resourceScope() const
{
    const JsonObject* auth = authorizationOrNull();
    return auth ? asMap(field(*auth, "resourceScope")) : JsonObject();
}

QString WorkspaceBootstrapContract::roleCode() const
{
    if (auto text = textOf(identityOrNull(), "roleCode"))
        return *text;
    if (auto text = textOf(objectOrNull(field(m_map, "currentUser")), "role"))
        return *text;
    return {};
}

QString WorkspaceBootstrapContract::positionId() const
{
    return textOf(identityOrNull(), "positionId").value_or(QString());
}

// Without a family code in the identity this is the role, which may itself come from the user map:
// a document holding just {"currentUser": {"role": "teacher"}} gives "teacher".
QString WorkspaceBootstrapContract::positionFamilyCode() const
{
    if (auto text = textOf(identityOrNull(), "positionFamilyCode"))
        return *text;
    return roleCode();
}

QString WorkspaceBootstrapContract::positionName() const
{
    return textOf(identityOrNull(), "positionName").value_or(QString());
}

// As with the modules, an authorisation that holds the key decides even when its list is empty;
// the user's own list is read only when the key is absent.
QStringList WorkspaceBootstrapContract::subjectIds() const
{
    if (const JsonObject* auth = authorizationOrNull(); holdsKey(auth, "subjectIds"))
        return strings(field(*auth, "subjectIds"));
    const JsonObject* user = objectOrNull(field(m_map, "currentUser"));
    return user ? strings(field(*user, "subjectIds")) : QStringList();
}

void WorkspaceBootstrapContract::writeCompatibleKeys(JsonObject& target,
                                                     const WorkspaceBootstrapContract& source)
{
    // Everything is read from `source` before `target` changes: they may be the same map.
    const QStringList modules = source.availableModules();
    const QStringList actions = source.actionIds();
    const QString scope = source.dataScope();
    JsonObject resources = source.resourceScope();
    // An empty user map is treated like no user: the top-level keys are still written, but nothing
    // is added to the user.
    const bool userIsMap = [&] {
        const JsonObject* user = objectOrNull(field(source.m_map, "currentUser"));
        return user && !user->empty();
    }();
    QString role, positionId, familyCode, positionName;
    QStringList subjects;
    bool writeSubjects = false;
    if (userIsMap) {
        role = source.roleCode();
        positionId = source.positionId();
        familyCode = source.positionFamilyCode();
        positionName = source.positionName();
        subjects = source.subjectIds();
        // An empty list is written only when the authorisation holds the key, and then it replaces
        // the user's own subjects. Otherwise the user map keeps what it had.
        writeSubjects = !subjects.isEmpty() || holdsKey(source.authorizationOrNull(), "subjectIds");
    }

    const JsonArray permissions = toJsonArray(actions);
    const JsonString scopeText = fromQString(scope);
    // These four keys are written with or without a user, and even when their values are empty, so
    // readers find them in each normalised document.
    target["availableModules"] = toJsonArray(modules);
    target["permissions"] = permissions;
    target["dataScope"] = scopeText;
    target["resourceScope"] = resources;
    if (!userIsMap)
        return;

    // The user map is replaced as a whole, so it is taken out of the document instead of copied.
    JsonValue& slot = target["currentUser"];
    // The target is the source map or a copy of it, so the test made on the source's user holds
    // for this slot too and as_object finds a map.
    JsonObject user = std::move(slot.as_object());
    // An empty derived value leaves the user's existing key alone instead of blanking it.
    if (!role.isEmpty())
        user["role"] = fromQString(role);
    if (!positionId.isEmpty())
        user["positionId"] = fromQString(positionId);
    if (!familyCode.isEmpty())
        user["positionFamilyCode"] = fromQString(familyCode);
    if (!positionName.isEmpty())
        user["positionName"] = fromQString(positionName);
    if (writeSubjects)
        user["subjectIds"] = toJsonArray(subjects);
    // Inside the user map the data scope goes by another key than at the top level, where it is
    // "dataScope".
    user["permissionScope"] = scopeText;
    user["permissions"] = permissions;
    user["resourceScope"] = std::move(resources);
    slot = std::move(user);
}

JsonObject WorkspaceBootstrapContract::toCompatibleMap() const&
{
    JsonObject out = m_map;
    writeCompatibleKeys(out, *this);
    return out;
}

JsonObject WorkspaceBootstrapContract::toCompatibleMap() &&
{
    // Target and source are the same map here, which works only because writeCompatibleKeys
    // finishes reading before it writes.
    writeCompatibleKeys(m_map, *this);
    return std::move(m_map);
}

SectionedDocument normalizeWorkspaceSections(SectionedDocument document,
                                             const SectionedDocument* previous)
{
    // What the compatibility keys are read from: a few small sections, copied into one map.
    static constexpr std::string_view kSources[]
        = {"workspaceAuthorization", "workspaceIdentity", "availableModules", "roleProfile",
           "currentUser"};
    JsonObject sources;
    // Absent sections stay absent in the small map, so the getters take the same fallbacks as they
    // would on the whole document.
    for (const std::string_view key : kSources) {
        if (document.contains(key))
            sources[key] = document.field(key);
    }
    const JsonObject written
        = WorkspaceBootstrapContract::fromJson(std::move(sources)).toCompatibleMap();
    static constexpr std::string_view kWritten[]
        = {"availableModules", "permissions", "dataScope", "resourceScope", "currentUser"};
    for (const std::string_view key : kWritten) {
        const auto it = written.find(key);
        if (it == written.end())
            continue;  // a user that is no map is left as the document has it
        // The written values are built anew on each run, so they are compared by value; on a match
        // the earlier section pointer is put back in place of the new copy.
        const SectionPtr& before = previous ? previous->section(key) : SectionPtr();
        if (before && before->value() == it->value())
            document.set(key, before);
        else
            document.set(key, it->value());
    }
    return document;
}

JsonObject normalizeWorkspaceBootstrap(JsonValue document)
{
    // Moved, not assigned: the map keeps the memory the document's value came in (an
    // assignment across two resources copies the whole document).
    JsonObject map = document.is_object() ? std::move(document.get_object()) : JsonObject();
    // Input that is no object still gets the defaults: null becomes empty "availableModules" and
    // "permissions" lists, an empty "resourceScope" and "dataScope" set to "assigned".
    return WorkspaceBootstrapContract::fromJson(std::move(map)).toCompatibleMap();
}

}  // namespace taliro
