/*
 * Builds JSON test documents as plain text, without a JSON library, from values that depend on the
 * record index, so equal arguments give equal bytes. The record writers each append one object,
 * and the public functions add the keys, commas and brackets around them. Lists sized by bytes
 * grow until their own text reaches a share of the target; lists sized by count stop at the given
 * number. Records refer to each other through id offsets, such as 1000 for users and groups and
 * 3000 for plans, so an offset changed in one writer must change in those that refer to it.
 */
#include "bootstrap_generator.h"

#include <cstdio>

namespace taliro::bench {

namespace {

// Adds printf-style text without JSON escaping, so string arguments must hold no quotes,
// backslashes or control characters, and a literal percent sign in a format must be doubled.
// Callers may pass c_str() of a temporary, since it lives until the full call expression ends.
void appendf(std::string& out, const char* format, auto... args)
{
    char buffer[1024];
    // snprintf returns the complete length, without the terminator, even when the buffer cuts the
    // text short; the long path below relies on that.
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    // A formatting error leaves out as it was.
    if (n < 0)
        return;
    // The comparison is strict because the terminator needs a byte too: a text of exactly 1024
    // characters would lose its last one here.
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(n));
        return;
    }
    const std::size_t at = out.size();
    // The extra byte is for the terminator snprintf writes, and the last resize drops it again.
    // With 500 bytes present and 1500 to add, the string grows to 2001 and ends at 2000.
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, args...);
    out.resize(at + static_cast<std::size_t>(n));
}

}  // namespace

// Gives six lists an equal sixth of the target each. The settings, the user and the keys come on
// top, and a list ends only after the record that crosses its share, so the result is somewhat
// larger than asked.
std::string generateBootstrapJson(std::size_t targetBytes)
{
    std::string out;
    out.reserve(targetBytes + 4096);
    out += R"({"tenantSettings":{"tenantName":"星河教育","loginTitle":"星河教育工作台","enabledModules":["crm","meeting","approval","schedule","library","announcement","rbac","dashboard","student-profile","classroom"],"showLockedModules":true},)";
    out += R"("user":{"id":"u1","name":"管理员","account":"admin","role":"tenant_admin","permissions":["organization.view"]},)";
    const char* lists[]
        = {"users", "notifications", "tasks", "customers", "files", "serviceGroups"};
    // A target of 600000 gives 100000 bytes per list; below 6 the share is 0 and the lists stay
    // empty.
    const std::size_t perList = targetBytes / 6;
    bool firstList = true;
    for (const char* list : lists) {
        if (!firstList)
            out += ',';
        firstList = false;
        appendf(out, "\"%s\":[", list);
        const std::size_t start = out.size();
        // Measured from just after the opening bracket, so earlier lists do not count against this
        // one.
        for (int i = 0; out.size() - start < perList; ++i) {
            if (i)
                out += ',';
            // Days stay within 1 to 28, so the date is valid whatever the month. The fraction is
            // put together from integers: record 7 gets the ratio 0.7 and record 1250 gets 0.250.
            appendf(
                out,
                R"({"id":"%s-%d","name":"成员%d 张老师","title":"第%d条 课程安排已更新，请及时查看","role":"%s","read":%s,)"
                R"("score":%d.5,"count":%d,"createdAt":"2026-11-%02dT08:%02d:00Z","tags":["数学","初二","重点"],)"
                R"("meta":{"source":"system","priority":%d,"ratio":0.%d}})",
                list, i, i, i, (i % 3 == 0) ? "teacher" : "planner", (i % 2) ? "true" : "false",
                i % 100, i, 1 + i % 28, i % 60, i % 5, i % 1000);
        }
        out += ']';
    }
    out += '}';
    return out;
}

namespace {

const char* const kSurnames[] = {"张", "王", "李", "赵", "陈", "刘", "杨", "黄",
                                 "周", "吴", "徐", "孙", "马", "朱", "胡", "林"};
const char* const kGiven[] = {"子涵", "思远", "欣然", "浩然", "雨桐", "晓梅",
                              "佳怡", "可欣", "一鸣", "静怡", "志强", "梓萱"};
const char* const kDepartments[]
    = {"总经办", "教学部", "规划中心", "教务中心", "财务部", "市场部", "学员服务部"};
const char* const kPositions[]
    = {"伴学老师", "学业规划老师", "教务专员", "班主任", "C端销售顾问", "财务专员", "教研组长"};
const char* const kRoles[] = {"teacher", "planner", "admin", "customer", "finance", "sales"};
// In the pair tables the first entry is the code and the second the text shown for it, so a writer
// that picks one row keeps both in step.
const char* const kTaskStatuses[][2]
    = {{"pending", "待处理"}, {"in_progress", "进行中"}, {"done", "已完成"}, {"review", "待复核"}};
const char* const kCustomerStatuses[][2]
    = {{"new", "新线索"}, {"negotiating", "洽谈中"}, {"signed", "已签约"}, {"lost", "已流失"}};
const char* const kApprovalStatuses[][2]
    = {{"pending", "待审批"}, {"approved", "已通过"}, {"rejected", "已驳回"}};
const char* const kSchools[]
    = {"星辰中学", "育才中学", "实验中学", "外国语学校", "第二中学", "滨江中学"};
const char* const kSubjects[] = {"数学", "英语", "物理", "化学", "语文", "生物"};
const char* const kFileKinds[][2]
    = {{"pdf", "application/pdf"},
       {"png", "image/png"},
       {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
       {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
       {"txt", "text/plain"},
       {"md", "text/markdown"}};

// Cycles through a table, with its length deduced from the array, so adding entries needs no
// change here. For a pair table the result is a reference to the whole row. The index is meant to
// be non-negative.
template<typename T, std::size_t N>
const T& pick(const T (&items)[N], int i)
{
    return items[static_cast<std::size_t>(i) % N];
}

// Combines 16 surnames with 12 given names, moving to the next given name after each full run of
// surnames, so 192 indexes pass before a name repeats. Index 17 takes entry 1 of both tables. The
// divisor 16 is the length of kSurnames and must follow it.
std::string personName(int i)
{
    return std::string(pick(kSurnames, i)) + pick(kGiven, i / 16);
}

// Appends record `i` of one list.
using RecordWriter = void (*)(std::string& out, int i);

void user(std::string& out, int i)
{
    // Record 0 is the account that the workspace document names as its current user, with the same
    // field values; the generated users start at u-1001.
    if (i == 0) {
        out += R"({"id":"u-admin","name":"林晓","account":"admin","role":"tenant_admin","roleName":"企业负责人","departmentName":"总经办","positionName":"企业负责人","userType":"staff","phone":"138****0001"})";
        return;
    }
    // The userType test matches the place of "customer" in kRoles, entry 3 of 6, so reordering or
    // extending that table means changing the test as well.
    appendf(
        out,
        R"({"id":"u-%d","name":"%s","account":"user%d","role":"%s","roleName":"%s","departmentName":"%s","positionName":"%s","userType":"%s","phone":"13%d****%04d"})",
        1000 + i, personName(i).c_str(), i, pick(kRoles, i), pick(kPositions, i),
        pick(kDepartments, i), pick(kPositions, i), i % 6 == 3 ? "customer" : "staff", i % 10,
        i % 10000);
}

// Shifted by one to leave out the administrator: id, name and account are those user() writes for
// record i + 1.
void contactUser(std::string& out, int i)
{
    appendf(out,
            R"({"id":"u-%d","name":"%s","account":"user%d","role":"%s","departmentName":"%s"})",
            1000 + i + 1, personName(i + 1).c_str(), i + 1, pick(kRoles, i), pick(kDepartments, i));
}

// Group i belongs to plan i: planId, the name index i * 7 and the subject repeat what plan() uses.
// memberCount is the fixed length of the member list, the administrator and four consecutive
// users.
void serviceGroup(std::string& out, int i)
{
    appendf(
        out,
        R"({"id":"g-%d","name":"%s · %s提分服务群","type":"student_service","planId":"plan-%d","memberUserIds":["u-admin","u-%d","u-%d","u-%d","u-%d"],"memberCount":5,"unreadCount":%d,"lastMessageAt":"2026-12-%02dT%02d:%02d:00+08:00"})",
        1000 + i, personName(i * 7).c_str(), pick(kSubjects, i), 3000 + i, 1001 + i % 500,
        1002 + i % 500, 1003 + i % 500, 1004 + i % 500, i % 9, 1 + i % 28, 8 + i % 12, i % 60);
}

// Spreads the messages over the first 200 groups and 500 users, so message 200 is in group g-1000
// again. The at field repeats the hour and minute of createdAt and must use the same expressions.
void groupMessage(std::string& out, int i)
{
    appendf(
        out,
        R"({"id":"gm-%d","groupId":"g-%d","userId":"u-%d","by":"%s","role":"%s","kind":"message","text":"第%d次课后反馈：%s作业完成情况良好，错题已整理到错题本，请家长督促复习。","createdAt":"2026-12-%02dT%02d:%02d:00+08:00","at":"%02d:%02d"})",
        5000 + i, 1000 + i % 200, 1001 + i % 500, personName(i).c_str(), pick(kRoles, i), i,
        pick(kSubjects, i), 1 + i % 28, 8 + i % 12, i % 60, 8 + i % 12, i % 60);
}

// Odd records come from the administrator and even ones from u-1002; the id, name and role tests
// must share that parity to describe one sender.
void directMessage(std::string& out, int i)
{
    appendf(
        out,
        R"({"id":"dm-%d","fromUserId":"%s","toUserId":"u-%d","fromName":"%s","role":"%s","kind":"message","text":"好的，明天下午 %d 点在教研室 %c 讨论第%d周的排课。","createdAt":"2026-12-%02dT%02d:%02d:00+08:00","at":"%02d:%02d"})",
        6000 + i, i % 2 ? "u-admin" : "u-1002", 1002 + i % 300, i % 2 ? "林晓" : "周敏",
        i % 2 ? "tenant_admin" : "admin", 1 + i % 6, 'A' + i % 4, 1 + i % 20, 1 + i % 28,
        8 + i % 12, i % 60, 8 + i % 12, i % 60);
}

// Records divisible by 9 are channel notifications, and those divisible by 3 are unread, so the
// channel ones are all unread.
void notification(std::string& out, int i)
{
    appendf(
        out,
        R"({"id":"n-%d","kind":"%s","title":"审批待处理：%s提交的第%d号课时费结算","content":"%s的%s提交了 12 月第 %d 批课时费结算单，请及时审批。","createdAt":"2026-12-%02d %02d:%02d","read":%s})",
        7000 + i, i % 9 == 0 ? "architecture_channel" : "system", personName(i).c_str(), i,
        pick(kDepartments, i), personName(i).c_str(), 1 + i % 4, 1 + i % 28, 8 + i % 12, i % 60,
        i % 3 ? "true" : "false");
}

// The overdue flag comes from the index alone, every tenth record from the first, and is
// independent of the status.
void task(std::string& out, int i)
{
    const auto& status = pick(kTaskStatuses, i);
    appendf(
        out,
        R"({"id":"t-%d","title":"完成%s寒假班第%d期课表排期","status":"%s","statusLabel":"%s","overdue":%s,"summary":"涉及 %d 个班级、%d 位老师","dueAt":"2026-12-%02d 18:00","assigneeId":"u-%d","priority":%d})",
        i + 1, pick(kSubjects, i), 1 + i % 12, status[0], status[1], i % 10 == 0 ? "true" : "false",
        1 + i % 8, 2 + i % 15, 1 + i % 28, 1001 + i % 500, i % 4);
}

void architectureTask(std::string& out, int i)
{
    appendf(
        out,
        R"({"id":"at-%d","kind":"architecture_channel","title":"接收交付方案：%s%s冲刺","status":"pending","statusLabel":"待接收","overdue":%s,"summary":"规划中心已完成冲刺方案，请教学部确认师资并接收。","sourceTitle":"规划中心 · 学业规划老师","targetTitle":"教学部 · 伴学老师","businessId":"PLAN-2026-%d","dueAt":"2026-12-%02d 18:00","runId":"run-%d","version":%d,"allowedActions":["acknowledge","reject"]})",
        9000 + i, personName(i).c_str(), pick(kSubjects, i), i % 7 == 0 ? "true" : "false", 100 + i,
        1 + i % 28, 4000 + i, 1 + i % 5);
}

// Refers to the first 200 plan ids in turn, so task 200 points at plan-3000 again.
void planTask(std::string& out, int i)
{
    appendf(
        out,
        R"({"id":"pt-%d","name":"%s · 第%d次阶段复盘","status":"pending","statusLabel":"待安排","summary":"规划老师%s","planId":"plan-%d"})",
        i + 1, personName(i).c_str(), 1 + i % 6, personName(i + 3).c_str(), 3000 + i % 200);
}

// The counterpart of serviceGroup(): the id offset 3000 and the name index i * 7 have to stay the
// same in both. The title and studentName use one name, so they agree.
void plan(std::string& out, int i)
{
    static const char* const kGrades[] = {"初二", "初三", "高一", "高二", "高三"};
    appendf(
        out,
        R"({"id":"plan-%d","title":"%s · %s提升规划","studentName":"%s","studentId":"u-%d","grade":"%s","status":"active","statusLabel":"执行中"})",
        3000 + i, personName(i * 7).c_str(), pick(kSubjects, i), personName(i * 7).c_str(),
        2000 + i, kGrades[i % 5]);
}

void customer(std::string& out, int i)
{
    const auto& status = pick(kCustomerStatuses, i);
    // The label is printed before the code here, hence status[1] ahead of status[0].
    appendf(
        out,
        R"({"id":"c-%d","name":"%s家长","companyName":"%s 初%d(%d)班","phone":"0571-88%02d****","statusLabel":"%s","status":"%s","ownerName":"%s","createdAt":"2026-11-%02d 10:%02d"})",
        i + 1, personName(i).c_str(), pick(kSchools, i), 1 + i % 3, 1 + i % 12, i % 100, status[1],
        status[0], personName(i + 5).c_str(), 1 + i % 28, i % 60);
}

void crmCustomer(std::string& out, int i)
{
    const auto& status = pick(kCustomerStatuses, i);
    appendf(
        out,
        R"({"id":"crm-%d","customerName":"%s","companyName":"个人客户","phone":"158****%04d","statusLabel":"%s","status":"%s"})",
        i + 1, personName(i + 2).c_str(), i % 10000, status[1], status[0]);
}

// The offsets 4, 6 and 8 give the student, owner and inviter different surnames. Pending and
// confirmed counts together never exceed orderCount: record 5 has 2 pending, 1 confirmed and 3
// orders.
void handoff(std::string& out, int i)
{
    appendf(
        out,
        R"({"id":"h-%d","studentName":"%s","owner":{"name":"%s","positionName":"C端销售顾问"},"inviter":{"name":"%s"},"matchStatus":"%s","financePendingCount":%d,"financeConfirmedCount":%d,"orderCount":%d})",
        i + 1, personName(i + 4).c_str(), personName(i + 6).c_str(), personName(i + 8).c_str(),
        i % 2 ? "accepted" : "pending", i % 3, i % 2, 1 + i % 3);
}

// Parity selects both the template id and the title text. The two template ids must exist in the
// approvalTemplates that generateWorkspaceJson() writes.
void approval(std::string& out, int i)
{
    const auto& status = pick(kApprovalStatuses, i);
    // The cents are padded to two digits, so record 7 has the amount 107.07 and not 107.7.
    appendf(
        out,
        R"({"id":"ap-%d","templateId":"tpl-%s","title":"12 月第%d批%s","requesterName":"%s","statusLabel":"%s","status":"%s","createdAt":"2026-12-%02d 10:%02d","amount":%d.%02d})",
        i + 1, i % 2 ? "settle" : "leave", 1 + i % 4, i % 2 ? "课时费结算" : "请假申请",
        personName(i).c_str(), status[1], status[0], 1 + i % 28, i % 60, 100 + i % 9000, i % 100);
}

// Each slot lasts two hours, from between 8 and 19 o'clock to between 10 and 21, so it never
// crosses midnight.
void availability(std::string& out, int i)
{
    appendf(
        out,
        R"({"id":"ta-%d","teacherName":"%s","date":"2026-12-%02d","startAt":"%02d:00","endAt":"%02d:00","status":"%s","subject":"%s"})",
        i + 1, personName(i).c_str(), 1 + i % 28, 8 + i % 12, 10 + i % 12,
        i % 3 ? "可预约" : "已约满", pick(kSubjects, i));
}

// Writes two shapes into one list: two meetings, then a recording.
void meetingRecord(std::string& out, int i)
{
    if (i % 3 == 2) {
        // The room is that of the record just before, which is a meeting: recording 2 has room
        // 100201, as meeting 1 does. Plan ids stay within the first ten plans.
        appendf(
            out,
            R"({"id":"rec-%d","type":"cloud_recording","title":"%s伴学课录制","roomId":%d,"status":"stopped","startedByName":"%s","startedAt":"2026-12-%02d 19:01","taskId":"rec-%d","planId":"plan-%d"})",
            i + 1, pick(kSubjects, i), 100200 + i - 1, personName(i).c_str(), 1 + i % 28, i + 1,
            3000 + i % 10);
        return;
    }
    appendf(
        out,
        R"({"id":"mr-%d","type":"meeting","title":"12 月第%d次%s教研例会","roomName":"教研室 %c","startedAt":"2026-12-%02d 16:00","endedAt":"2026-12-%02d 17:30","status":"%s","startedByName":"%s","meetingEntryId":"me-%d","meetingId":"ms-%d","roomId":%d})",
        i + 1, 1 + i % 8, pick(kSubjects, i), 'A' + i % 4, 1 + i % 28, 1 + i % 28,
        i % 5 ? "ended" : "active", personName(i).c_str(), i + 1, i + 1, 100200 + i);
}

// Shared by three lists in two shapes: original selects fileOriginalName, contentType and
// createdAt, otherwise the record has name, mimeType, updatedAt and an uploader. The prefix keeps
// ids distinct between the lists. Extension and MIME type come from one row of kFileKinds. Sizes
// start at 1024 and wrap after 900000 steps: record 100 has 4724 bytes.
void fileEntry(std::string& out, int i, const char* idPrefix, const char* area, bool original)
{
    const auto& kind = pick(kFileKinds, i);
    if (original) {
        appendf(
            out,
            R"({"id":"%s-%d","fileOriginalName":"%s第%d周教研纪要.%s","areaName":"%s","categoryName":"%s","contentType":"%s","size":%d,"createdAt":"2026-12-%02d 18:00"})",
            idPrefix, i + 1, pick(kSubjects, i), 1 + i % 20, kind[0], area, pick(kSubjects, i),
            kind[1], 1024 + i * 37 % 900000, 1 + i % 28);
    } else {
        appendf(
            out,
            R"({"id":"%s-%d","name":"%s第%d季度经营数据.%s","areaName":"%s","categoryName":"经营分析","mimeType":"%s","size":%d,"updatedAt":"2026-12-%02d 17:00","uploaderName":"%s"})",
            idPrefix, i + 1, pick(kDepartments, i), 1 + i % 4, kind[0], area, kind[1],
            1024 + i * 37 % 900000, 1 + i % 28, personName(i).c_str());
    }
}

// This and the next two bind the extra arguments of fileEntry(), because a RecordWriter takes only
// the string and the index.
void enterpriseFile(std::string& out, int i)
{
    fileEntry(out, i, "file-ent", "企业文件", false);
}
void sharedFile(std::string& out, int i)
{
    fileEntry(out, i, "file-shr", "共享空间", false);
}
void meetingFile(std::string& out, int i)
{
    fileEntry(out, i, "file-mtg", "会议", true);
}

// The .md extension is part of the format, so the MIME type is fixed to match; title and name are
// the same text.
void resource(std::string& out, int i)
{
    appendf(
        out,
        R"({"resourceId":"res-%d","title":"%s压轴题分层讲义 第%d讲.md","name":"%s压轴题分层讲义 第%d讲.md","areaName":"资料库","categoryName":"%s","mimeType":"text/markdown","updatedAt":"2026-12-%02d 21:05"})",
        1300 + i, pick(kSubjects, i), 1 + i % 30, pick(kSubjects, i), 1 + i % 30,
        pick(kSubjects, i), 1 + i % 28);
}

struct ListShare
{
    const char* key;
    RecordWriter write;
    // Thousandths of what the fixed part leaves over; the values in kLists add up to 1000, so a
    // new list has to take its share from others.
    int permille;  // share of the document
};

// The order here is the order in the document, and each key is written as it stands.
const ListShare kLists[] = {
    {"users", user, 110},
    {"contactUsers", contactUser, 30},
    {"serviceGroups", serviceGroup, 40},
    {"groupMessages", groupMessage, 200},
    {"directMessages", directMessage, 70},
    {"plans", plan, 10},
    {"notifications", notification, 120},
    {"architectureTasks", architectureTask, 20},
    {"tasks", task, 90},
    {"planTasks", planTask, 20},
    {"customers", customer, 60},
    {"crmCustomers", crmCustomer, 20},
    {"customerInvitationHandoffs", handoff, 20},
    {"approvals", approval, 50},
    {"teacherAvailability", availability, 30},
    {"meetingRecords", meetingRecord, 30},
    {"enterpriseFiles", enterpriseFile, 30},
    {"sharedFiles", sharedFile, 20},
    {"files", meetingFile, 20},
    {"resourceLibrary", resource, 10},
};

}  // namespace

// Writes the fixed settings first and then divides the remaining bytes among kLists. Lists end
// after the record that crosses their share and hold at least one, so a small target is exceeded.
// A requested group count replaces the byte share of that list alone, which can move the total
// further from the target.
std::string generateWorkspaceJson(std::size_t targetBytes, int serviceGroups)
{
    std::string out;
    out.reserve(targetBytes + 8192);
    // The object is left open at the end, since the lists are added to it. The feedback refers to
    // plan-3000, the first plan record, which is always written.
    out += R"({"tenantSettings":{"tenantId":"tenant-xinghe","tenantName":"星河教育科技","loginTitle":"星河协同工作台","loginSubtitle":"企业后台、员工工作台与学员服务，一个账号进入。",)"
           R"("enabledModules":["crm","approval","meeting","schedule","library","announcement","rbac","dashboard","student-profile","ai-plan","trial-class","payment-check","classroom","homework","feedback","course-progress","supervision","reports"],)"
           R"("verticalPacks":["subject_planning"],"showLockedModules":true,"hideUnauthorizedModules":false},)"
           R"("platformAuthorizedModules":["crm","approval","meeting","schedule","library","announcement","rbac","dashboard","student-profile","ai-plan","trial-class","payment-check","classroom","homework","feedback","course-progress","supervision","reports","finance","teacher-training"],)"
           R"("workspaceAuthorization":{"actionIds":["organization.view","rbac.view","customer.manage","approval.review","file.upload"],"dataScope":"tenant","resourceScope":{"departmentIds":["dept-all"]}},)"
           R"("workspaceIdentity":{"roleCode":"tenant_admin","positionId":"pos-001","positionFamilyCode":"management","positionName":"企业负责人"},)"
           R"("currentUser":{"id":"u-admin","name":"林晓","account":"admin","role":"tenant_admin","roleName":"企业负责人","departmentName":"总经办","positionName":"企业负责人","userType":"staff","phone":"138****0001",)"
           R"("permissions":["organization.view","rbac.view","customer.manage","approval.review","file.upload"],"subjectIds":[]},)"
           // The signed-in account as the platform names it, so the simulator serves these bytes
           // as they stand instead of writing a copy with another "user" on every request.
           R"("user":{"id":"u-admin","name":"林晓","account":"admin","role":"tenant_admin","roleName":"企业负责人","departmentName":"总经办","positionName":"企业负责人","userType":"staff","phone":"138****0001",)"
           R"("permissions":["organization.view","rbac.view","customer.manage","approval.review","file.upload"],"subjectIds":[]},)"
           R"("approvalTemplates":[{"id":"tpl-leave","name":"请假申请"},{"id":"tpl-settle","name":"课时费结算"},{"id":"tpl-purchase","name":"采购申请"}],)"
           R"("groupMemberRequests":[{"id":"mq-1","groupId":"g-1003","userName":"王雨桐爸爸","status":"pending","statusLabel":"待审核","createdAt":"2026-12-15T09:50:00+08:00"}],)"
           R"("lessonFeedbacks":[{"id":"lf-1","planId":"plan-3000","title":"英语伴学课反馈","content":"完形填空正确率提升，阅读速度仍需加强。","createdAt":"2026-12-15T10:40:00+08:00","teacherName":"李欣然"}])";
    const std::size_t fixed = out.size();
    // Sizes are unsigned, so a target below the fixed part must become 0 here instead of wrapping
    // to a huge number.
    const std::size_t rest = targetBytes > fixed ? targetBytes - fixed : 0;
    for (const ListShare& list : kLists) {
        // The leading comma is right for the first list too, because the fixed part comes before
        // it.
        appendf(out, ",\"%s\":[", list.key);
        const std::size_t start = out.size();
        // Multiplying before dividing keeps small remainders: 999 bytes at 110 give 109, whereas
        // dividing first would give 0. With 1000000 bytes left, users get 110000.
        const std::size_t share = rest * static_cast<std::size_t>(list.permille) / 1000;
        // The writer's address identifies the service group row, so renaming its key does not
        // affect this test.
        const bool counted = serviceGroups > 0 && list.write == serviceGroup;
        // At least one record per list, so every page has something to show.
        for (int i = 0; counted ? i < serviceGroups : (i == 0 || out.size() - start < share); ++i) {
            if (i)
                out += ',';
            list.write(out, i);
        }
        out += ']';
    }
    out += '}';
    return out;
}

// Uses counts, not bytes; a count of 0 leaves its array empty but present. Plan references resolve
// within the document when plans is at least groups and at least 10, because group i names plan i
// and recordings use the first ten.
std::string generateMeetingWorkspaceJson(int records, int plans, int groups)
{
    std::string out
        = R"({"currentUser":{"id":"u-admin","name":"林晓","role":"tenant_admin"},"plans":[)";
    for (int i = 0; i < plans; ++i) {
        if (i)
            out += ',';
        plan(out, i);
    }
    out += R"(],"serviceGroups":[)";
    for (int i = 0; i < groups; ++i) {
        if (i)
            out += ',';
        serviceGroup(out, i);
    }
    out += R"(],"meetingRecords":[)";
    for (int i = 0; i < records; ++i) {
        if (i)
            out += ',';
        meetingRecord(out, i);
    }
    out += "]}";
    return out;
}

}  // namespace taliro::bench
