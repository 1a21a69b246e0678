#pragma once

// What the module centre, the personal page and the capability page show, without widgets.

#include "core/json/json.h"
#include "core/modules/app_module.h"

#include <QString>

#include <vector>

namespace taliro::workspace_pages {

// "企业通用", "学科规划", "AI能力", else "核心能力".
QString categoryCaption(const QString& category);

// 4 columns from 1100 up, 3 from 720, else 2.
int moduleCentreColumns(int availableWidth);

struct ModuleTile
{
    QString id;
    QString label;
    QString iconName;
    QString caption;  // the category caption, or "暂无权限" for a locked module
    bool locked = false;
    friend bool operator==(const ModuleTile&, const ModuleTile&) = default;
};

// The non-core modules that are not hidden, in table order.
std::vector<ModuleTile> moduleCentreTiles(const std::vector<ResolvedAppModule>& modules);

inline const QString kModuleCentreTitle = QStringLiteral("模块中心");
inline const QString kModuleCentreSubtitle
    = QStringLiteral("模块由平台授权、企业启用和员工权限共同决定。");
inline const QString kLockedModuleToast = QStringLiteral("暂无权限，请联系企业管理员。");

struct PersonalCard
{
    QString avatar;  // the first user-perceived character of the display name
    QString name;
    QString details;  // department · position (empty when both are)
};
PersonalCard personalCard(const JsonObject& user);

inline const QString kCapabilityBody
    = QStringLiteral("该模块已授权，原生工作台正在加载服务器数据。");

}  // namespace taliro::workspace_pages
