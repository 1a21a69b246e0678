#include "core/brand/app_brand.h"

#include "core/api/api_client.h"

#include <QTextBoundaryFinder>

namespace taliro {

AppBrand AppBrand::defaults()
{
    return AppBrand{
        QStringLiteral("Taliro"),
        QStringLiteral("登录入口"),
        QStringLiteral("一个账号进入对应的企业后台、员工工作台或学生/家长端。"),
        QStringLiteral("Taliro提供账号、组织、权限与协同能力。"),
        QStringLiteral("塔"),
        ApiClient::defaultServerUrl(),
    };
}

QString firstGrapheme(const QString& text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end <= 0 ? text : text.left(end);
}

}  // namespace taliro
