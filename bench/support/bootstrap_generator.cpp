#include "bootstrap_generator.h"

#include <cstdio>

namespace taliro::bench {

namespace {

void appendf(std::string& out, const char* format, auto... args)
{
    char buffer[1024];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

std::string generateBootstrapJson(std::size_t targetBytes)
{
    std::string out;
    out.reserve(targetBytes + 4096);
    out += R"({"tenantSettings":{"tenantName":"星河教育","loginTitle":"星河教育工作台","enabledModules":["crm","meeting","approval","schedule","library","announcement","rbac","dashboard","student-profile","classroom"],"showLockedModules":true},)";
    out += R"("user":{"id":"u1","name":"管理员","account":"admin","role":"tenant_admin","permissions":["organization.view"]},)";
    const char* lists[] = {"users", "notifications", "tasks", "customers", "files", "serviceGroups"};
    const std::size_t perList = targetBytes / 6;
    bool firstList = true;
    for (const char* list : lists) {
        if (!firstList)
            out += ',';
        firstList = false;
        appendf(out, "\"%s\":[", list);
        const std::size_t start = out.size();
        for (int i = 0; out.size() - start < perList; ++i) {
            if (i)
                out += ',';
            appendf(out,
                    R"({"id":"%s-%d","name":"成员%d 张老师","title":"第%d条 课程安排已更新，请及时查看","role":"%s","read":%s,)"
                    R"("score":%d.5,"count":%d,"createdAt":"2026-11-%02dT08:%02d:00Z","tags":["数学","初二","重点"],)"
                    R"("meta":{"source":"system","priority":%d,"ratio":0.%d}})",
                    list, i, i, i, (i % 3 == 0) ? "teacher" : "planner", (i % 2) ? "true" : "false", i % 100,
                    i, 1 + i % 28, i % 60, i % 5, i % 1000);
        }
        out += ']';
    }
    out += '}';
    return out;
}

}  // namespace taliro::bench
