#pragma once

// The organisation's identities and the tenure of its people, as read from the workspace
// document: who may rename the identities, the names, the members list and its rows, and the
// requests that rename the identities and end a tenure.

#include "core/enterprise_canvas/canvas_geometry.h"
#include "core/json/json.h"

#include <QString>

#include <optional>

namespace taliro::canvas {

// The current user's id is not empty and is the tenant's owner, or the user is a platform
// administrator.
bool canEditIdentityLabels(const SectionedDocument& document);
// The configured name of "owner", "admin" or "member" (other keys: the member's), trimmed, or
// its default.
QString identityLabel(const SectionedDocument& document, const QString& key);
QString defaultIdentityLabel(const QString& key);
// True when the three trimmed names are non-empty and different.
bool identityNamesValid(const QString& owner, const QString& admin, const QString& member);
JsonObject identityLabelsBody(const QString& owner, const QString& admin, const QString& member);

// The users without students, parents and platform administrators, in order.
Records organizationMembers(const SectionedDocument& document);
bool isOwner(const SectionedDocument& document, const JsonObject& user);
QString memberIdentityLabel(const SectionedDocument& document, const JsonObject& user);

struct MemberRow
{
    enum class End { ownerChip, disabledChip, terminateButton };
    QString id;
    QString avatar;
    QString name;
    QString detail;
    End end = End::terminateButton;
    QString chip;
};
MemberRow memberRow(const SectionedDocument& document, const JsonObject& user);

// "name", else "account", else the id, trimmed.
QString memberDisplayName(const JsonObject& user);
// "/api/users/<id>" with the id as one encoded segment; nothing for an empty, "." or ".." id.
std::optional<QString> userPath(const QString& id);
JsonObject terminationBody();
// Every position's "employeeIds" as texts without empty entries and without `memberId`.
void removeMemberFromPositions(Records& nodes, const QString& memberId);

}  // namespace taliro::canvas
