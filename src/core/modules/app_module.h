#pragma once

// The 25 workspace modules and who may use them.

#include "core/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>
#include <vector>

namespace taliro {

struct AppModuleDefinition
{
    QString id;  // key of the page switch and of the shell's selection
    QString label;  // shown in navigation and in the module centre
    QString iconName;  // Material-style icon name; the UI maps it to a glyph
    QString category;  // "core", "ai", "enterprise" or "subject_planning"
    QString route;
    QStringList features;  // feature keys that license the module; empty: its own id
    QStringList permissions;  // the user needs one of them; empty: none needed
    QStringList dataScopes;  // the user needs one of them; empty: none needed
    QStringList requires_;  // module ids that must exist in the table
    QStringList platforms;
    QStringList events;  // business event types that concern the module
    std::optional<QString> badgeKey;
    bool core = false;  // always enabled
    std::optional<QString> verticalPack;
    bool primary = false;  // shown in the rail and the bottom bar
};

enum class ModuleAccessState { enabled, locked, hidden };

// "ModuleAccessState.enabled" ...
QString toString(ModuleAccessState state);

struct ResolvedAppModule
{
    const AppModuleDefinition* definition = nullptr;
    ModuleAccessState state = ModuleAccessState::hidden;
    bool operator==(const ResolvedAppModule&) const = default;
};

// The fixed table, in navigation order.
const std::vector<AppModuleDefinition>& appModuleDefinitions();
// The definition of `id`, or null.
const AppModuleDefinition* findAppModule(const QString& id);

class AppModuleResolver
{
public:
    AppModuleResolver(JsonObject user, JsonObject workspace);
    // Shares the document instead of copying it.
    AppModuleResolver(JsonObject user, WorkspaceDocument workspace);
    // One entry per definition, in table order.
    std::vector<ResolvedAppModule> resolve() const;
    // The top-level sections of the workspace document the access states are read from.
    static const std::vector<std::string_view>& documentSections();

private:
    JsonObject m_user;
    WorkspaceDocument m_workspace;
};

}  // namespace taliro
