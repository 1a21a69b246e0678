/*
 * Reads identities and people out of the workspace document and builds the small requests that
 * change them. Who counts as the owner comes from one place, "ownerUserId" in "tenantSettings",
 * and the rename right, the identity labels and the member rows all compare against it. A row
 * takes its label from memberIdentityLabel, which takes the wording from identityLabel and its
 * defaults. Nothing is kept between calls, and apart from the positions handed to
 * removeMemberFromPositions nothing passed in is changed.
 */
#include "core/enterprise_canvas/organization_member_rules.h"

#include "core/api/path_segment.h"
#include "core/enterprise_catalog/enterprise_value_readers.h"
#include "core/text/text_cut.h"

namespace taliro::canvas {

namespace {

QString ownerIdOf(const SectionedDocument& document)
{
    return textOf(mapOf(field(document, "tenantSettings")), "ownerUserId");
}

QString nameOrAccount(const JsonObject& user)
{
    QString name = textOf(user, "name").trimmed();
    if (name.isEmpty())
        name = textOf(user, "account").trimmed();
    return name;
}

}  // namespace

bool canEditIdentityLabels(const SectionedDocument& document)
{
    const JsonObject& user = mapOf(field(document, "currentUser"));
    const QString id = textOf(user, "id");
    // Without this exit a user without an id would match a document without an owner, since both
    // read as empty text.
    if (id.isEmpty())
        return false;
    return id == ownerIdOf(document) || textOf(user, "role") == QLatin1String("platform_admin");
}

QString defaultIdentityLabel(const QString& key)
{
    if (key == QLatin1String("owner"))
        return QStringLiteral("企业主");
    if (key == QLatin1String("admin"))
        return QStringLiteral("企业管理员");
    return QStringLiteral("成员");
}

QString identityLabel(const SectionedDocument& document, const QString& key)
{
    const JsonObject& labels
        = mapOf(field(mapOf(field(document, "tenantSettings")), "identityLabels"));
    // Unknown keys are folded into "member" before the lookup, so the stored name and the default
    // agree: "guest" reads the "member" label and falls back to "成员".
    const QString stored = key == QLatin1String("owner") || key == QLatin1String("admin")
        ? key
        : QStringLiteral("member");
    const QString name = textOf(labels, stored.toStdString()).trimmed();
    return name.isEmpty() ? defaultIdentityLabel(stored) : name;
}

bool identityNamesValid(const QString& owner, const QString& admin, const QString& member)
{
    // Trimming comes before the comparison, so "主管" and "主管 " count as the same name and are
    // refused.
    const QString a = owner.trimmed(), b = admin.trimmed(), c = member.trimmed();
    return !a.isEmpty() && !b.isEmpty() && !c.isEmpty() && a != b && a != c && b != c;
}

JsonObject identityLabelsBody(const QString& owner, const QString& admin, const QString& member)
{
    JsonObject body;
    body["owner"] = fromQString(owner.trimmed());
    body["admin"] = fromQString(admin.trimmed());
    body["member"] = fromQString(member.trimmed());
    return body;
}

Records organizationMembers(const SectionedDocument& document)
{
    Records out;
    for (JsonObject& user : mapsOf(field(document, "users"))) {
        const QString role = textOf(user, "role");
        if (role == QLatin1String("student") || role == QLatin1String("parent")
            || role == QLatin1String("platform_admin"))
            continue;
        // The records come from mapsOf, not from the const document, so they can be moved out.
        out.push_back(std::move(user));
    }
    return out;
}

bool isOwner(const SectionedDocument& document, const JsonObject& user)
{
    return idOf(user) == ownerIdOf(document);
}

QString memberIdentityLabel(const SectionedDocument& document, const JsonObject& user)
{
    // The owner test comes first, so an owner whose role is "enterprise_admin" still gets the
    // owner's label.
    if (isOwner(document, user))
        return identityLabel(document, QStringLiteral("owner"));
    const QString role = textOf(user, "role");
    if (role == QLatin1String("enterprise_admin") || role == QLatin1String("admin")
        || role == QLatin1String("platform_admin"))
        return identityLabel(document, QStringLiteral("admin"));
    return identityLabel(document, QStringLiteral("member"));
}

MemberRow memberRow(const SectionedDocument& document, const JsonObject& user)
{
    MemberRow row;
    row.id = idOf(user);
    const QString shown = nameOrAccount(user);
    row.avatar = shown.isEmpty() ? QStringLiteral("?") : cutText(shown, 1, {});
    row.name = shown.isEmpty() ? row.id : shown;
    // Only the exact text "active" counts; a user without a status is shown as ended.
    const bool active = textOf(user, "status") == QLatin1String("active");
    row.detail
        = textOf(user, "title") + QStringLiteral(" · ") + memberIdentityLabel(document, user);
    if (!active)
        row.detail += QStringLiteral(" · 已解除任职");
    // The owner is tested before the status, so even an inactive owner gets the owner chip. An
    // active member who is not the owner matches neither branch and keeps the default
    // terminateButton with an empty chip.
    if (isOwner(document, user)) {
        row.end = MemberRow::End::ownerChip;
        row.chip = identityLabel(document, QStringLiteral("owner"));
    } else if (!active) {
        row.end = MemberRow::End::disabledChip;
        row.chip = QStringLiteral("已停用");
    }
    return row;
}

QString memberDisplayName(const JsonObject& user)
{
    const QString shown = nameOrAccount(user);
    return shown.isEmpty() ? idOf(user).trimmed() : shown;
}

std::optional<QString> userPath(const QString& id)
{
    const auto segment = encodePathSegment(id);
    if (!segment)
        return std::nullopt;
    return QStringLiteral("/api/users/") + *segment;
}

JsonObject terminationBody()
{
    // The status "disabled" is also one that keeps a user out of the position dialog's assignable
    // members.
    JsonObject body;
    body["status"] = "disabled";
    body["terminationReason"] = "enterprise_admin_terminated";
    return body;
}

void removeMemberFromPositions(Records& nodes, const QString& memberId)
{
    for (JsonObject& node : nodes) {
        JsonArray kept;
        for (const QString& id : listOf(field(node, "employeeIds"))) {
            if (id != memberId)
                kept.emplace_back(fromQString(id));
        }
        // The list is written back for each position, whether or not the member was on it, so ids
        // stored as numbers become texts here too.
        node["employeeIds"] = std::move(kept);
    }
}

}  // namespace taliro::canvas
