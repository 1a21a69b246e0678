/*
 * Works out what the module centre and the personal card show from resolved modules and a user
 * object. Each function computes its result from its arguments alone, so a change of modules, user
 * or width needs a new call.
 */
#include "core/workspace_pages/module_centre_tiles.h"

#include "core/brand/app_brand.h"
#include "core/json/lenient.h"
#include "core/workspace_pages/workspace_reading.h"

namespace taliro::workspace_pages {

QString categoryCaption(const QString& category)
{
    if (category == QLatin1String("enterprise"))
        return QStringLiteral("企业通用");
    if (category == QLatin1String("subject_planning"))
        return QStringLiteral("学科规划");
    if (category == QLatin1String("ai"))
        return QStringLiteral("AI能力");
    // Unknown and empty categories end up here too.
    return QStringLiteral("核心能力");
}

int moduleCentreColumns(int availableWidth)
{
    // Tested from the widest down, so 1099 gives 3 and 719 gives 2.
    if (availableWidth >= 1100)
        return 4;
    if (availableWidth >= 720)
        return 3;
    return 2;
}

std::vector<ModuleTile> moduleCentreTiles(const std::vector<ResolvedAppModule>& modules)
{
    std::vector<ModuleTile> tiles;
    for (const auto& module : modules) {
        const auto* definition = module.definition;
        // The null test has to come first, since the next condition reads through the pointer.
        if (!definition || definition->core || module.state == ModuleAccessState::hidden)
            continue;
        // A locked module keeps its tile, with the caption giving the reason in place of its
        // category.
        const bool locked = module.state == ModuleAccessState::locked;
        tiles.push_back(ModuleTile{
            .id = definition->id,
            .label = definition->label,
            .iconName = definition->iconName,
            .caption = locked ? QStringLiteral("暂无权限") : categoryCaption(definition->category),
            .locked = locked,
        });
    }
    return tiles;
}

PersonalCard personalCard(const JsonObject& user)
{
    PersonalCard card;
    // The name has a fallback text, so the avatar is cut from a non-empty string even for a
    // nameless user.
    card.name = displayName(user);
    card.avatar = firstGrapheme(card.name);
    card.details = joinNonEmpty(
        {textValue(field(user, "departmentName")), textValue(field(user, "positionName"))},
        QStringLiteral(" · "));
    return card;
}

}  // namespace taliro::workspace_pages
