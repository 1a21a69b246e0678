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

WorkspaceListContent contactList(const SectionedDocument& document)
{
    WorkspaceListContent content;
    content.title = QStringLiteral("通讯录");
    content.emptyText = QStringLiteral("暂无数据");
    const std::size_t users = appendRows(content.rows, field(document, "users"), contactUserRow);
    const std::size_t groups
        = appendRows(content.rows, field(document, "serviceGroups"), contactGroupRow);
    content.subtitle = QString::number(users) + QStringLiteral(" 位成员 · ")
        + QString::number(groups) + QStringLiteral(" 个服务群");
    return content;
}

}  // namespace taliro::workspace_pages
