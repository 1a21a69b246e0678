/*
 * Finds, parses and stores the brand. load() tries the remembered file, then the installed ones,
 * and takes the first whose bytes pass fromFileContent(); a missing or malformed file gives the
 * next one its turn, and defaults() ends the chain. brandFrom() fills absent entries from
 * defaults(), so a partial file still yields a whole brand. remember() writes the keys that
 * brandFrom() reads, so the two have to change together.
 */
#include "core/brand/app_brand.h"

#include "core/api/api_client.h"
#include "core/json/lenient.h"
#include "core/storage/app_folders.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTextBoundaryFinder>

namespace taliro {

AppBrand AppBrand::defaults()
{
    // The values are matched to the fields by position. All are QString, so a swapped pair would
    // still compile; keep them in the order of the declaration.
    return AppBrand{
        QStringLiteral("Taliro"),
        QStringLiteral("登录入口"),
        QStringLiteral("一个账号进入对应的企业后台、员工工作台或学生/家长端。"),
        QStringLiteral("Taliro提供账号、组织、权限与协同能力。"),
        QStringLiteral("塔"),
        ApiClient::defaultServerUrl(),
    };
}

namespace {

// A brand is a few short texts; a larger file is not one.
constexpr qint64 kMaxBrandFileBytes = 1024 * 1024;

// The bytes of an installed brand file, or nothing when it is missing or unreadable.
std::optional<QByteArray> readInstalledFile(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The remembered brand, only from the data folder's own file (never through a link).
std::optional<QByteArray> readRememberedFile(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    storage::PrivateFileRead read = storage::readPrivateFile(path, kMaxBrandFileBytes);
    if (read.status == storage::PrivateFileRead::Status::found)
        return std::move(read.bytes);
    // A missing file is the normal state until a brand is remembered, so it passes without a
    // warning. Other failures are logged, and load() still goes on to the installed files.
    if (read.status != storage::PrivateFileRead::Status::missing)
        qWarning().noquote() << "remembered brand file ignored:" << path << read.detail;
    return std::nullopt;
}

// A present, non-null entry as text (not trimmed), else `fallback`.
QString entryText(const JsonObject& object, std::string_view key, const QString& fallback)
{
    const JsonValue& value = field(object, key);
    // Only null falls back: an empty string counts as present and is not replaced by the built-in
    // text.
    return value.is_null() ? fallback : textOf(value);
}

AppBrand brandFrom(const JsonObject& object)
{
    const AppBrand builtIn = AppBrand::defaults();
    AppBrand brand;
    // "appName" wins over "tenantName", and the built-in name comes last. toJson() writes only
    // "appName".
    brand.appName = entryText(object, "appName", entryText(object, "tenantName", builtIn.appName));
    brand.badge = entryText(object, "badge", builtIn.badge);
    brand.subtitle = entryText(object, "subtitle", builtIn.subtitle);
    brand.poweredText = entryText(object, "poweredText", builtIn.poweredText);
    brand.logoText = entryText(object, "logoText", builtIn.logoText);
    brand.serverUrl = entryText(object, "serverUrl", builtIn.serverUrl);
    return brand;
}

}  // namespace

AppBrand AppBrand::load()
{
    if (const auto bytes = readRememberedFile(rememberedBrandFile())) {
        if (auto brand = fromFileContent(*bytes))
            return std::move(*brand);
    }
    QStringList installed{QDir::current().filePath(QStringLiteral("app_brand.json"))};
    // applicationDirPath() needs the application object; before that exists only the working
    // directory is searched.
    if (QCoreApplication::instance())
        installed << QDir(QCoreApplication::applicationDirPath())
                         .filePath(QStringLiteral("app_brand.json"));
    for (const QString& path : installed) {
        if (const auto bytes = readInstalledFile(path)) {
            if (auto brand = fromFileContent(*bytes))
                return std::move(*brand);
        }
    }
    return defaults();
}

std::optional<AppBrand> AppBrand::fromFileContent(const QByteArray& bytes)
{
    const auto value
        = tryParseJson(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    // An array or a bare string gives nothing, but an empty object passes: brandFrom() then
    // returns the built-in brand, and load() stops its search there.
    if (!value || !value->is_object())
        return std::nullopt;
    return brandFrom(value->as_object());
}

AppBrand AppBrand::fromTenantSettings(const JsonObject& tenantSettings, const QString& baseUrl)
{
    QString tenant = textValue(field(tenantSettings, "tenantName"));
    if (tenant.isEmpty())
        tenant = QStringLiteral("Taliro");
    // The title falls back to the tenant's name, so that name must have received its own fallback
    // first.
    QString title = textValue(field(tenantSettings, "loginTitle"));
    if (title.isEmpty())
        title = tenant;
    QString subtitle = textValue(field(tenantSettings, "loginSubtitle"));
    if (subtitle.isEmpty())
        subtitle = defaults().subtitle;
    // The badge avoids showing one name twice. With tenant "North" and no login title, the title
    // is "North" and the badge the standard text; with the login title "Welcome", the title is
    // "Welcome" and the badge "North".
    return AppBrand{
        title,
        title == tenant ? QStringLiteral("登录入口") : tenant,
        subtitle,
        QStringLiteral("由Taliro提供账号、组织、权限与协同能力。"),
        firstGrapheme(tenant),
        baseUrl,
    };
}

QString AppBrand::rememberedBrandFile()
{
    return storage::userDataFile(QStringLiteral("remembered_brand.json"));
}

bool AppBrand::remember(QString* error) const
{
    const QString path = rememberedBrandFile();
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("无法创建用户数据目录。");
        return false;
    }
    return storage::writeFileAtomically(path, QByteArray::fromStdString(toJsonText(toJson())),
                                        error);
}

JsonObject AppBrand::toJson() const
{
    JsonObject object;
    object["appName"] = fromQString(appName);
    object["badge"] = fromQString(badge);
    object["subtitle"] = fromQString(subtitle);
    object["poweredText"] = fromQString(poweredText);
    object["logoText"] = fromQString(logoText);
    object["serverUrl"] = fromQString(serverUrl);
    return object;
}

AppBrand AppBrand::copyWith(const Changes& changes) const
{
    // An unset entry keeps the current text, while one set to an empty string clears it.
    return AppBrand{
        changes.appName.value_or(appName),   changes.badge.value_or(badge),
        changes.subtitle.value_or(subtitle), changes.poweredText.value_or(poweredText),
        changes.logoText.value_or(logoText), changes.serverUrl.value_or(serverUrl),
    };
}

QString firstGrapheme(const QString& text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    // The boundary is counted in UTF-16 units, so a character made of several, such as an emoji,
    // is kept whole. When the finder reports no boundary (-1), the whole text is returned.
    return end <= 0 ? text : text.left(end);
}

}  // namespace taliro
