/*
 * Builds the customer, approval and schedule lists from the workspace document. Each plan function
 * gathers entries from one or more sections, pairs them with a row function and sets the title,
 * count and empty text; the matching list function returns the content of that plan. Rows point at
 * entries inside the document, so it has to outlive them.
 */
#include "core/workspace_pages/enterprise_rows.h"

#include "core/json/lenient.h"
#include "core/workspace_pages/workspace_reading.h"

#include <QHash>

namespace taliro::workspace_pages {

namespace {

// The text form of `key` read as a whole decimal integer with an optional sign; anything else
// (missing, a fraction such as "2.0", letters) is 0.
qint64 wholeCount(const JsonObject& entry, std::string_view key)
{
    bool ok = false;
    const qint64 number = valueForm(entry, {key}).toLongLong(&ok, 10);
    // Text beyond the 64-bit range also clears ok and counts as 0, while "-3" is kept as a
    // negative number.
    return ok ? number : 0;
}

WorkspaceRow customerRow(const JsonObject& customer)
{
    WorkspaceRow row;
    row.icon = RowIcon::people;
    row.title = text(customer, {"name", "customerName", "displayName", "account"},
                     QStringLiteral("未命名客户"));
    row.subtitle = parts(customer, {"companyName", "phone", "statusLabel", "status"});
    row.entry = &customer;
    return row;
}

WorkspaceRow handoffRow(const JsonObject& handoff)
{
    const JsonObject& owner = mapOf(field(handoff, "owner"));
    const JsonObject& inviter = mapOf(field(handoff, "inviter"));
    WorkspaceRow row;
    row.icon = RowIcon::tree;
    row.title = QStringLiteral("邀请交接 · ")
        + text(handoff, {"studentName"}, QStringLiteral("未命名客户"));
    // All four segments are written whatever the handoff contains. Placeholders fill in for a
    // missing owner or inviter, so the line keeps its shape.
    row.subtitle = QStringLiteral("归属：") + text(owner, {"name"}, QStringLiteral("待确认"))
        + QStringLiteral(" · ") + text(owner, {"positionName"}, QStringLiteral("岗位待确认"))
        + QStringLiteral("｜邀请：") + text(inviter, {"name"}, QStringLiteral("历史邀请人"))
        + QStringLiteral("｜匹配：") + handoffMatchLabel(handoff) + QStringLiteral("｜财务：")
        + handoffFinanceLabel(handoff);
    row.entry = &handoff;
    return row;
}

bool isCustomerUser(const JsonObject& user)
{
    // Lowercased first, so "Client" matches. The comparison is with the whole word, so
    // "customer_vip" does not.
    const QString role = text(user, {"role", "userType"}).toLower();
    return role == QLatin1String("customer") || role == QLatin1String("client")
        || role == QLatin1String("guest");
}

}  // namespace

QString handoffMatchLabel(const JsonObject& handoff)
{
    const QString status = valueForm(handoff, {"matchStatus"});
    if (status == QLatin1String("accepted"))
        return QStringLiteral("已建立");
    if (status == QLatin1String("pending") || status.isEmpty())
        return QStringLiteral("待建立");
    if (status == QLatin1String("rejected"))
        return QStringLiteral("已拒绝");
    return status;
}

// The order of the tests decides the label, with pending payments ahead of confirmed ones. Pending
// 2, confirmed 1 and orders 3 give "2 笔待确认"; once pending is 0, the same handoff gives "1/3 笔已确认".
QString handoffFinanceLabel(const JsonObject& handoff)
{
    const qint64 pending = wholeCount(handoff, "financePendingCount");
    const qint64 confirmed = wholeCount(handoff, "financeConfirmedCount");
    const qint64 orders = wholeCount(handoff, "orderCount");
    if (pending > 0)
        return QString::number(pending) + QStringLiteral(" 笔待确认");
    if (confirmed > 0)
        return QString::number(confirmed) + u'/' + QString::number(orders)
            + QStringLiteral(" 笔已确认");
    // Reached only when neither pending nor confirmed is above 0. A negative order count lands
    // here too.
    if (orders < 1)
        return QStringLiteral("暂无订单");
    return QString::number(orders) + QStringLiteral(" 笔处理中");
}

WorkspaceListPlan customerPlan(const SectionedDocument& document)
{
    const auto handoffs = maps(field(document, "customerInvitationHandoffs"));
    std::vector<const JsonObject*> customers;
    // The sections are joined in this order without comparing entries, so a customer stored in two
    // of them gives two rows and is counted twice.
    for (const auto key : {"customers", "crmCustomers", "customerRecords"}) {
        const auto list = maps(field(document, key));
        customers.insert(customers.end(), list.begin(), list.end());
    }
    // Users stand in only when all three sections yield nothing; a single entry in one of them
    // keeps the user list out.
    if (customers.empty()) {
        for (const auto* user : maps(field(document, "users"))) {
            if (isCustomerUser(*user))
                customers.push_back(user);
        }
    }
    WorkspaceListPlan plan;
    plan.title = QStringLiteral("客户");
    plan.subtitle = QString::number(customers.size()) + QStringLiteral(" 位客户 · ")
        + QString::number(handoffs.size()) + QStringLiteral(" 条邀请交接");
    plan.emptyText = QStringLiteral("暂无客户记录");
    plan.entries.reserve(customers.size() + handoffs.size());
    plan.add(customers, customerRow);
    plan.add(handoffs, handoffRow);
    return plan;
}

WorkspaceListContent customerList(const SectionedDocument& document)
{
    return customerPlan(document).content();
}

WorkspaceListPlan approvalPlan(const SectionedDocument& document)
{
    // The row function below shares ownership of this map, so the names stay alive if the plan
    // calls it after this function has returned, and copying the function does not copy the map.
    auto templateNames = std::make_shared<QHash<QString, QString>>();
    for (const auto* entry : maps(field(document, "approvalTemplates")))
        templateNames->insert(valueForm(*entry, {"id"}),
                              text(*entry, {"name", "title"}, QStringLiteral("审批")));

    const auto approvals = maps(field(document, "approvals"));
    WorkspaceListPlan plan;
    plan.title = QStringLiteral("审批");
    plan.subtitle = QString::number(approvals.size()) + QStringLiteral(" 条审批记录");
    plan.emptyText = QStringLiteral("暂无审批记录");
    plan.add(approvals, [templateNames](const JsonObject& approval) {
        // The template's name is only a fallback. An approval with templateId "t1" and no title,
        // name or scene shows the name of template t1, or "审批申请" when no template has that id.
        const auto found = templateNames->constFind(valueForm(approval, {"templateId"}));
        const QString fallback
            = found != templateNames->constEnd() ? *found : QStringLiteral("审批申请");
        WorkspaceRow row;
        row.icon = RowIcon::approval;
        row.title = text(approval, {"title", "name", "scene"}, fallback);
        row.subtitle = parts(approval, {"requesterName", "statusLabel", "status", "createdAt"});
        row.entry = &approval;
        return row;
    });
    return plan;
}

WorkspaceListContent approvalList(const SectionedDocument& document)
{
    return approvalPlan(document).content();
}

WorkspaceListPlan schedulePlan(const SectionedDocument& document)
{
    WorkspaceListPlan plan;
    plan.title = QStringLiteral("日程");
    plan.emptyText = QStringLiteral("暂无日程");
    // Availability entries are added ahead of meetings, and nothing here sorts the two kinds
    // together by time.
    plan.add(maps(field(document, "teacherAvailability")), [](const JsonObject& entry) {
        WorkspaceRow row;
        row.icon = RowIcon::calendar;
        row.title = text(entry, {"teacherName", "userName", "name"}, QStringLiteral("日程"));
        row.subtitle = parts(entry, {"date", "startAt", "endAt", "availableTime", "status"});
        row.entry = &entry;
        return row;
    });
    plan.add(maps(field(document, "meetingRecords")), [](const JsonObject& entry) {
        WorkspaceRow row;
        row.icon = RowIcon::videoCall;
        row.title = text(entry, {"title", "meetingTitle", "roomName"}, QStringLiteral("会议日程"));
        row.subtitle = parts(entry, {"startedAt", "endedAt", "status"});
        row.entry = &entry;
        return row;
    });
    // Counted after both additions so that it covers both kinds: 4 availability entries and 2
    // meetings give "6 条日程".
    plan.subtitle = QString::number(plan.entries.size()) + QStringLiteral(" 条日程");
    return plan;
}

WorkspaceListContent scheduleList(const SectionedDocument& document)
{
    return schedulePlan(document).content();
}

}  // namespace taliro::workspace_pages
