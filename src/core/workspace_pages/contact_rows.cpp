/*
 * Builds the contacts list by adding users and then service groups to one plan, each with its own
 * row function; contactList returns the content of that plan.
 */
#include "core/workspace_pages/contact_rows.h"

#include "core/json/lenient.h"
#include "core/workspace_pages/workspace_reading.h"

namespace taliro::workspace_pages {

WorkspaceRow contactUserRow(const JsonObject& user)
{
    WorkspaceRow row;
    row.icon = RowIcon::person;
    row.title = displayName(user);
    row.subtitle
        = joinNonEmpty({textValue(field(user, "departmentName")),
                        textValue(field(user, "positionName")), textValue(field(user, "roleName"))},
                       QStringLiteral(" · "));
    // The row keeps a pointer to the entry and no copy, so the document has to outlive the row.
    row.entry = &user;
    return row;
}

WorkspaceRow contactGroupRow(const JsonObject& group)
{
    WorkspaceRow row;
    row.icon = RowIcon::groups;
    row.title = valueForm(group, {"name", "title"}, QStringLiteral("服务群"));
    row.subtitle = QStringLiteral("服务群");
    row.entry = &group;
    return row;
}

WorkspaceListPlan contactPlan(const SectionedDocument& document)
{
    WorkspaceListPlan plan;
    plan.title = QStringLiteral("通讯录");
    plan.emptyText = QStringLiteral("暂无数据");
    const std::size_t users = plan.add(maps(field(document, "users")), contactUserRow);
    const std::size_t groups = plan.add(maps(field(document, "serviceGroups")), contactGroupRow);
    // Written last because the counts come back from the two add() calls: 12 users and 3 groups
    // give "12 位成员 · 3 个服务群".
    plan.subtitle = QString::number(users) + QStringLiteral(" 位成员 · ") + QString::number(groups)
        + QStringLiteral(" 个服务群");
    return plan;
}

WorkspaceListContent contactList(const SectionedDocument& document)
{
    return contactPlan(document).content();
}

}  // namespace taliro::workspace_pages
