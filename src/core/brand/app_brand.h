#pragma once

// The texts of the sign-in page and the server address, from a brand file or the tenant.

#include "core/json/json.h"

#include <QString>

#include <optional>

namespace taliro {

struct AppBrand
{
    QString appName;
    QString badge;
    QString subtitle;
    QString poweredText;
    QString logoText;
    QString serverUrl;

    // The built-in brand.
    static AppBrand defaults();
    // The remembered brand file, else "app_brand.json" in the working directory, else beside
    // the executable, else the built-in brand. Never fails.
    static AppBrand load();
    static AppBrand fromTenantSettings(const JsonObject& tenantSettings, const QString& baseUrl);
    // The brand a brand file's bytes describe; nothing when they are not one JSON object.
    static std::optional<AppBrand> fromFileContent(const QByteArray& bytes);
    // "remembered_brand.json" in the per-user data folder (created when missing).
    static QString rememberedBrandFile();

    // Writes toJson() to the remembered brand file; false (and `error`) on failure.
    bool remember(QString* error = nullptr) const;
    JsonObject toJson() const;

    struct Changes
    {
        std::optional<QString> appName, badge, subtitle, poweredText, logoText, serverUrl;
    };
    AppBrand copyWith(const Changes& changes) const;

    friend bool operator==(const AppBrand&, const AppBrand&) = default;
};

// The first user-perceived character (grapheme cluster) of a text; empty for an empty text.
QString firstGrapheme(const QString& text);

}  // namespace taliro
