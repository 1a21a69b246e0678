/*
 * Builds a sample organisation chart as JSON from constant tables and adds it to a document the
 * caller owns. Departments are rectangles on a canvas, positions sit on a grid inside them, and
 * channels are directed links between positions. addDemoArchitecture() turns the three tables into
 * the arrays of "enterpriseArchitecture", then adds a version list and sample channel runs. The
 * tables refer to one another by plain string ids that nothing checks at run time, and the runs
 * name channels by numbers that come from the order of the channel table, so rows cannot be moved
 * freely.
 */
#include "demo_architecture.h"

#include <QString>

#include <array>
#include <vector>

namespace taliro::platformsim {

namespace {

// A rectangle on the canvas. Its x and y are the top left corner from which the places of its
// positions are computed, so moving a department here moves its positions with it. The strings are
// pointers to literals, and nothing has to free them.
struct Department
{
    const char* id;
    const char* name;
    double x, y, width, height;
    const char* color;
};

// One job on the chart, which may have several holders. The column and row are turned into canvas
// coordinates when the node is built, and the first letter of the level decides its permissions
// and data scope.
struct Position
{
    const char* id;
    const char* title;
    const char* role;
    const char* family;
    const char* level;
    const char* department;  // "" for headquarters
    int column, row;  // grid place inside the department
    // How many people the position is meant to hold. No row of the table lists more employees than
    // this; "pos-math", for example, has room for 4 and lists 2. An empty employee list is a
    // vacant position.
    int capacity;
    std::vector<const char*> employees;
};

// A directed link from one position to another, with the side of each box where the line is
// attached. Two positions may be joined by several channels, so source and target together do not
// identify one; the number given when the edge is built does.
struct Channel
{
    const char* source;
    const char* target;
    const char* sourcePort;
    const char* targetPort;
    // The kind of channel, written to the edge both as "channelCatalogId" and as "templateCode".
    // It is not unique: "approval_refund" is used by the customer service lead and by a course
    // consultant.
    const char* catalogId;
    const char* categoryId;
    const char* category;
    const char* label;
    const char* color;
};

// The rectangles do not overlap, and a gap of 120 separates neighbours side by side: the market
// department ends at 120 + 1180 = 1300 and the teaching centre starts at 1420. When one is widened
// or made taller, its neighbours have to move too. The array size must follow the number of rows,
// because a size that is too large would leave blank departments at the end without a compile
// error.
const std::array<Department, 7> kDepartments{{
    {"dept-gm", "总经办", 120, 80, 1180, 330, "#7C3AED"},
    {"dept-market", "市场招生部", 120, 540, 1180, 520, "#2563EB"},
    {"dept-teaching", "教学中心", 1420, 540, 1480, 700, "#059669"},
    {"dept-academic", "教务部", 3020, 540, 880, 520, "#0891B2"},
    {"dept-service", "客户服务部", 120, 1180, 1180, 360, "#EA580C"},
    {"dept-finance", "财务部", 3020, 1180, 880, 520, "#DB2777"},
    {"dept-hr", "人力行政部", 1420, 1360, 1480, 340, "#CA8A04"},
}};

// Finds a department by a linear search over the table and returns a pointer into it, which stays
// valid for the whole run. An id that is not in the table gives nullptr. The texts are compared
// through QLatin1String because == on two const char* would compare addresses.
const Department* departmentOf(const char* id)
{
    for (const Department& d : kDepartments) {
        if (QLatin1String(d.id) == QLatin1String(id))
            return &d;
    }
    return nullptr;
}

// Returns a new list on each call, in the order in which the nodes are written. Channels find a
// position by its id, so reordering the rows is harmless, but renaming an id means changing it in
// channels() as well. Each department named here has to be in kDepartments, since the node takes
// its place and department name from there.
std::vector<Position> positions()
{
    // The three numbers in a row are column, row and capacity, in that order: 0, 1, 4 for
    // "pos-math" means first column, second row, room for four. No two positions of a department
    // share a column and row, which would put them on the same spot.
    return {
        {"pos-ceo",
         "总经理",
         "mgmt_general_manager",
         "management",
         "A1",
         "dept-gm",
         0,
         0,
         1,
         {"u-admin"}},
        {"pos-vp",
         "副总经理",
         "mgmt_deputy_general_manager",
         "management",
         "A2",
         "dept-gm",
         1,
         0,
         1,
         {"u-1002"}},
        {"pos-principal",
         "校区校长",
         "mgmt_campus_principal",
         "management",
         "A2",
         "dept-gm",
         2,
         0,
         1,
         {}},
        {"pos-sales-director",
         "招生总监",
         "sales_director",
         "sales",
         "A2",
         "dept-market",
         0,
         0,
         1,
         {"u-1003"}},
        {"pos-channel",
         "渠道经理",
         "sales_channel_manager",
         "sales",
         "B1",
         "dept-market",
         1,
         0,
         1,
         {}},
        {"pos-marketing",
         "市场专员",
         "sales_marketing_specialist",
         "sales",
         "B2",
         "dept-market",
         2,
         0,
         2,
         {}},
        {"pos-consultant-a",
         "课程顾问（初中）",
         "sales_course_consultant",
         "sales",
         "B2",
         "dept-market",
         0,
         1,
         3,
         {"u-1004"}},
        {"pos-consultant-b",
         "课程顾问（高中）",
         "sales_course_consultant",
         "sales",
         "B2",
         "dept-market",
         1,
         1,
         3,
         {}},
        {"pos-front-desk",
         "前台接待",
         "svc_front_desk",
         "service",
         "B2",
         "dept-market",
         2,
         1,
         1,
         {}},
        {"pos-academic-director",
         "教学总监",
         "teach_academic_director",
         "teaching",
         "A2",
         "dept-teaching",
         1,
         0,
         1,
         {"u-1005"}},
        {"pos-planner",
         "学业规划师",
         "teach_fulltime_teacher",
         "teaching",
         "B1",
         "dept-teaching",
         3,
         0,
         2,
         {"u-1006"}},
        {"pos-math",
         "数学教师",
         "teach_fulltime_teacher",
         "teaching",
         "B2",
         "dept-teaching",
         0,
         1,
         4,
         {"u-1007", "u-1008"}},
        {"pos-english",
         "英语教师",
         "teach_fulltime_teacher",
         "teaching",
         "B2",
         "dept-teaching",
         1,
         1,
         4,
         {"u-1009"}},
        {"pos-physics",
         "物理教师",
         "teach_parttime_teacher",
         "teaching",
         "B2",
         "dept-teaching",
         2,
         1,
         2,
         {"u-1010"}},
        {"pos-chinese",
         "语文教师",
         "teach_parttime_teacher",
         "teaching",
         "B2",
         "dept-teaching",
         3,
         1,
         2,
         {}},
        {"pos-assistant",
         "助教",
         "teach_teaching_assistant",
         "teaching",
         "B2",
         "dept-teaching",
         0,
         2,
         3,
         {}},
        {"pos-quality",
         "教学质检专员",
         "teach_teaching_assistant",
         "teaching",
         "B1",
         "dept-teaching",
         2,
         2,
         1,
         {}},
        {"pos-academic-affairs",
         "教务主管",
         "ops_academic_affairs",
         "operations",
         "B1",
         "dept-academic",
         0,
         0,
         1,
         {}},
        {"pos-scheduler",
         "排课专员",
         "ops_academic_affairs",
         "operations",
         "B2",
         "dept-academic",
         1,
         0,
         2,
         {}},
        {"pos-homeroom",
         "班主任",
         "ops_academic_affairs",
         "operations",
         "B2",
         "dept-academic",
         0,
         1,
         4,
         {"u-1011", "u-1012"}},
        {"pos-service-lead",
         "客服主管",
         "svc_customer_service_lead",
         "service",
         "B1",
         "dept-service",
         0,
         0,
         1,
         {}},
        {"pos-service",
         "客服专员",
         "svc_customer_service",
         "service",
         "B2",
         "dept-service",
         1,
         0,
         3,
         {}},
        {"pos-parent-care",
         "家长回访专员",
         "svc_customer_service",
         "service",
         "B2",
         "dept-service",
         2,
         0,
         2,
         {}},
        {"pos-finance-manager",
         "财务经理",
         "fin_finance_manager",
         "finance",
         "A2",
         "dept-finance",
         0,
         0,
         1,
         {"u-1013"}},
        {"pos-accountant", "会计", "fin_accountant", "finance", "B1", "dept-finance", 1, 0, 1, {}},
        {"pos-cashier", "出纳", "fin_cashier", "finance", "B2", "dept-finance", 0, 1, 1, {}},
        {"pos-payroll",
         "薪酬核算专员",
         "fin_payroll_specialist",
         "finance",
         "B2",
         "dept-finance",
         1,
         1,
         1,
         {}},
        {"pos-hr",
         "人事专员",
         "ops_hr_specialist",
         "operations",
         "B2",
         "dept-hr",
         0,
         0,
         1,
         {"u-1014"}},
        {"pos-admin",
         "行政专员",
         "ops_admin_specialist",
         "operations",
         "B2",
         "dept-hr",
         1,
         0,
         1,
         {}},
        {"pos-it", "信息化专员", "ops_it_specialist", "operations", "B2", "dept-hr", 2, 0, 1, {}},
        {"pos-ops",
         "运营经理",
         "ops_operations_manager",
         "operations",
         "A2",
         "dept-hr",
         3,
         0,
         1,
         {}},
    };
}

// Management runs from the manager's bottom port (its members) to the subordinate's top port.
Channel manage(const char* subordinate, const char* manager)
{
    // The arguments read as "this one is managed by that one", while the channel runs the other
    // way, so they are swapped here: manage("pos-vp", "pos-ceo") gives the source "pos-ceo" and
    // the target "pos-vp".
    return {manager,
            subordinate,
            "bottom",
            "top",
            "org_direct_management",
            "organization_management",
            "management",
            "直属管理",
            "#7488FF"};
}

// Lists the channels in the order that gives them their numbers, management first and business
// after it. The first row becomes "edge-001". Adding, removing or moving a row renumbers the rows
// behind it, and the sample runs refer to those numbers.
std::vector<Channel> channels()
{
    // These 30 rows form a tree: each position except "pos-ceo" appears once as a subordinate, so
    // it has exactly one direct manager. A new position needs a row here to hang on the tree, and
    // that row shifts the numbers of the business channels.
    std::vector<Channel> out{
        manage("pos-vp", "pos-ceo"),
        manage("pos-principal", "pos-ceo"),
        manage("pos-sales-director", "pos-vp"),
        manage("pos-academic-director", "pos-principal"),
        manage("pos-academic-affairs", "pos-principal"),
        manage("pos-service-lead", "pos-vp"),
        manage("pos-finance-manager", "pos-ceo"),
        manage("pos-ops", "pos-vp"),
        manage("pos-channel", "pos-sales-director"),
        manage("pos-marketing", "pos-sales-director"),
        manage("pos-consultant-a", "pos-sales-director"),
        manage("pos-consultant-b", "pos-sales-director"),
        manage("pos-front-desk", "pos-sales-director"),
        manage("pos-planner", "pos-academic-director"),
        manage("pos-math", "pos-academic-director"),
        manage("pos-english", "pos-academic-director"),
        manage("pos-physics", "pos-academic-director"),
        manage("pos-chinese", "pos-academic-director"),
        manage("pos-assistant", "pos-academic-director"),
        manage("pos-quality", "pos-academic-director"),
        manage("pos-scheduler", "pos-academic-affairs"),
        manage("pos-homeroom", "pos-academic-affairs"),
        manage("pos-service", "pos-service-lead"),
        manage("pos-parent-care", "pos-service-lead"),
        manage("pos-accountant", "pos-finance-manager"),
        manage("pos-cashier", "pos-finance-manager"),
        manage("pos-payroll", "pos-finance-manager"),
        manage("pos-hr", "pos-ops"),
        manage("pos-admin", "pos-ops"),
        manage("pos-it", "pos-ops"),
    };
    // Channels for the daily work, which may cross departments and run in parallel with a
    // management line. Reports and approvals go from the lower position to the higher one, against
    // the direction of management. The group headings are for the reader; the numbering runs
    // straight through them.
    const std::vector<Channel> business{
        // Reports up the line.
        {"pos-sales-director", "pos-vp", "right", "left", "work_weekly_report", "work_report",
         "report", "工作周报", "#52DDFF"},
        {"pos-academic-director", "pos-principal", "right", "left", "work_weekly_report",
         "work_report", "report", "工作周报", "#52DDFF"},
        {"pos-consultant-a", "pos-sales-director", "right", "left", "work_daily_report",
         "work_report", "report", "工作日报", "#52DDFF"},
        // Approvals.
        {"pos-consultant-a", "pos-sales-director", "right", "left", "approval_discount",
         "approval_flow", "approval", "优惠审批", "#FFB45F"},
        {"pos-consultant-b", "pos-sales-director", "right", "left", "approval_discount",
         "approval_flow", "approval", "优惠审批", "#FFB45F"},
        {"pos-service-lead", "pos-finance-manager", "right", "left", "approval_refund",
         "approval_flow", "approval", "退费审批", "#FFB45F"},
        {"pos-scheduler", "pos-academic-affairs", "right", "left", "schedule_change_approval",
         "approval_flow", "approval", "调课审批", "#FFB45F"},
        {"pos-ops", "pos-ceo", "right", "left", "approval_budget", "approval_flow", "approval",
         "预算审批", "#FFB45F"},
        {"pos-hr", "pos-ops", "right", "left", "approval_leave", "approval_flow", "approval",
         "请假审批", "#FFB45F"},
        // Handoffs.
        {"pos-channel", "pos-consultant-a", "right", "left", "lead_handoff", "service_handoff",
         "collaboration", "线索移交", "#3FE2A7"},
        {"pos-marketing", "pos-consultant-b", "right", "left", "lead_handoff", "service_handoff",
         "collaboration", "线索移交", "#3FE2A7"},
        {"pos-front-desk", "pos-consultant-b", "right", "left", "lead_handoff", "service_handoff",
         "collaboration", "线索移交", "#3FE2A7"},
        {"pos-consultant-a", "pos-planner", "right", "left", "student_plan_handoff",
         "service_handoff", "collaboration", "学员交接", "#3FE2A7"},
        {"pos-planner", "pos-homeroom", "right", "left", "student_plan_handoff", "service_handoff",
         "collaboration", "学员交接", "#3FE2A7"},
        {"pos-math", "pos-homeroom", "right", "left", "lesson_feedback_handoff", "service_handoff",
         "collaboration", "课后反馈", "#3FE2A7"},
        {"pos-english", "pos-homeroom", "right", "left", "lesson_feedback_handoff",
         "service_handoff", "collaboration", "课后反馈", "#3FE2A7"},
        {"pos-homeroom", "pos-parent-care", "bottom", "right", "parent_feedback_report",
         "work_report", "report", "家长反馈报告", "#52DDFF"},
        {"pos-service", "pos-homeroom", "right", "bottom", "service_ticket_handoff",
         "service_handoff", "collaboration", "服务工单", "#B77CFF"},
        {"pos-quality", "pos-math", "top", "bottom", "teaching_quality_review", "collaboration",
         "collaboration", "教学质检", "#3FE2A7"},
        {"pos-quality", "pos-english", "top", "bottom", "teaching_quality_review", "collaboration",
         "collaboration", "教学质检", "#3FE2A7"},
        {"pos-academic-director", "pos-assistant", "left", "top", "collab_task_assign",
         "collaboration", "collaboration", "协作任务", "#3FE2A7"},
        // Finance: one bundle of three between the consultant and the cashier's manager.
        {"pos-consultant-b", "pos-finance-manager", "bottom", "left", "finance_payment_request",
         "finance_settlement", "finance", "付款申请", "#F472B6"},
        {"pos-consultant-b", "pos-finance-manager", "bottom", "left", "finance_settlement_report",
         "finance_settlement", "finance", "收入结算", "#F472B6"},
        {"pos-consultant-b", "pos-finance-manager", "bottom", "left", "approval_refund",
         "approval_flow", "approval", "退费审批", "#FFB45F"},
        {"pos-accountant", "pos-finance-manager", "right", "left", "finance_settlement_report",
         "finance_settlement", "finance", "收入结算", "#F472B6"},
        {"pos-payroll", "pos-hr", "left", "right", "finance_payment_request", "finance_settlement",
         "finance", "付款申请", "#F472B6"},
        {"pos-cashier", "pos-accountant", "right", "left", "finance_settlement_report",
         "finance_settlement", "finance", "收入结算", "#F472B6"},
        // Data.
        {"pos-channel", "pos-sales-director", "top", "bottom", "data_channel_report", "data_report",
         "data", "渠道数据报表", "#52DDFF"},
        {"pos-scheduler", "pos-homeroom", "bottom", "top", "data_hours_report", "data_report",
         "data", "课时数据报表", "#52DDFF"},
        {"pos-ops", "pos-vp", "top", "bottom", "data_operation_report", "data_report", "data",
         "运营数据报表", "#52DDFF"},
        {"pos-it", "pos-academic-affairs", "right", "bottom", "dept_data_sync", "data_sync", "data",
         "部门数据同步", "#52DDFF"},
        {"pos-it", "pos-finance-manager", "right", "bottom", "dept_data_sync", "data_sync", "data",
         "部门数据同步", "#52DDFF"},
        {"pos-service-lead", "pos-vp", "right", "bottom", "data_operation_report", "data_report",
         "data", "运营数据报表", "#52DDFF"},
    };
    // Appended behind the 30 management rows, so the first business channel is number 31, the
    // weekly report of the sales director.
    out.insert(out.end(), business.begin(), business.end());
    return out;
}

}  // namespace

// Works in a fixed order: tenant settings first, then the chart, then the versions and runs that
// refer to it. Values already in the document are kept, apart from tenant settings that are not an
// object.
void addDemoArchitecture(JsonObject& document)
{
    // A missing or non-object "tenantSettings" is replaced with an empty object, so the defaults
    // below have somewhere to go. The reference points into the document and is used before
    // further keys are added to it.
    JsonObject& settings = document["tenantSettings"].is_object()
        ? document["tenantSettings"].get_object()
        : (document["tenantSettings"] = JsonObject()).get_object();
    // The two defaults are filled in separately, so a document that sets one of them still gets
    // the other. This happens before the early return and therefore also for a document that
    // brings its own chart.
    if (!settings.contains("tenantType"))
        settings["tenantType"] = "k12_tutoring";
    if (!settings.contains("ownerUserId"))
        settings["ownerUserId"] = "u-admin";
    // Any value under this key counts as a chart, and the function then leaves out the versions
    // and runs as well. The sample runs name edges built below, which another chart need not have.
    // It also makes a second call on the same document change nothing.
    if (document.contains("enterpriseArchitecture"))
        return;

    JsonArray departments;
    for (const Department& d : kDepartments) {
        departments.emplace_back(JsonObject{{"id", d.id},
                                            {"name", d.name},
                                            {"x", d.x},
                                            {"y", d.y},
                                            {"width", d.width},
                                            {"height", d.height},
                                            {"color", d.color}});
    }
    JsonArray nodes;
    for (const Position& p : positions()) {
        // The result is used without a test, which relies on each row of positions() naming a
        // department from the table.
        const Department* d = departmentOf(p.department);
        // A vacant position gets an empty array, so "employeeIds" is present on each node.
        JsonArray employees;
        for (const char* e : p.employees)
            employees.emplace_back(e);
        // Columns are 330 apart and start 48 inside the left edge of the department; the three
        // positions of "dept-gm" are moved 40 further right. "pos-vp" in column 1 gets 120 + 48 +
        // 330 + 40 = 538.
        const double x = d->x + 48 + 330.0 * p.column
            + (QLatin1String(p.department) == QLatin1String("dept-gm") ? 40 : 0);
        // Rows are 168 apart and start 72 below the top edge of the department. "pos-math" in row
        // 1 gets 540 + 72 + 168 = 780.
        const double y = d->y + 72 + 168.0 * p.row;
        JsonArray permissions;
        permissions.emplace_back("organization.view");
        // Levels that begin with A, here A1 and A2, may review approvals, and the same test below
        // gives them the "enterprise" data scope. "pos-finance-manager" at A2 gets both, while
        // "pos-accountant" at B1 may only view the organisation and keeps the "department" scope.
        if (QLatin1String(p.level).startsWith(u'A'))
            permissions.emplace_back("approval.review");
        nodes.emplace_back(JsonObject{
            {"id", p.id},
            {"title", p.title},
            {"level", p.level},
            {"capacity", p.capacity},
            {"departmentId", p.department},
            {"roleCatalogId", p.role},
            {"roleFamilyId", p.family},
            {"responsibilities", JsonArray()},
            {"permissionIds", permissions},
            {"dataScope", QLatin1String(p.level).startsWith(u'A') ? "enterprise" : "department"},
            {"employeeIds", employees},
            {"departmentName", d->name},
            {"status", "active"},
            {"x", x},
            {"y", y}});
        // The flag goes on the node just appended, so this has to stay directly behind the
        // emplace_back. Other nodes do not carry the key at all, and code that reads it has to
        // take a missing key as false.
        if (QLatin1String(p.id) == QLatin1String("pos-ceo"))
            nodes.back().get_object()["isHeadquarters"] = true;
    }
    JsonArray edges;
    int n = 0;
    for (const Channel& c : channels()) {
        // Raised before use, so numbering starts at 1. The id is padded with zeros to three
        // digits: 1 gives "edge-001" and 34 gives "edge-034", the form in which the runs below
        // write it.
        ++n;
        edges.emplace_back(JsonObject{
            {"id", fromQString(QStringLiteral("edge-%1").arg(n, 3, 10, QLatin1Char('0')))},
            {"sourceNodeId", c.source},
            {"targetNodeId", c.target},
            {"sourcePort", c.sourcePort},
            {"targetPort", c.targetPort},
            {"categoryId", c.categoryId},
            {"category", c.category},
            {"channelCatalogId", c.catalogId},
            {"templateCode", c.catalogId},
            {"catalogVersion", "2026.06"},
            {"triggerType", "manual"},
            {"label", c.label},
            {"color", c.color},
            {"arrowType", "single"},
            {"riskLevel", "medium"},
            {"requiresResponse", true}});
    }
    // One sample entry for an applied plan. Its time is in UTC: 02:15 there is 10:15 at UTC+8,
    // which agrees with the time written for "arch-v2" in the version list below.
    JsonArray audit;
    audit.emplace_back(JsonObject{{"id", "audit-001"},
                                  {"type", "ai_plan_applied"},
                                  {"planId", "plan-2026-11-02"},
                                  {"summary", "按 K12 托管模式补齐教学中心与教务部岗位"},
                                  {"catalogVersion", "2026.06"},
                                  {"operationIds", JsonArray{"op-1", "op-2", "op-3"}},
                                  {"createdAt", "2026-11-02T02:15:00.000Z"}});
    // The version number equals that of the first entry in "architectureVersions" below; raise
    // both together when a version is added.
    document["enterpriseArchitecture"] = JsonObject{{"version", 4},
                                                    {"departments", departments},
                                                    {"nodes", nodes},
                                                    {"edges", edges},
                                                    {"auditTrail", audit}};

    // A list the document already has is kept as it is, even though the chart itself was just
    // built. "arch-v2" carries its text under "reason" where the others use "summary".
    if (!document.contains("architectureVersions")) {
        // Newest first; the snapshots of older versions are rebuilt from the current one.
        document["architectureVersions"] = JsonArray{
            JsonObject{{"id", "arch-v4"},
                       {"version", 4},
                       {"summary", "新增财务结算通道与家长回访岗位"},
                       {"createdAt", "2026-12-10 18:20"}},
            JsonObject{{"id", "arch-v3"},
                       {"version", 3},
                       {"summary", "教学中心拆分学科组，补充教学质检"},
                       {"createdAt", "2026-11-20 10:05"}},
            JsonObject{{"id", "arch-v2"},
                       {"version", 2},
                       {"reason", "AI 架构师草案确认"},
                       {"createdAt", "2026-11-02 10:15"}},
            JsonObject{{"id", "arch-v1"},
                       {"version", 1},
                       {"summary", "初始化组织架构"},
                       {"createdAt", "2026-10-18 09:30"}},
        };
    }
    // Runs already in the document are kept, and their edge ids are not compared with the channels
    // built above.
    if (!document.contains("architectureChannelRuns")) {
        // A sample use of a channel. The edge is the finished id as text, so it is tied to the
        // place of a row in channels() and the compiler cannot notice when that place changes.
        struct Run
        {
            const char* edge;
            const char* status;
            const char* title;
        };
        // To find the channel behind an id, subtract the 30 management rows: "edge-034" is the
        // fourth business row, the discount approval from "pos-consultant-a" to the sales
        // director. After any change to the order of channels(), these ids have to be worked out
        // again.
        const std::array<Run, 10> runs{{
            {"edge-034", "pending", "李同学 9 折优惠申请"},
            {"edge-035", "in_progress", "王同学暑期课包优惠"},
            {"edge-036", "done", "陈同学退费 2 课时"},
            {"edge-037", "review", "周二数学调至周四"},
            {"edge-038", "rejected", "教研活动预算追加"},
            {"edge-039", "done", "高远 12 月 20 日请假"},
            {"edge-043", "in_progress", "张子涵学业规划交接"},
            {"edge-045", "pending", "11 月第 3 周数学课后反馈"},
            {"edge-052", "final_confirm_pending", "12 月收入结算"},
            {"edge-051", "escalated", "家长投诉工单"},
        }};
        JsonArray list;
        int i = 0;
        for (const Run& r : runs) {
            ++i;
            // The version and time are derived from the counter to give varied but repeatable
            // values. The first run gets version 1 + 1 % 3 = 2 and "2026-12-05 09:11", the tenth
            // version 2 and "2026-12-14 09:20". The day needs the zero padding; the minute starts
            // at 11 and has two digits anyway. More than 27 runs would pass the end of December.
            list.emplace_back(JsonObject{
                {"id", fromQString(QStringLiteral("run-%1").arg(i, 3, 10, QLatin1Char('0')))},
                {"edgeId", r.edge},
                {"title", r.title},
                {"status", r.status},
                {"version", 1 + i % 3},
                {"createdAt",
                 fromQString(QStringLiteral("2026-12-%1 09:%2")
                                 .arg(4 + i, 2, 10, QLatin1Char('0'))
                                 .arg(10 + i))}});
        }
        document["architectureChannelRuns"] = std::move(list);
    }
}

}  // namespace taliro::platformsim
