#pragma once

// The pure rules of the canvas's AI architect: the modes, the planning prompt built from the
// request, the working copy and the catalog, reading a plan out of the agent's reply, the choice
// of the agent, the log text of a refused plan, the draft body and the draft paths.

#include "core/ai/ai_service.h"
#include "core/enterprise_architect/enterprise_architecture_plan.h"
#include "core/enterprise_architect/enterprise_architecture_plan_executor.h"
#include "core/enterprise_canvas/canvas_geometry.h"
#include "core/enterprise_catalog/enterprise_catalog_models.h"

#include <QString>

#include <optional>
#include <vector>

namespace taliro::architect {

// "advisor", "collaborator", "builder" as the chips set them.
inline const QString kAdvisorMode = QStringLiteral("advisor");
inline const QString kCollaboratorMode = QStringLiteral("collaborator");
inline const QString kBuilderMode = QStringLiteral("builder");

// The mode as the prompt names it: "collaborator" is "collab"; the others as they are.
QString modeText(const QString& mode);

// The catalog records the prompt offers: the pack's roles (at most 100) and channels between
// positions (at most 140), each falling back to the untagged catalog when the pack tags none.
std::vector<EnterpriseRoleDefinition> promptRoles(const EnterpriseCatalogSnapshot& catalog,
                                                  const QString& packId);
std::vector<EnterpriseChannelDefinition> promptChannels(const EnterpriseCatalogSnapshot& catalog,
                                                        const QString& packId);

// The planning prompt, fifteen lines each ending with a line break. Records are written as
// compact JSON in their own key order.
QString architecturePrompt(const QString& request, const QString& mode, const QString& packId,
                           const canvas::Records& departments, const canvas::Records& nodes,
                           const canvas::Records& edges, const EnterpriseCatalogSnapshot& catalog);

// The plan inside a reply: fences at either end dropped, the text from the first "{" to the last
// "}" decoded as one object and read as a plan. Nothing when there are no braces, the text is not
// one JSON value or the plan cannot be read (a decoded array reads as an empty plan).
std::optional<EnterpriseArchitecturePlan> parseArchitecturePlan(const QString& reply);

// The first agent that names "架构" in its name, category or one of its capabilities, else the
// first agent; nothing for none.
std::optional<AiAgent> chooseArchitectureAgent(const std::vector<AiAgent>& agents);

// "AI 计划被安全校验器阻止：" and one "• code：message" line per issue.
QString validationLogText(const std::vector<EnterprisePlanValidationIssue>& issues);

// The body of POST "/api/architecture-plans": "baseVersion", "industryPackId", "summary", "plan",
// "proposedArchitecture" (the proposed document without "expectedVersion").
JsonObject draftBody(qint64 version, const QString& packId, const EnterpriseArchitecturePlan& plan,
                     const EnterpriseArchitectureExecutionPreview& preview);

// "/api/architecture-plans/<id>/<action>" with the id as one encoded segment; nothing for an
// empty, "." or ".." id.
std::optional<QString> draftPath(const QString& draftId, const QString& action);

// Copies of records, each with "ghost" set to true.
canvas::Records ghostCopies(const JsonObjectList& records);

}  // namespace taliro::architect
