#pragma once

// Rows of the customers, approvals and schedule pages (read-only lists).

#include "core/workspace_pages/workspace_row.h"

namespace taliro::workspace_pages {

// "已建立" / "待建立" / "已拒绝" for the known match states (case-sensitive), "待建立" for an
// empty one, any other value unchanged.
QString handoffMatchLabel(const JsonObject& handoff);
// "2 笔待确认", "1/3 笔已确认", "暂无订单" or "2 笔处理中"; each count is the text form of its key
// read as a whole decimal integer, so a real 2.0 counts as 0.
QString handoffFinanceLabel(const JsonObject& handoff);

WorkspaceListPlan customerPlan(const SectionedDocument& document);
WorkspaceListContent customerList(const SectionedDocument& document);
WorkspaceListPlan approvalPlan(const SectionedDocument& document);
WorkspaceListContent approvalList(const SectionedDocument& document);
WorkspaceListPlan schedulePlan(const SectionedDocument& document);
WorkspaceListContent scheduleList(const SectionedDocument& document);

}  // namespace taliro::workspace_pages
