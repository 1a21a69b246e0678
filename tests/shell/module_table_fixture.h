/*
 * Builds nine module definitions in a fixed order and returns a fresh table on each call. The
 * order matters to the tests: they compare button texts with it, replace the page at index 2 as
 * the tasks page, and expect the two non-primary rows last. A caller that keeps pointers to rows
 * must keep the returned deque alive as well.
 */
#pragma once

// A small module table of our own for shell tests: the seven primary modules and two others.

#include "core/modules/app_module.h"

#include <deque>

namespace taliro::testing {

inline std::deque<AppModuleDefinition> shellModuleTable()
{
    const auto row = [](QString id, QString label, QString icon, bool primary) {
        AppModuleDefinition definition;
        definition.id = std::move(id);
        definition.label = std::move(label);
        definition.iconName = std::move(icon);
        // One flag sets three fields together: a primary row is also core and in the core
        // category, while the other rows are enterprise modules with both flags off.
        definition.category = primary ? QStringLiteral("core") : QStringLiteral("enterprise");
        definition.core = primary;
        definition.primary = primary;
        return definition;
    };
    return {
        row(QStringLiteral("messages"), QStringLiteral("消息"),
            QStringLiteral("chat_bubble_outline"), true),
        row(QStringLiteral("contacts"), QStringLiteral("通讯录"),
            QStringLiteral("contacts_outlined"), true),
        row(QStringLiteral("tasks"), QStringLiteral("任务"), QStringLiteral("task_alt_outlined"),
            true),
        row(QStringLiteral("notifications"), QStringLiteral("通知"),
            QStringLiteral("notifications_none"), true),
        row(QStringLiteral("module_center"), QStringLiteral("模块中心"),
            QStringLiteral("grid_view_outlined"), true),
        row(QStringLiteral("ai_workspace"), QStringLiteral("NuviAI"),
            QStringLiteral("auto_awesome_outlined"), true),
        row(QStringLiteral("personal"), QStringLiteral("个人中心"),
            QStringLiteral("person_outline"), true),
        row(QStringLiteral("customers"), QStringLiteral("客户"),
            QStringLiteral("people_alt_outlined"), false),
        row(QStringLiteral("approvals"), QStringLiteral("审批"),
            QStringLiteral("fact_check_outlined"), false),
    };
}

}  // namespace taliro::testing
